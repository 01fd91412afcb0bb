// A run's records are readable the moment they are made: three answers and the hand-in are in
// the history, the run's results, the error book and the paper record while the service cannot
// be reached; once it can, the next post carries every record once.
#include "manual_clock.h"
#include "progress_wiring.h"
#include "../sync/sync_fixture.h"
#include "run_fakes.h"
#include "await_task.h"

#include "practice/run/question_handler.h"
#include "practice/run/run_environment.h"
#include "progress/stores/error_question_database.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/record_sink.h"
#include "progress/stores/result_database.h"
#include "progress/sync/local_record_manager.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace {

QuestionListData question(qint64 id, const QString &answer)
{
    QuestionListData q;
    q.id = id;
    q.dataId = id + 1000;
    q.type = 0;
    q.answerOption = answer;
    q.score = 1;
    q.chapterId = 31;
    for (const char *l : {"A", "B", "C", "D"}) {
        QuestionOptionData o;
        o.seq = QString::fromLatin1(l);
        q.optionList << o;
    }
    return q;
}

// The outbox as a run's sink.
struct OutboxRecords : RecordSink
{
    bool addRecord(Json properties, const QString &type) override
    {
        return LocalRecordManager::instance().addRecord(std::move(properties), type);
    }
    QCoro::Task<void> flush() override { return LocalRecordManager::instance().flush(); }
};

// What the question view queues for one judged answer.
void queueAnswer(const QuestionHandler &h, int index)
{
    const QuestionListData &q = h.questionList()[index];
    const QuestionResultData &r = h.resultList()[index];
    UserResult u;
    u.uuid = h.uuid();
    u.paperType = h.practiceType();
    u.chapterId = q.chapterId;
    u.topicId = r.id;
    u.dataId = r.dataId;
    u.type = r.type;
    u.result = r.result.value_or(false) ? 1 : 0;
    u.checked = r.checked;
    u.isError = !r.result.value_or(false);
    u.categoryId = h.categoryId();
    u.createdAt = h.context().env().now();
    LocalRecordManager::instance().addRecord(u.toMap(), QStringLiteral("add_result"));
}

} // namespace

class TestRunRecords : public QObject
{
    Q_OBJECT
    SyncFixture f;
    int m_failedPosts = 0;
    // The run's context: the fake port and its clock at 2024-06-01 09:00 (the run writes to the
    // outbox; the answers below are queued there by hand).
    testsupport::RunFakes runFakes{QDateTime(QDate(2024, 6, 1), QTime(9, 0))};

    LocalRecordManager &outbox() { return LocalRecordManager::instance(); }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        testsupport::awaitTask(outbox().initInstance(&Preferences::shared(), f.home.filePath("outbox.db")));
        outbox().setInterval(std::chrono::hours(1));
        testsupport::changeProgressContext([&](ProgressContext &c) { c.category = testsupport::categoryFrom([] { return std::optional<qint64>(3); }); });
    }
    void cleanupTestCase()
    {
        outbox().shutdown();
        testsupport::changeProgressContext([](ProgressContext &c) { c.category = nullptr; });
    }

    void answersAndHandInAreReadableAtOnce()
    {
        f.signIn(401);
        QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
        // The service cannot be reached.
        outbox().setPoster([this](Json) -> QCoro::Task<Reply> {
            ++m_failedPosts;
            co_return Reply::failure(-2, QStringLiteral("unreachable"));
        });

        QuestionDetailData d(3, false, QStringLiteral("2024-06-01 第一节"), 2);
        d.id = QStringLiteral("run-401");
        d.chapterId = 31;
        d.total = 3;
        d.groups = {QuestionGroupData(0, {question(11, "A"), question(12, "B"), question(13, "C")})};
        // The run writes its own records (the paper record here) to the outbox, as the
        // application's run context has it do.
        RunContext context = runFakes.context();
        context.records = std::make_shared<OutboxRecords>();
        QPointer<QuestionHandler> h = new QuestionHandler(context);
        testsupport::awaitTask(h->initQuestionList(d));
        QVERIFY(h->enterQuestionPage());

        const QList<QStringList> ticked{{"A"}, {"B"}, {"D"}};
        for (int i = 0; i < 3; ++i) {
            QuestionResultData *r = h->resultAt(i);
            r->checked = ticked[i];
            r->result = ticked[i] == r->rightList;
            queueAnswer(*h, i);
            h->notifyAnswerChanged(i);
        }
        testsupport::awaitTask(h->handleSubmit(std::nullopt));
        QCOMPARE(runFakes.port->currentRoute(), QStringLiteral("/question_result_page"));
        QTRY_VERIFY(!runFakes.port->runInProgress()); // the end has written its record

        // Everything is there at once, nothing has reached the service.
        QCOMPARE(testsupport::awaitTask(HistoryDatabase::getWithUuid("run-401")).size(), 3);
        QCOMPARE(testsupport::awaitTask(ResultDatabase::getWithUuid("run-401")).size(), 3);
        const auto errors = testsupport::awaitTask(ErrorQuestionDatabase::getTotalErrorWithCategoryId(3));
        QVERIFY(errors.has_value());
        QCOMPARE(errors->total, 1);
        QCOMPARE(errors->com, 3);
        const std::optional<Paper> paper = testsupport::awaitTask(PaperDatabase::getWithUuid("run-401"));
        QVERIFY(paper.has_value());
        QCOMPARE(paper->success, 2);
        QCOMPARE(paper->error, 1);
        QCOMPARE(paper->lastScore, std::optional<double>(2.0));
        QVERIFY(m_failedPosts > 0);
        QCOMPARE(f.serviceRows(401, "app_user_result").size(), size_t(0));
        const int queued = outbox().pendingCountFor(401);
        QCOMPARE(queued, 5); // add_paper, three add_result, edit_paper

        // The service is back: one post carries every record, once.
        const size_t before = f.service.requestsTo("qmr_user_record/track").size();
        outbox().setPoster({});
        testsupport::awaitTask(outbox().flush());
        QCOMPARE(outbox().pendingCountFor(401), 0);
        const Json posts = f.service.requestsTo("qmr_user_record/track");
        QCOMPARE(posts.size(), before + 1);
        const Json body = Json::parse(posts.back().value("body", std::string("{}")), nullptr, false);
        QVERIFY2(body.dump().find("run-401") != std::string::npos, body.dump().c_str());
        QCOMPARE(f.serviceRows(401, "app_user_result").size(), size_t(3));
        const Json papers = f.serviceRows(401, "app_user_paper");
        QCOMPARE(papers.size(), size_t(1));
        QCOMPARE(papers[0]["success"], Json(2));
        testsupport::awaitTask(outbox().flush());
        QCOMPARE(f.service.requestsTo("qmr_user_record/track").size(), before + 1);

        f.signOut();
    }
};

QTEST_GUILESS_MAIN(TestRunRecords)
#include "tst_run_records.moc"
