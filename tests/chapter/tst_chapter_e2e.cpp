// Chapter practice end to end in one process against the local service: sign in, open the
// chapter page, practise a sub-chapter (half, leave, "继续上次" at the last question, the rest,
// hand in), come back to its updated progress, and restart the finished chapter. The answers
// are given through the run's own API with the records and resume positions the question view
// writes for them. With QUORVEL_SHOTS_DIR set, the page and the setting dialog are grabbed.
#include "app/chapter/chapter_widget_state.h"
#include "app/controllers/app_controller.h"
#include "app_e2e_support.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "devservice_process.h"
#include "practice/run/question_handler.h"
#include "progress/sync/local_record_manager.h"
#include "progress/sync/record_data.h"
#include "scene_items.h"
#include "await_task.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

class TstChapterE2e : public QObject
{
    Q_OBJECT
    DevServiceProcess service;
    QTemporaryDir home;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    QQuickItem *page() const
    {
        return item(window->contentItem(), QStringLiteral("page:/chapter_page"));
    }
    ChapterWidgetState *chapterState() const
    {
        QQuickItem *w = item(page(), QStringLiteral("chapterWidget"));
        return w ? qobject_cast<ChapterWidgetState *>(w->property("contentState").value<QObject *>()) : nullptr;
    }
    static QQuickItem *item(QQuickItem *under, const QString &name)
    {
        return SceneItems::findItem(under, name, SceneItems::Among::Visible);
    }
    // A click once the loading overlay lets input through again.
    void click(QQuickItem *i)
    {
        QVERIFY(i);
        const QPointer<QQuickItem> item(i);
        const QString name = i->objectName();
        QTRY_VERIFY_WITH_TIMEOUT(!OverlayManager::instance()->isOpen(QStringLiteral("loadingMask"))
                                     && !OverlayManager::instance()->loadingVisible(), 5000);
        QVERIFY2(item, qPrintable(name + QStringLiteral(": gone while the page was loading")));
        SCENE_TAP(window, item.data(), name);
    }

    QuestionHandler *currentRun() const
    {
        return qobject_cast<QuestionHandler *>(AppState::instance().currentHandler());
    }

    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        for (QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
            window->resize(size);
            QTest::qWait(350); // let the 200/300 ms animations settle
            window->grabWindow().save(dir + QStringLiteral("/%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
        }
        window->resize(1024, 768);
        QTest::qWait(50);
    }

    // What the user gives for the question (or case child) at (index, child): the correct
    // letters or a wrong one on a choice question, "已掌握"/"未掌握" on a typed answer.
    static QuestionHandler::Answer given(QuestionHandler *run, int index, std::optional<int> child, bool right)
    {
        const QuestionResultData *r = child ? run->childResultAt(index, *child) : run->resultAt(index);
        QuestionHandler::Answer a;
        if (!r || r->rightList.isEmpty())
            a.mastered = right;
        else if (right)
            a.checked = r->rightList;
        else
            a.checked = QStringList{r->rightList == QStringList{QStringLiteral("A")} ? QStringLiteral("B") : QStringLiteral("A")};
        return a;
    }

    // Answers the questions [from, to) of the run through the run, as the question view does:
    // every third one wrong, a case question through each of its children (all right or all
    // wrong), and the chapter resume positions of the question shown. Returns how many were
    // answered wrong.
    int answer(QuestionHandler *run, int from, int to)
    {
        int wrong = 0;
        for (int i = from; i < to; ++i) {
            const QuestionListData *q = run->questionAt(i);
            if (!q)
                return -1;
            const bool right = i % 3 != 2;
            run->setCurrentIndex(i);
            if (q->typeOr(QuestionType::Single) == QuestionType::Case) {
                for (int c = 0; c < q->subList.size(); ++c)
                    if (!run->answer(i, c, given(run, i, c, right)).taken)
                        return -1;
            } else if (run->takesAnswers(i, std::nullopt)) {
                if (!run->answer(i, std::nullopt, given(run, i, std::nullopt, right)).taken)
                    return -1;
            } else {
                continue; // a type introduction takes no answer
            }
            if (run->judgementAt(i) != std::optional<bool>(right))
                return -1;
            wrong += right ? 0 : 1;
            for (qint64 c : q->chapterPath)
                if (c != 0)
                    Preferences::shared().setInt(QStringLiteral("chapter_") + QString::number(c), q->dataId.value_or(0));
        }
        testsupport::awaitTask(LocalRecordManager::instance().flush());
        return wrong;
    }

    // The sub-chapter row [0, sub] as the rows show it.
    QString subRowText(int sub, int role)
    {
        ChapterRowsModel *kids = chapterState()->rows()->childModel(0);
        return kids ? kids->data(kids->index(sub), role).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        const QString banks = qEnvironmentVariable("QUORVEL_BUILD_DIR") + QStringLiteral("/samples");
        QVERIFY2(QFile::exists(banks + QStringLiteral("/questions_101.db")), "sample banks are built");
        QVERIFY(service.start({QStringLiteral("--banks"), banks}));
        appe2e::prepare(service, home.path());
    }

    void practiseSubChapterAndComeBack()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(appe2e::start(*engine));
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
        QVERIFY(window);
        window->resize(1024, 768);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance()->currentRoute(), QStringLiteral("/login_page"), 5000);
        QVERIFY(appe2e::signIn(service));

        // The chapter page loads once, from its route subscription.
        Navigator::instance()->push(QStringLiteral("/chapter_page"));
        QTRY_VERIFY_WITH_TIMEOUT(chapterState(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(chapterState()->rows()->count() > 0,
                                  qPrintable(QString("category %1, loads %2").arg(chapterState()->categoryId())
                                                 .arg(chapterState()->loadGeneration())), 10000);
        ChapterWidgetState *st = chapterState();
        QCOMPARE(st->loadGeneration(), 1);
        QCOMPARE(st->categoryId(), AppState::instance().currCategoryId());
        QVERIFY(st->rows()->childModel(0));
        QVERIFY(!st->hasContinue());
        QTRY_VERIFY(item(page(), QStringLiteral("categoryTab:") + QString::number(st->categoryId())));
        shot(QStringLiteral("chapter_start"));

        // Open the first chapter and practise its first sub-chapter.
        click(item(page(), QStringLiteral("chapterRowLine")));
        QTRY_VERIFY(st->rows()->isExpanded(0));
        QQuickItem *row0 = item(page(), QStringLiteral("chapterRow:0"));
        QTRY_COMPARE(row0->property("heightFactor").toDouble(), 1.0);
        // ... and the list has laid the next row out below the opened one.
        QTRY_VERIFY(item(page(), QStringLiteral("chapterRow:1"))->y() >= row0->y() + row0->height());
        const ChapterData sub = *st->chapterAt({0, 0});
        QVERIFY(sub.questionCount >= 2);
        QCOMPARE(subRowText(0, ChapterRowsModel::ButtonTextRole), QString("开始练习"));
        click(item(item(page(), QStringLiteral("chapterSubRow:0")), QStringLiteral("chapterRowButton")));
        QTRY_VERIFY_WITH_TIMEOUT(currentRun() && Navigator::instance()->currentRoute() == QLatin1String("/question_page"), 10000);
        QuestionHandler *run = currentRun();
        QCOMPARE(run->practiceType(), 2);
        QCOMPARE(run->questionDetail().chapterId, sub.id);
        QCOMPARE(run->questionCount(), sub.questionCount);
        QCOMPARE(run->currentIndex(), 0);

        // Half of it, then leave without handing in.
        const int half = run->questionCount() / 2;
        const int wrongFirst = answer(run, 0, half);
        QVERIFY(wrongFirst >= 0);
        const qint64 lastShown = run->questionAt(half - 1)->dataId.value_or(0);
        const QString firstUuid = run->uuid();
        run->handleback();
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/chapter_page"));
        QTRY_COMPARE(st->loadGeneration(), 2); // reloaded because the page above closed
        QTRY_COMPARE(subRowText(0, ChapterRowsModel::CountTextRole),
                     QString::number(half) + "/" + QString::number(sub.questionCount) + "题");
        QCOMPARE(subRowText(0, ChapterRowsModel::ButtonTextRole), QString("继续练习"));
        QVERIFY(st->rows()->isExpanded(0)); // kept across the rebuild
        QTRY_VERIFY(st->hasContinue());
        QCOMPARE(st->prevChapter()->id, sub.id);
        shot(QStringLiteral("chapter_half_done"));

        // "继续上次" opens the last chapter at its last question.
        click(item(page(), QStringLiteral("continueButton")));
        QTRY_VERIFY_WITH_TIMEOUT(currentRun() && currentRun()->uuid() != firstUuid
                                     && Navigator::instance()->currentRoute() == QLatin1String("/question_page"), 10000);
        run = currentRun();
        QCOMPARE(run->questionAt(run->currentIndex())->dataId, std::optional<qint64>(lastShown));
        // The earlier half comes back as restored answers; the rest is answered now, so nothing
        // is left unanswered and hand-in goes through without asking.
        QCOMPARE(run->counts().answered, half);
        QCOMPARE(run->counts().wrong, wrongFirst);
        const int wrongRest = answer(run, half, run->questionCount());
        QVERIFY(wrongRest >= 0);
        QCOMPARE(run->unansweredCount(), 0);
        QCOMPARE(run->firstUnansweredIndex(), -1);
        QCOMPARE(run->counts().wrong, wrongFirst + wrongRest);
        QCOMPARE(run->counts().right, run->questionCount() - wrongFirst - wrongRest);
        QCOMPARE(run->counts().answeredInRun, run->questionCount() - half);
        QCOMPARE(run->counts().wrongInRun, wrongRest);
        testsupport::awaitTask(run->handleSubmit(std::nullopt));
        QVERIFY(!OverlayManager::instance()->isOpen(QuestionHandler::submitDialogTag));
        QVERIFY(run->isScored());
        // A chapter run's record holds the answers given in it, the restored half left out.
        QCOMPARE(run->outcome().success, run->questionCount() - half - wrongRest);
        QCOMPARE(run->outcome().error, wrongRest);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance()->currentRoute(), QStringLiteral("/question_result_page"), 10000);
        Navigator::instance()->back();
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/chapter_page"));
        QTRY_COMPARE(subRowText(0, ChapterRowsModel::ButtonTextRole), QString("重新练习"));
        QCOMPARE(subRowText(0, ChapterRowsModel::CountTextRole),
                 QString::number(sub.questionCount) + "/" + QString::number(sub.questionCount) + "题");
        QTRY_VERIFY(!st->hasContinue()); // its chapter is finished
        shot(QStringLiteral("chapter_sub_finished"));

        // A finished chapter restarts: history cleared, resume key gone, opens at the start.
        QVERIFY(Preferences::shared().contains("chapter_" + QString::number(*sub.id)));
        click(item(item(page(), QStringLiteral("chapterSubRow:0")), QStringLiteral("chapterRowButton")));
        QTRY_VERIFY_WITH_TIMEOUT(currentRun() && Navigator::instance()->currentRoute() == QLatin1String("/question_page"), 10000);
        run = currentRun();
        QCOMPARE(run->currentIndex(), 0);
        QCOMPARE(run->unansweredCount(), run->questionCount());
        // The old position is gone; the question page may already store the first question's.
        const auto stored = Preferences::shared().getInt("chapter_" + QString::number(*sub.id));
        QVERIFY(!stored || *stored == run->questionAt(0)->dataId.value_or(-1));
        run->handleback();
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/chapter_page"));
        QTRY_COMPARE(subRowText(0, ChapterRowsModel::ButtonTextRole), QString("开始练习"));

        // The setting dialog over the page: cancelled changes nothing, confirmed reloads the
        // counts under the new type filter and the next run follows it.
        const int loadsBefore = st->loadGeneration();
        const int allTypesCount = st->chapterAt({0})->questionCount;
        click(item(page(), QStringLiteral("chapterSettings")));
        QTRY_VERIFY_WITH_TIMEOUT(OverlayManager::instance()->isOpen(QStringLiteral("chapter_setting_dialog")), 5000);
        QTRY_VERIFY(item(window->contentItem(), QStringLiteral("chipType:3")));
        click(item(window->contentItem(), QStringLiteral("chipType:3")));
        click(item(window->contentItem(), QStringLiteral("choiceUndoneFirst")));
        click(item(window->contentItem(), QStringLiteral("topicSortSwitch")));
        shot(QStringLiteral("chapter_setting_dialog"));
        click(item(window->contentItem(), QStringLiteral("dialogCancel")));
        QTRY_VERIFY(!OverlayManager::instance()->isOpen(QStringLiteral("chapter_setting_dialog")));
        // Cancelling changes nothing: a reload or a write it started wrongly would come within
        // a few turns of the loop.
        QTest::qWait(50);
        QCOMPARE(st->loadGeneration(), loadsBefore);
        QVERIFY(!Preferences::shared().contains(QStringLiteral("chapter_setting")));

        click(item(page(), QStringLiteral("chapterSettings")));
        QTRY_VERIFY(item(window->contentItem(), QStringLiteral("chipType:3")));
        click(item(window->contentItem(), QStringLiteral("chipType:3")));
        click(item(window->contentItem(), QStringLiteral("topicSortSwitch")));
        click(item(window->contentItem(), QStringLiteral("dialogConfirm")));
        QTRY_VERIFY(!OverlayManager::instance()->isOpen(QStringLiteral("chapter_setting_dialog")));
        QTRY_COMPARE(st->loadGeneration(), loadsBefore + 1);
        QTRY_VERIFY(st->chapterAt({0}) && st->chapterAt({0})->questionCount < allTypesCount);
        const ChapterData top = *st->chapterAt({0});
        click(item(item(page(), QStringLiteral("chapterRow:0")), QStringLiteral("chapterRowButton")));
        QTRY_VERIFY_WITH_TIMEOUT(currentRun() && Navigator::instance()->currentRoute() == QLatin1String("/question_page"), 10000);
        run = currentRun();
        QCOMPARE(run->questionCount(), top.questionCount);
        QString lastTopic;
        for (const QuestionListData &q : run->questionList()) {
            QCOMPARE(q.type, std::optional<int>(3));
            QVERIFY(q.topicName.value_or(QString()) >= lastTopic);
            lastTopic = q.topicName.value_or(QString());
        }
        run->handleback();
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/chapter_page"));
        shot(QStringLiteral("chapter_after_setting"));
    }

    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TstChapterE2e)
#include "tst_chapter_e2e.moc"
