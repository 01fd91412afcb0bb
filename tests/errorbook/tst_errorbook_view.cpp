// The error book and favourites page on the sample bank and a snapshot holding wrong answers
// and favourites: what the page shows, the tab switch, the modes, a counter starting an error
// re-practice, and the counts lowered at once when a re-practice removed a question (the
// records are applied when queued; nothing is posted).
#include "view_harness.h"
#include "../practice_builders/builder_fixture.h"

#include "core/nav/navigator.h"
#include "core/settings/setting_provider.h"
#include "practice/run/question_handler.h"
#include "progress/stores/record_sink.h"
#include "scene_items.h"

#include <QtTest>

using namespace testsupport;

class TestErrorBookView : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppBuilderWorld> world;
    QList<qint64> errorQuestions; // question ids in the error book
    qint64 paperQuestion = 0;

    // Question id and chapter id of the first top-level questions of category 1011.
    QList<QPair<qint64, qint64>> questions(int n)
    {
        QList<QPair<qint64, qint64>> out;
        auto st = world->bank->prepare(QStringLiteral(
            "select q.questionId, min(t.chapterId) from app_question q join app_topic_question t on t.questionId = q.id"
            " where q.categoryId = 1011 and q.parentId = 0 and q.status = 1 and q.belong <> 1"
            " group by q.questionId order by q.questionId limit %1").arg(n));
        while (st.step())
            out.append({st.int64(0), st.int64(1)});
        return out;
    }

    void seed()
    {
        const QString today = fixedNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        int k = 0;
        for (const auto &[question, chapterId] : questions(4)) {
            world->answer({{"topic_id", question}, {"data_id", 0}, {"chapter_id", chapterId}, {"category_id", 1011},
                           {"result", 0}, {"is_error", 1},
                           {"created_at", (k++ < 2 ? today : QStringLiteral("2024-02-01 10:00:00")).toStdString()}});
            errorQuestions << question;
        }
        // A past-paper error without a chapter.
        const auto paper = world->column(QStringLiteral(
            "select p.id from app_paper p join app_paper_question pq on pq.paperId = p.id"
            " where p.categoryId = 1011 and p.type = 3 order by p.id limit 1"));
        const auto pq = world->column(QStringLiteral(
            "select q.questionId from app_paper_question pq join app_question q on q.id = pq.questionId"
            " where pq.paperId = %1 and q.parentId = 0 order by q.questionId limit 1").arg(paper.value(0)));
        paperQuestion = pq.value(0);
        world->answer({{"topic_id", paperQuestion}, {"data_id", 0}, {"chapter_id", nullptr}, {"paper_id", paper.value(0)},
                       {"paper_type", 3}, {"category_id", 1011}, {"result", 0}, {"is_error", 1},
                       {"created_at", today.toStdString()}});
        // Two favourites.
        for (const auto &[question, chapterId] : questions(2))
            insertRow(world->db(), "app_user_collect",
                      Json{{"question_id", question}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                           {"category_id", 1011}, {"question_type", 1}, {"paper_type", 2},
                           {"created_at", "2024-03-01 09:00:00"}, {"updated_at", "2024-03-01 09:00:00"}});
    }

    QString textOf(ViewHarness &h, const QString &name)
    {
        auto *item = h.find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    void click(ViewHarness &h, const QString &name) { h.tap(name); }

private slots:
    void init()
    {
        world = std::make_unique<AppBuilderWorld>(101, 1011);
        fixClock(fixedNow());
        SettingProvider::instance().saveAppSetting(AppSetting{});
        errorQuestions.clear();
        try {
            seed();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        Navigator::instance()->removeAllAndShow(QStringLiteral("/error_page"));
    }
    void cleanup()
    {
        Navigator::instance()->removeAllAndShow(QStringLiteral("/login_page"));
        world.reset();
    }

    void errorBookShowsCountersAndChapters_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1024x768") << 1024 << 768;
        QTest::newRow("1600x1000") << 1600 << 1000;
    }
    void errorBookShowsCountersAndChapters()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/ErrorCollectIndex.qml"), width, height));
        QTRY_COMPARE(textOf(h, "errorCount:all"), QString("5"));
        QCOMPARE(textOf(h, "errorCount:today"), QString("3"));
        QTRY_VERIFY(h.find("reviewChapterRow:0"));
        QVERIFY(!h.find("reviewEmpty")->isVisible());
        h.screenshot(QStringLiteral("errorbook-chapters-%1x%2").arg(width).arg(height));

        click(h, "byPaperButton");
        QTRY_VERIFY(h.find("reviewPaperRow:0"));
        h.screenshot(QStringLiteral("errorbook-papers-%1x%2").arg(width).arg(height));

        click(h, "successRemoveSwitch");
        QTRY_VERIFY(SettingProvider::instance().appSetting().successRemove);
        QTRY_VERIFY(h.find("removeThrice") && h.find("removeThrice")->isVisible());
        h.screenshot(QStringLiteral("errorbook-removal-%1x%2").arg(width).arg(height));

        click(h, "collectTabButton");
        QTRY_VERIFY(h.find("collectIndex"));
        // Look inside the favourites view: the error book's view may still be on its way out.
        auto inFavourites = [&h](const char *name) {
            return ViewHarness::findItem(h.find("collectIndex"), QString::fromLatin1(name));
        };
        QTRY_VERIFY(inFavourites("reviewChapterRow:0"));
        h.screenshot(QStringLiteral("favourites-chapters-%1x%2").arg(width).arg(height));
        h.tap(inFavourites("byPaperButton"), QStringLiteral("byPaperButton"));
        QTRY_VERIFY(inFavourites("reviewEmpty") && inFavourites("reviewEmpty")->isVisible());
        QCOMPARE(inFavourites("reviewEmptyButton")->property("text").toString(), QString("去考试"));
        h.screenshot(QStringLiteral("favourites-empty-%1x%2").arg(width).arg(height));
    }

    // "全部错题" opens an error re-practice of the whole book at its first question; when the
    // run removed a question (a "del_error" record, applied when queued), the page shows the
    // lower count on return without any post.
    void spanRunAndReturn()
    {
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/ErrorCollectIndex.qml"), 1024, 768));
        QTRY_COMPARE(textOf(h, "errorCount:all"), QString("5"));
        click(h, "errorSpan:all");
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QString("/question_page"));
        auto *run = qobject_cast<QuestionHandler *>(
            Navigator::instance()->currentArguments().value(QStringLiteral("handler")).value<QObject *>());
        QVERIFY(run);
        QCOMPARE(run->practiceType(), 9);
        QCOMPARE(run->questionCount(), 5);
        QCOMPARE(run->currentIndex(), 0);

        RecordSink::current().addRecord(Json{{"topic_id", errorQuestions.first()}}, QStringLiteral("del_error"));
        run->handleback(std::nullopt);
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QString("/error_page"));
        QTRY_COMPARE(textOf(h, "errorCount:all"), QString("4"));
        QCOMPARE(world->sink.types(), QString("del_error")); // queued, not yet posted
    }
};

QTEST_MAIN(TestErrorBookView)
#include "tst_errorbook_view.moc"
