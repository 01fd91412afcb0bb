// A user's road through the whole application against the local service, driven only by what
// a user does: taps on what the window shows, typed text and the arrow keys.
// Sign in by QR code, see the home page, practise a sub-chapter (right and wrong answers to a
// single choice, a multiple choice, a fill-in and a case question's children; the answer card,
// the arrow keys, the buttons), hand in, read the result and its wrong-answer analysis, find the
// progress on the chapter page, the wrong question in the error book and the starred one in the
// favourites, and sit a past paper as an exam that the clock hands in. Then quit and start
// again, in a second process on the same folder and service: sign in, the incremental pull, the
// same figures on every page, and every answer stored by the service once.
#include "app/controllers/app_controller.h"
#include "app/question/question_item_state.h"
#include "answer_letters.h"
#include "app_e2e_support.h"
#include "bank/models/question_models.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/sqlite.h"
#include "core/ui/overlay_manager.h"
#include "devservice_process.h"
#include "scene_items.h"
#include "practice/run/question_handler.h"
#include "progress/sync/local_record_manager.h"
#include "progress/sync/snapshot_sync.h"
#include "practice/run/run_ticker.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace {

// Set (to the first start's service, folder and what it saw) in the second start's process.
constexpr char secondStartVariable[] = "QUORVEL_JOURNEY_SECOND_START";

using SceneItems::findVisible;

QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// Every text shown inside the item, in item order.
QString allText(QQuickItem *item)
{
    QList<QQuickItem *> all;
    if (item)
        SceneItems::collect(item, all);
    QString out;
    for (QQuickItem *i : all)
        if (i->isVisible() && i->metaObject()->indexOfProperty("text") >= 0)
            out += i->property("text").toString();
    return out;
}

} // namespace

// What a user can do in the window, and what it shows; shared by both starts.
class JourneyScene
{
protected:
    using Json = DevServiceProcess::Json;
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const { return findVisible(window->contentItem(), name); }
    QQuickItem *findIn(QQuickItem *under, const QString &name) const { return findVisible(under, name); }
    QQuickItem *page(const QString &route) const { return find(QStringLiteral("page:") + route); }
    QString route() const { return Navigator::instance()->currentRoute(); }
    QuestionHandler *run() const { return qobject_cast<QuestionHandler *>(AppState::instance().currentHandler()); }

    void bringIntoView(QQuickItem *item) { SceneItems::scrollIntoView(item); }

    // A tap once no loading mask swallows input, at the item's centre in the window.
    void tap(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(!OverlayManager::instance()->isOpen(QStringLiteral("loadingMask"))
                                     && !OverlayManager::instance()->loadingVisible(), 10000);
        bringIntoView(item);
        QString why;
        const std::optional<QPoint> at = SceneItems::tapPoint(window, item, &why);
        QVERIFY2(at, qPrintable(why));
        QVERIFY2(window->contentItem()->contains(*at), qPrintable(item->objectName()));
        QTest::mouseClick(window, Qt::LeftButton, {}, *at);
    }
    void tapNamed(const QString &name)
    {
        // Found afresh on every try: the item seen first may belong to a page that is replaced.
        const auto reachable = [&] {
            QQuickItem *item = find(name);
            if (item)
                bringIntoView(item);
            return item && SceneItems::reachablePoint(window, item);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reachable(), qPrintable(name), 10000);
        tap(find(name));
    }

    // The option rows of the question shown, tapped by letter.
    void tapLetters(const QuestionListData &q, const QStringList &letters)
    {
        QQuickItem *item = find(QStringLiteral("questionItem"));
        for (const QString &letter : letters) {
            int row = -1;
            for (int i = 0; i < q.optionList.size(); ++i)
                if (q.optionList.at(i).seq.value_or(QString()) == letter)
                    row = i;
            QVERIFY2(row >= 0, qPrintable(letter));
            tap(findIn(item, QStringLiteral("option") + QString::number(row)));
        }
    }

    // The count shown on the review row of a chapter, by its title ("" when it has no row).
    QString reviewCount(QQuickItem *under, const QString &title) const
    {
        for (int i = 0; i < 20; ++i)
            if (QQuickItem *row = findIn(under, QStringLiteral("reviewChapterRow:") + QString::number(i)))
                if (row->property("title").toString() == title)
                    return row->property("countText").toString();
        return QString();
    }

    // The score on the first past paper's card, read on "/zti_page" opened afresh from home,
    // then back home ("" when the card shows none).
    void readPastPaperScore(QString &score)
    {
        tapNamed(QStringLiteral("tile:zti"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/zti_page"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ztiCard0")), 10000);
        score = textOf(findIn(find(QStringLiteral("ztiCard0")), QStringLiteral("lastScore")));
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/"));
    }

    // Answers the question shown (a top-level one, or the child shown of a case question) as
    // a user would: options and "提交答案", or typed text and the self-judgement.
    void answerShown(const QuestionListData &q, bool right, const std::function<bool()> &answered)
    {
        const int type = q.type.value_or(QuestionType::Single);
        if (type == QuestionType::Single || type == QuestionType::TrueFalse) {
            tapLetters(q, {right ? AnswerLetters::right(q).value(0) : AnswerLetters::wrong(q)});
        } else if (QuestionType::hasOptions(type)) {
            tapLetters(q, right ? AnswerLetters::right(q) : QStringList{AnswerLetters::wrong(q)});
            tapNamed(QStringLiteral("submitChoiceButton"));
        } else {
            QQuickItem *input = find(QStringLiteral("answerInput"));
            QVERIFY(input);
            tap(input);
            QTRY_VERIFY(input->hasActiveFocus());
            for (char ch : std::string("answer"))
                QTest::keyClick(window, ch);
            QTRY_COMPARE(input->property("text").toString(), QStringLiteral("answer"));
            tapNamed(QStringLiteral("submitTypedButton"));
            tapNamed(right ? QStringLiteral("masteredButton") : QStringLiteral("notMasteredButton"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 5000);
    }

    // What the practice left behind, as the pages show it, read from home and back there.
    struct Kept
    {
        QString chapterButton, chapterCount, errors, favourites, pastPaperScore;

        Json toJson() const
        {
            return {{"chapterButton", chapterButton.toStdString()}, {"chapterCount", chapterCount.toStdString()},
                    {"errors", errors.toStdString()}, {"favourites", favourites.toStdString()},
                    {"pastPaperScore", pastPaperScore.toStdString()}};
        }
        static Kept fromJson(const Json &j)
        {
            auto text = [&j](const char *key) { return QString::fromStdString(j.value(key, std::string())); };
            return {text("chapterButton"), text("chapterCount"), text("errors"), text("favourites"),
                    text("pastPaperScore")};
        }
    };

    // The second sub-chapter of the second chapter (the one practised), the error book's and
    // the favourites' counts of that chapter, and the first past paper's score.
    void readKept(const QString &chapterTitle, Kept &kept)
    {
        QTRY_COMPARE(route(), QStringLiteral("/"));
        tapNamed(QStringLiteral("chapterCard"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/chapter_page"), 10000);
        QQuickItem *row1 = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row1 = findIn(page(QStringLiteral("/chapter_page")), QStringLiteral("chapterRow:1"))), 10000);
        QCOMPARE(row1->property("title").toString(), chapterTitle);
        if (!findIn(row1, QStringLiteral("chapterSubRow:1")))
            tap(findIn(row1, QStringLiteral("chapterRowLine")));
        QTRY_VERIFY(findIn(row1, QStringLiteral("chapterSubRow:1")));
        QQuickItem *sub = findIn(row1, QStringLiteral("chapterSubRow:1"));
        kept.chapterButton = textOf(findIn(sub, QStringLiteral("chapterRowButton")));
        kept.chapterCount = sub->property("countText").toString();
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/"));

        tapNamed(QStringLiteral("tile:errorCollect"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/error_page"), 10000);
        QQuickItem *errors = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((errors = find(QStringLiteral("errorIndex"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!reviewCount(errors, chapterTitle).isEmpty(), 10000);
        kept.errors = reviewCount(errors, chapterTitle);
        tapNamed(QStringLiteral("collectTabButton"));
        QQuickItem *favourites = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((favourites = find(QStringLiteral("collectIndex"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!reviewCount(favourites, chapterTitle).isEmpty(), 10000);
        kept.favourites = reviewCount(favourites, chapterTitle);
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/"));

        readPastPaperScore(kept.pastPaperScore);
    }
};

class TstJourney : public QObject, JourneyScene
{
    Q_OBJECT
    DevServiceProcess service;
    QTemporaryDir home;
    QTemporaryDir banks;
    std::unique_ptr<QQmlApplicationEngine> engine;

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        const QString samples = qEnvironmentVariable("QUORVEL_BUILD_DIR") + QStringLiteral("/samples");
        QVERIFY2(QFile::exists(samples + QStringLiteral("/questions_101.db")), "sample banks are built");
        // The sample banks as served, but with one-minute past papers: the exam clock runs out
        // in sixty ticks.
        QVERIFY(banks.isValid());
        for (const QString &name : QDir(samples).entryList({QStringLiteral("questions_*.db")}, QDir::Files)) {
            const QString bank = banks.path() + QLatin1Char('/') + name;
            QVERIFY(QFile::copy(samples + QLatin1Char('/') + name, bank));
            QFile::setPermissions(bank, QFile::ReadOwner | QFile::WriteOwner);
            SqliteDatabase db(bank, SqliteDatabase::Mode::ReadWrite);
            db.exec(QStringLiteral("UPDATE app_paper SET answerTime = 1 WHERE type = 3"));
        }
        QVERIFY(service.start({QStringLiteral("--banks"), banks.path()}));
        appe2e::prepare(service, home.path());
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(appe2e::start(*engine, {.questionAdvanceScale = 0.01}));
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
        QVERIFY(window);
        window->resize(1200, 1000);
    }

    // Signed out, the QR code shows; once the phone confirms, the home page shows the exam, the
    // countdown to it and the cards.
    void signInAndHome()
    {
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/login_page"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("qrImage")), 10000);
        QVERIFY(appe2e::signIn(service));

        QTRY_VERIFY_WITH_TIMEOUT(allText(find(QStringLiteral("examTitle"))).contains(QStringLiteral("一级建造师")), 10000);
        // The sample calendar puts the exam 45 days ahead.
        QCOMPARE(allText(find(QStringLiteral("countdown"))).remove(QRegularExpression(QStringLiteral("[^0-9]"))),
                 QStringLiteral("45"));
        QVERIFY(find(QStringLiteral("chapterCard")));
        QVERIFY(find(QStringLiteral("dailyCard")));
        QVERIFY(find(QStringLiteral("tile:zti")));
        QVERIFY(find(QStringLiteral("tile:errorCollect")));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(find(QStringLiteral("dailyTask"))), QStringLiteral("0/10"), 10000);
    }

    // A sub-chapter with single and multiple choices, a fill-in and a case question.
    void practiseSubChapter()
    {
        tapNamed(QStringLiteral("chapterCard"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/chapter_page"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(findIn(page(QStringLiteral("/chapter_page")), QStringLiteral("chapterRow:1")), 10000);
        QQuickItem *row1 = findIn(page(QStringLiteral("/chapter_page")), QStringLiteral("chapterRow:1"));
        tap(findIn(row1, QStringLiteral("chapterRowLine")));
        QTRY_VERIFY(findIn(row1, QStringLiteral("chapterSubRow:1")));
        QTRY_COMPARE(row1->property("heightFactor").toDouble(), 1.0);
        QQuickItem *sub = findIn(row1, QStringLiteral("chapterSubRow:1"));
        m_chapterTitle = row1->property("title").toString();
        QCOMPARE(textOf(findIn(sub, QStringLiteral("chapterRowButton"))), QStringLiteral("开始练习"));
        tap(findIn(sub, QStringLiteral("chapterRowButton")));
        QTRY_VERIFY_WITH_TIMEOUT(run() && route() == QLatin1String("/question_page"), 10000);
        QuestionHandler *r = run();
        const int count = r->questionCount();
        QVERIFY(count >= 4);
        m_chapterRun = r->questionDetail().id.value_or(QString());

        // Moving on by itself after a right answer would race the taps below: the user turns it off.
        if (find(QStringLiteral("successNextSwitch"))->property("checked").toBool())
            tapNamed(QStringLiteral("successNextSwitch"));
        QTRY_VERIFY(!find(QStringLiteral("successNextSwitch"))->property("checked").toBool());

        // The first question is starred.
        tapNamed(QStringLiteral("favouriteToggle"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("favouriteToggle"))->property("tone").value<QColor>()
                                     == QColor(QStringLiteral("#FFB800")), 5000);

        // The first single choice and the last child of a case question are answered wrong, every
        // other question right.
        int wrongIndex = -1;
        bool sawMultiple = false, sawCase = false, sawTyped = false;
        for (int i = 0; i < count; ++i) {
            QTRY_COMPARE(r->currentIndex(), i);
            const QuestionListData q = *r->questionAt(i);
            const int type = q.type.value_or(0);
            const bool right = !(wrongIndex < 0 && type == QuestionType::Single);
            if (!right) {
                wrongIndex = i;
                ++m_wrongCount;
            }
            if (type == QuestionType::Case) {
                QVERIFY(q.subList.size() >= 2);
                // Every child right but the last: the case question counts once, and wrong.
                const int last = int(q.subList.size()) - 1;
                for (int c = 0; c <= last; ++c) {
                    tapNamed(QStringLiteral("childTab") + QString::number(c));
                    QQuickItem *item = find(QStringLiteral("questionItem"));
                    QTRY_COMPARE(item->property("itemState").value<QObject *>()->property("currSubIndex").toInt(), c);
                    QObject *state = item->property("itemState").value<QObject *>();
                    answerShown(q.subList.at(c), c != last, [state] { return state->property("showAnalysis").toBool(); });
                    QCOMPARE(*r->resultAt(i)->subList.at(c).result, c != last);
                    m_answers.insert({m_chapterRun, q.subList.at(c).dataId.value_or(0)}, c != last);
                }
                // The case question is answered with its first child.
                m_answers.insert({m_chapterRun, q.dataId.value_or(0)}, std::nullopt);
                ++m_wrongCount;
                sawCase = true;
            } else {
                sawMultiple |= type == QuestionType::Multiple || type == QuestionType::Indefinite;
                sawTyped |= type == QuestionType::FillIn || type == QuestionType::QuestionAnswer;
                answerShown(q, right, [r, i] { return r->resultAt(i)->result.has_value(); });
                QCOMPARE(*r->resultAt(i)->result, right);
                m_answers.insert({m_chapterRun, q.dataId.value_or(0)}, right);
            }
            if (i + 1 == count)
                break;
            // On to the next one by every road a user has: the arrow key, the button, the card.
            switch (i % 3) {
            case 0:
                QTest::keyClick(window, Qt::Key_Right);
                break;
            case 1:
                tapNamed(QStringLiteral("nextButton"));
                break;
            default:
                tapNamed(QStringLiteral("cardItem") + QString::number(i + 1));
                break;
            }
        }
        QVERIFY(wrongIndex >= 0);
        QVERIFY(sawMultiple);
        QVERIFY(sawCase);
        QVERIFY(sawTyped);
        QCOMPARE(r->unansweredCount(), 0);

        // Back to the start with the left arrow and the card, then hand in. A tap beside the
        // answer takes the focus from the text input, which keeps the arrows for itself.
        tapNamed(QStringLiteral("stemText"));
        QTest::keyClick(window, Qt::Key_Left);
        QTRY_COMPARE(r->currentIndex(), count - 2);
        tapNamed(QStringLiteral("cardItem0"));
        QTRY_COMPARE(r->currentIndex(), 0);
        m_wrongQuestion = r->questionAt(wrongIndex)->id.value_or(0);
        m_questionCount = count;

        tapNamed(QStringLiteral("handInButton"));
        QTRY_VERIFY_WITH_TIMEOUT(route() == QLatin1String("/question_result_page") || find(QStringLiteral("submitExamButton")), 10000);
        if (route() != QLatin1String("/question_result_page"))
            tapNamed(QStringLiteral("submitExamButton"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/question_result_page"), 10000);
    }

    // The result shows the figures of what was done; "错题解析" opens the wrong answer alone.
    void resultAndWrongAnalysis()
    {
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("answeredCount")), 10000);
        // A case question counts once, judged by its children together.
        QCOMPARE(textOf(find(QStringLiteral("answeredCount"))).toInt(), m_questionCount);
        QCOMPARE(textOf(find(QStringLiteral("unansweredCount"))), QStringLiteral("0"));
        QCOMPARE(textOf(find(QStringLiteral("wrongCount"))).toInt(), m_wrongCount);
        QCOMPARE(textOf(find(QStringLiteral("rightCount"))).toInt(), m_questionCount - m_wrongCount);

        tapNamed(QStringLiteral("wrongAnalysisButton"));
        QTRY_VERIFY_WITH_TIMEOUT(route() == QLatin1String("/question_page") && run() && run()->questionCount() >= 1, 10000);
        // The wrong single choice and the case question, once.
        QCOMPARE(run()->questionCount(), m_wrongCount);
        bool listed = false;
        for (int i = 0; i < run()->questionCount(); ++i)
            listed |= run()->questionAt(i)->id.value_or(-1) == m_wrongQuestion;
        QVERIFY(listed);
        QTRY_VERIFY(find(QStringLiteral("analysisPanel")));
        QTRY_VERIFY(find(QStringLiteral("referenceAnswer")));
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/question_result_page"));
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/chapter_page"));
    }

    // The chapter row counts what was done; the error book and the favourites list the questions.
    void progressErrorsAndFavourites()
    {
        QQuickItem *row1 = nullptr;
        QTRY_VERIFY((row1 = findIn(page(QStringLiteral("/chapter_page")), QStringLiteral("chapterRow:1"))));
        QTRY_VERIFY(findIn(row1, QStringLiteral("chapterSubRow:1")));
        QQuickItem *sub = findIn(row1, QStringLiteral("chapterSubRow:1"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(findIn(sub, QStringLiteral("chapterRowButton"))), QStringLiteral("重新练习"), 10000);
        QCOMPARE(sub->property("countText").toString(),
                 QString::number(m_questionCount) + "/" + QString::number(m_questionCount) + "题");

        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/"));
        tapNamed(QStringLiteral("tile:errorCollect"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/error_page"), 10000);
        QQuickItem *errors = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((errors = find(QStringLiteral("errorIndex"))), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(reviewCount(errors, m_chapterTitle).isEmpty(), false, 10000);

        tapNamed(QStringLiteral("collectTabButton"));
        QQuickItem *favourites = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((favourites = find(QStringLiteral("collectIndex"))), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(reviewCount(favourites, m_chapterTitle), QStringLiteral("1题"), 10000);
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/"));
    }

    // A past paper sat as an exam: one answer, then the clock runs out and hands it in.
    void timedPastPaper()
    {
        tapNamed(QStringLiteral("tile:zti"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/zti_page"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ztiCard0")), 10000);
        QQuickItem *card = find(QStringLiteral("ztiCard0"));
        QVERIFY(!findIn(card, QStringLiteral("lastScore")));
        tap(findIn(card, QStringLiteral("examButton")));
        QTRY_VERIFY_WITH_TIMEOUT(run() && route() == QLatin1String("/question_page") && run()->isExam(), 10000);
        QPointer<QuestionHandler> r = run();
        const QuestionListData q = *r->questionAt(0);
        QCOMPARE(q.type.value_or(-1), QuestionType::Single);
        answerShown(q, true, [r] { return r->resultAt(0)->checked.has_value(); });
        m_examRun = r->questionDetail().id.value_or(QString());
        m_answers.insert({m_examRun, q.dataId.value_or(0)}, true);
        // Answered at the clock's own pace; from its next second on, a second passes every 5 ms.
        QVERIFY(r->timer() && r->timer()->isActive());
        r->timer()->setPeriodMs(5);

        // At zero the exam is handed in and a dialog says so; its one button opens the result.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("dialogConfirm")), 30000);
        QVERIFY(allText(window->contentItem()).contains(QStringLiteral("考试视时间用尽")));
        QCOMPARE(find(QStringLiteral("dialogMessage"))->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        QVERIFY(r && r->isEnded());
        QCOMPARE(r->usedSec(), 60);
        tapNamed(QStringLiteral("dialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/question_result_page"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("answeredCount")), 10000);
        QCOMPARE(textOf(find(QStringLiteral("answeredCount"))), QStringLiteral("1"));
        QCOMPARE(textOf(find(QStringLiteral("rightCount"))), QStringLiteral("1"));

        // The cards keep what they loaded until the page is opened again.
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/zti_page"));
        QVERIFY(Navigator::instance()->back());
        QTRY_COMPARE(route(), QStringLiteral("/"));
        QString score;
        readPastPaperScore(score);
        QCOMPARE(score, QStringLiteral("上次考试成绩 1分"));
    }

    // Quit and start again against the same service and folder: the sign-in is remembered, the
    // start pulls what changed since the last sync, the pages show what was practised, and the
    // service holds every answer once.
    void quitAndStartAgain()
    {
        Kept kept;
        readKept(m_chapterTitle, kept);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(kept.chapterButton, QStringLiteral("重新练习"));
        QCOMPARE(kept.pastPaperScore, QStringLiteral("上次考试成绩 1分"));
        QCOMPARE(kept.favourites, QStringLiteral("1题"));

        // Quit as the application does: the scene goes, and with the process the outbox (a post
        // on its way is left to finish first, as it would be in the second before the exit).
        QTRY_VERIFY_WITH_TIMEOUT(!LocalRecordManager::instance().isSending(), 10000);
        engine.reset();
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LocalRecordManager::instance().shutdown();

        const Json before = service.requests();
        const size_t seen = before.size();
        std::string token;
        for (const Json &r : before)
            if (r.value("path", std::string()).rfind("/api/", 0) == 0)
                token = r.value("headers", Json::object()).value("app-token", std::string());
        QVERIFY(!token.empty());
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const Json args{{"service", service.baseUrl().toStdString()},
                        {"home", home.path().toStdString()},
                        {"chapterTitle", m_chapterTitle.toStdString()},
                        {"kept", kept.toJson()}};
        env.insert(QString::fromLatin1(secondStartVariable), QString::fromStdString(args.dump()));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(second.waitForFinished(60000));
        const QByteArray out = second.readAll();
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, out.constData());

        // The stored token went with the second start's requests until its new sign-in; the
        // snapshot was pulled since the last sync, not downloaded.
        const Json all = service.requests();
        bool pulled = false, signedIn = false;
        for (size_t i = seen; i < all.size(); ++i) {
            const std::string path = all[i].value("path", std::string());
            signedIn |= path == "/api/qmr_login_qrcode_handler";
            if (!signedIn && path.rfind("/api/", 0) == 0)
                QCOMPARE(all[i].value("headers", Json::object()).value("app-token", std::string()), token);
            QVERIFY2(path != "/api/qmr_user_snapshot/download", path.c_str());
            if (path == "/api/qmr_user_snapshot/check_update") {
                const std::string text = all[i].value("body", std::string());
                const Json body = Json::parse(text, nullptr, false);
                pulled |= body.is_object() && body.value("last_sync_time", qint64(0)) > 0;
            }
        }
        QVERIFY(pulled);

        // Every answer given is stored once, with its result, and nothing else of these runs.
        const Json rows = service.control(QStringLiteral("GET"),
                                          QStringLiteral("/__dev/records/rows?user=10001&table=app_user_result"))
                              .value("data", Json::array());
        QMap<std::pair<QString, qint64>, int> stored;
        for (const Json &row : rows) {
            const QString uuid = QString::fromStdString(row.value("uuid", std::string()));
            if (uuid != m_chapterRun && uuid != m_examRun)
                continue;
            const std::pair<QString, qint64> key{uuid, row.value("data_id", qint64(0))};
            QVERIFY2(m_answers.contains(key), qPrintable(QString::fromStdString(row.dump())));
            if (const std::optional<bool> right = m_answers.value(key))
                QCOMPARE(row.value("result", qint64(-1)), qint64(*right ? 1 : 0));
            ++stored[key];
        }
        for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
            QVERIFY2(stored.value(it.key()) == 1,
                     qPrintable(it.key().first + QLatin1Char(' ') + QString::number(it.key().second) + QLatin1Char(' ')
                                + QString::number(stored.value(it.key()))));
        // And both runs once.
        const Json papers = service.control(QStringLiteral("GET"),
                                            QStringLiteral("/__dev/records/rows?user=10001&table=app_user_paper"))
                                .value("data", Json::array());
        int chapterRuns = 0, examRuns = 0;
        for (const Json &row : papers) {
            const QString uuid = QString::fromStdString(row.value("uuid", std::string()));
            chapterRuns += uuid == m_chapterRun ? 1 : 0;
            examRuns += uuid == m_examRun ? 1 : 0;
        }
        QCOMPARE(chapterRuns, 1);
        QCOMPARE(examRuns, 1);
    }

    void cleanupTestCase() { engine.reset(); }

private:
    // The answers given, by run and bank row, with the result they were given with (none for
    // a case question, answered through its children).
    QMap<std::pair<QString, qint64>, std::optional<bool>> m_answers;
    QString m_chapterRun, m_examRun;
    qint64 m_wrongQuestion = 0;
    int m_questionCount = 0;
    int m_wrongCount = 0;
    QString m_chapterTitle;
};

// The second start, in a process of its own (the journey starts this binary again with the
// variable set): the same service and folder, the user still signed in.
class TstJourneySecondStart : public QObject, JourneyScene
{
    Q_OBJECT
    std::unique_ptr<QQmlApplicationEngine> engine;
    Json args;

private slots:
    void initTestCase()
    {
        args = Json::parse(qgetenv(secondStartVariable).toStdString(), nullptr, false);
        QVERIFY(args.is_object());
        appe2e::prepare(QString::fromStdString(args.value("service", std::string())),
                        QString::fromStdString(args.value("home", std::string())));
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(appe2e::start(*engine, {.questionAdvanceScale = 0.01}));
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
        QVERIFY(window);
        window->resize(1200, 1000);
    }

    // Every start signs in by QR code: the same user confirms, and the sign-in pulls what
    // changed since the last sync instead of downloading the snapshot again.
    void signInAgain()
    {
        DevServiceProcess service;
        service.attach(QString::fromStdString(args.value("service", std::string())));
        QTRY_COMPARE_WITH_TIMEOUT(route(), QStringLiteral("/login_page"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("qrImage")), 10000);
        QVERIFY(appe2e::signIn(service));
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        // What the first start left queued went out with the sign-in.
        QCOMPARE(LocalRecordManager::instance().pendingCount(), 0);
    }

    void practiceKept()
    {
        const Kept before = Kept::fromJson(args.value("kept", Json::object()));
        Kept now;
        readKept(QString::fromStdString(args.value("chapterTitle", std::string())), now);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(now.chapterButton, before.chapterButton);
        QCOMPARE(now.chapterCount, before.chapterCount);
        QCOMPARE(now.errors, before.errors);
        QCOMPARE(now.favourites, before.favourites);
        QCOMPARE(now.pastPaperScore, before.pastPaperScore);
    }

    void cleanupTestCase() { engine.reset(); }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet(secondStartVariable)) {
        TstJourneySecondStart second;
        return QTest::qExec(&second, argc, argv);
    }
    TstJourney journey;
    return QTest::qExec(&journey, argc, argv);
}

#include "tst_journey.moc"
