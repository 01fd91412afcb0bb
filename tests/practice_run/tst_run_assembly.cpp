// Run assembly on the sample bank of exam 101 (category 1011) with a small snapshot: the
// builders by ids, of a view-only analysis run, of error re-practice, of a stored run's report
// and of one question type; the keying of earlier answers and the grouping by type.
#include "await_task.h"
#include "run_fixture.h"
#include "progress_wiring.h"
#include "await_task.h"

#include "bank/query/question_queries.h"
#include "practice/assembly/question_database.h"
#include "practice/run/practice_type.h"

#include <QDir>

using namespace testsupport;

namespace {

// Serves both as the filter of the bank queries and as category_id of the snapshot rows the tests
// seed, so that the stored answers belong to the same category as the questions the builders load.
constexpr qint64 kCategory = 1011;

// Without the build directory variable the path is relative to the working directory; initTestCase
// checks that the file exists before opening it.
QString sampleBank(int examId)
{
    return QDir(qEnvironmentVariable("QUORVEL_BUILD_DIR")).filePath(QStringLiteral("samples/questions_%1.db").arg(examId));
}

// Flattens the run to its question ids in the order questionList() gives. A question without an id
// becomes -1 instead of being skipped, so a position found here can also be used as an index into
// questionList() and resultList().
QList<qint64> idsOf(const QuestionHandler &h)
{
    QList<qint64> out;
    for (const auto &q : h.questionList())
        out << q.id.value_or(-1);
    return out;
}

// Gives one type per group in the order the groups stand, so a comparison checks the order of the
// groups as well as which types are present.
QList<int> groupTypes(const QuestionDetailData &d)
{
    QList<int> out;
    for (const auto &g : d.groups)
        out << g.qtype;
    return out;
}

// Builds a row in memory only; nothing reaches the snapshot. A dataId of nullopt stands for a
// stored row that names no bank row, and the single letter is wrapped into the one-element list
// that History keeps.
History historyRow(qint64 topic, qint64 parent, std::optional<qint64> dataId, int result, QString checked)
{
    History h;
    h.topicId = topic;
    h.parentId = parent;
    h.dataId = dataId;
    h.result = result;
    h.checked = QStringList{checked};
    return h;
}

} // namespace

// Slots share the bank, opened read-only once, and the ids picked from it; what a test writes goes
// into the snapshot of its own World. A builder's run is held by a QPointer, which does not own
// it, so a test that gets a run ends it with discard() or by leaving it.
class TestRunAssembly : public QObject
{
    Q_OBJECT

    std::unique_ptr<SqliteDatabase> bank;
    QList<qint64> singles, multiples; // question ids of category 1011, ascending
    // Stays 0 until initTestCase has found a case question in the bank.
    qint64 caseId = 0;

    // Runs a query on the sample bank and collects its first column as integers in row order. No
    // matching row gives an empty list, so callers check for that before they take first() or
    // index into it.
    QList<qint64> column(const QString &sql)
    {
        QList<qint64> out;
        auto st = bank->prepare(sql);
        while (st.step())
            out << st.int64(0);
        return out;
    }
    // Picks top-level questions only, since parentId = 0 leaves out the children of case
    // questions. DISTINCT keeps an id from appearing twice, and the ascending order is what lets
    // byIds predict the order inside a group from singles[0], singles[1] and singles[2].
    QList<qint64> ofType(int type)
    {
        return column(QStringLiteral("SELECT DISTINCT questionId FROM app_question WHERE categoryId = %1 AND parentId = 0"
                                     " AND status = 1 AND belong IN (0, 2) AND type = %2 ORDER BY questionId")
                          .arg(kCategory)
                          .arg(type));
    }

    // The world of one test, with the sample bank hooked into the progress context. That context
    // is reached through free functions and not held by the object, so two of these alive at once
    // would overwrite each other's bank.
    struct World : RunWorld
    {
        explicit World(SqliteDatabase *bank)
        {
            category = kCategory;
            // The inner lambda captures the pointer by value because it outlives this
            // constructor's parameter. It borrows the bank, which the test class owns and which
            // therefore has to outlive the World.
            testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([bank]() -> QCoro::Task<BankHandle> { co_return BankHandle::borrowing(*bank); }); });
        }
        // Takes the bank hook out again, so that no lambda holding this test's bank pointer is
        // left in the context for the next test.
        ~World() { testsupport::changeProgressContext([](ProgressContext &c) { c.bank = nullptr; }); }
        // Seeds one stored answer in the snapshot, with "B" as its checked letter. A missing
        // dataId is written as a JSON null, not as 0. Rows share one creation time unless a test
        // passes its own, so a test about which answer is newest must give the times itself.
        void answer(qint64 topicId, int paperType, const char *uuid, int result, qint64 parentId = 0,
                    std::optional<qint64> dataId = std::nullopt, const char *createdAt = "2024-03-07 10:00:00")
        {
            insertRow(db(), "app_user_result",
                      answerRow({{"uuid", uuid}, {"category_id", kCategory}, {"paper_type", paperType}, {"topic_id", topicId},
                                 {"data_id", dataId ? Json(*dataId) : Json(nullptr)}, {"parent_id", parentId},
                                 {"result", result}, {"checked", "B"}, {"created_at", createdAt}}));
        }
    };

private slots:
    void initTestCase()
    {
        // Zone and clock are pinned before any test runs, so results that depend on the time do
        // not vary with the machine or the day.
        useShanghaiTime();
        fixClock(fixedNow());
        // Checked before the bank is opened, so that a sample file that was not built is reported
        // with its path.
        QVERIFY2(QFile::exists(sampleBank(101)), qPrintable(sampleBank(101)));
        bank = std::make_unique<SqliteDatabase>(sampleBank(101), SqliteDatabase::Mode::ReadOnly);
        singles = ofType(0);
        multiples = ofType(1);
        const QList<qint64> cases = ofType(6);
        // Later tests index singles up to [2] and use multiples[0] and the first case without
        // checking again. Qt Test skips the test functions when initTestCase fails, so a bank that
        // is too small stops here instead of causing an index out of range.
        QVERIFY(singles.size() >= 3 && multiples.size() >= 2 && !cases.isEmpty());
        caseId = cases.first();
    }

    // ---------------------------------------------------------------- shared steps

    void keyingEarlierAnswers()
    {
        // Four rows cover the keying: two answers to top-level question 1, a child with data id
        // 700, and a child without a data id. Top-level rows are keyed by topic id and children by
        // data id, so 501 does not appear as a key.
        const QList<History> rows{historyRow(1, 0, 501, 0, "A"), historyRow(1, 0, 501, 1, "B"),
                                  historyRow(2, 9, 700, 1, "C"), historyRow(3, 9, std::nullopt, 1, "D")};
        const EarlierAnswers e = QuestionDatabase::keyHistory(rows);
        QCOMPARE(e.keys(), (QList<qint64>{1, 700})); // the child without data id is not kept
        QCOMPARE(e.value(1).checked, QStringList{"B"}); // the later row wins
        QCOMPARE(e.value(1).result, std::optional<bool>(true));
        QVERIFY(e.value(1).isHistory);
        // The key is the data id 700, while id still holds the topic id 2 of the child.
        QCOMPARE(e.value(700).id, 2);
        QCOMPARE(e.value(700).dataId, std::optional<qint64>(700));

        // Results of a run go through a separate function: they are not marked as history, and the
        // data id 55 is not carried over for this top-level question.
        QList<Result> results;
        Result r;
        r.topicId = 5;
        r.dataId = 55;
        r.result = 1;
        results << r;
        const EarlierAnswers fromResults = QuestionDatabase::keyResults(results);
        QVERIFY(!fromResults.value(5).isHistory);
        QVERIFY(!fromResults.value(5).dataId.has_value());
    }

    void grouping()
    {
        QList<QuestionListData> qs;
        // The types come unsorted, with 3 twice and one missing, so the order in which they are
        // first met (3, 0, 1) differs from the ascending order (0, 1, 3) and the two modes can be
        // told apart.
        for (auto [id, type] : QList<std::pair<int, std::optional<int>>>{{5, 3}, {2, 0}, {9, 3}, {1, std::nullopt}, {4, 1}}) {
            QuestionListData q;
            q.id = id;
            q.type = type;
            qs << q;
        }
        // With false, groups keep the order in which their type is first met. Question 1, which
        // has no type, joins question 2 in the group of type 0 and opens no group of its own.
        const auto kept = QuestionDatabase::groupByType(qs, false);
        QCOMPARE((QList<int>{kept[0].qtype, kept[1].qtype, kept[2].qtype}), (QList<int>{3, 0, 1}));
        QCOMPARE(kept[1].questionList.size(), 2); // no type counts as 0
        // With true, the same questions come out with their groups in ascending order of type.
        const auto sorted = QuestionDatabase::groupByType(qs, true);
        QCOMPARE((QList<int>{sorted[0].qtype, sorted[1].qtype, sorted[2].qtype}), (QList<int>{0, 1, 3}));
        QCOMPARE(QuestionDatabase::typeLabel(6), QStringLiteral("案例分析"));
        QCOMPARE(QuestionDatabase::typeLabel(std::nullopt), QString());
        QCOMPARE(QuestionDatabase::levelList().size(), 4);
    }

    // ---------------------------------------------------------------- by ids

    void byIds_data()
    {
        // The column names must match the QFETCH and QTEST names in byIds, because Qt Test looks
        // them up by string at run time.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withHistory");
        QTest::addColumn<bool>("isSave");
        QTest::addColumn<bool>("restored");
        QTest::newRow("special practice restores its history") << 8 << true << true << true;
        // The stored answer of type 8 exists in this case too, so only withHistory being off keeps
        // it from being restored.
        QTest::newRow("answer-state set without history") << 8 << false << true << false;
        QTest::newRow("re-practice is not saved") << 24 << false << false << false;
        // The seeded answers are of types 8 and 2, so a run of type 9 has none of its own type to
        // restore even with history on.
        QTest::newRow("error re-practice type is not saved") << 9 << true << false << false;
    }
    // Builds one run from four ids for each data row and checks identity, grouping, restored
    // answers and the queued paper record together.
    void byIds()
    {
        QFETCH(int, type);
        QFETCH(bool, withHistory);
        World w(bank.get());
        // Answers of singles[1]: one in special practice, one in chapter practice of singles[0].
        w.answer(singles[1], 8, "older-run", 1);
        w.answer(singles[0], 2, "chapter-run", 1);
        QuestionByIdsOptions o;
        // Given out of order on purpose: the run is expected to put the type 0 group first with
        // its ids ascending, then the multiple choice question, although that one is named first
        // here.
        o.ids = {multiples[0], singles[2], singles[0], singles[1]};
        o.categoryId = kCategory;
        o.practiceType = type;
        o.name = QStringLiteral("多选题-2024-03-08");
        o.withHistory = withHistory;
        QPointer<QuestionHandler> h = testsupport::awaitTask(QuestionDatabase::getQuestionByIds(o, w.context()));
        QVERIFY(h);
        QCOMPARE(h->uuid(), QStringLiteral("uuid-1"));
        QTEST(h->questionDetail().isSave, "isSave");
        QCOMPARE(h->questionDetail().total, std::optional<int>(4));
        QCOMPARE(groupTypes(h->questionDetail()), (QList<int>{0, 1}));
        QCOMPARE(idsOf(*h), (QList<qint64>{singles[0], singles[1], singles[2], multiples[0]}));
        QTEST(h->questionList()[1].hasResult, "restored");
        QVERIFY(!h->questionList()[0].hasResult); // chapter practice is another type
        // A saved run queues its paper record as soon as it is built, before any answer; a run
        // that is not saved queues nothing.
        QCOMPARE(w.sink.types(), h->questionDetail().isSave ? QStringLiteral("add_paper") : QString());
        h->discard();
    }

    // With a uuid in the options the run takes up that stored set, and answers are matched by the
    // run they were given in. In byIds, by contrast, an answer from "older-run" is restored into a
    // new run of the same type.
    void byIdsResumesARun()
    {
        World w(bank.get());
        w.answer(singles[0], 16, "set-uuid", 0);
        w.answer(singles[1], 16, "another-set", 1);
        testsupport::awaitTask(PaperDatabase::insert(Json{{"uuid", "set-uuid"}, {"type", 16}, {"category_id", kCategory},
                                                  {"success", 0}, {"error", 0}}));
        // Drops whatever seeding the paper may have queued, so the check at the end sees only what
        // the builder queues.
        w.sink.records.clear();
        QuestionByIdsOptions o;
        o.ids = {singles[0], singles[1]};
        o.categoryId = kCategory;
        o.practiceType = 16;
        o.uuid = QStringLiteral("set-uuid");
        QPointer<QuestionHandler> h = testsupport::awaitTask(QuestionDatabase::getQuestionByIds(o, w.context()));
        QVERIFY(h);
        QCOMPARE(h->uuid(), QStringLiteral("set-uuid"));
        QVERIFY(h->questionList()[0].hasResult);
        QVERIFY(!h->questionList()[1].hasResult); // answered in another run
        QCOMPARE(w.sink.types(), QString()); // the set's record is there already
        h->discard();
    }

    // When none of the ids is in the bank the builder returns a null pointer and leaves no trace:
    // no run in progress and no paper record, although type 8 is otherwise saved.
    void byIdsFindingNothing()
    {
        World w(bank.get());
        QuestionByIdsOptions o;
        o.ids = {999999991, 999999992};
        o.categoryId = kCategory;
        o.practiceType = 8;
        QCOMPARE(testsupport::awaitTask(QuestionDatabase::getQuestionByIds(o, w.context())), nullptr);
        QVERIFY(!w.port.runInProgress());
        QVERIFY(w.sink.records.isEmpty());
    }

    void caseChildrenRestoredByDataId()
    {
        World w(bank.get());
        // A child's parentId refers to the id of the parent's bank row, not to its question id,
        // hence the join. The first row returned is the child expected at position 0 of the case's
        // subList.
        const QList<qint64> childRows = column(QStringLiteral("SELECT c.id FROM app_question c JOIN app_question p ON c.parentId = p.id"
                                                              " WHERE p.questionId = %1 AND c.status = 1 ORDER BY c.sort, c.id").arg(caseId));
        QVERIFY(!childRows.isEmpty());
        const qint64 childQuestion = column(QStringLiteral("SELECT questionId FROM app_question WHERE id = %1").arg(childRows[0])).first();
        // The parent id 77 is made up and not read from the bank, so the answer can be found only
        // through its data id, childRows[0].
        w.answer(childQuestion, 8, "run-x", 1, 77, childRows[0]);
        w.answer(caseId, 8, "run-x", 1);
        QPointer<QuestionHandler> h = testsupport::awaitTask(QuestionDatabase::getQuestionByType({kCategory, QStringLiteral("案例分析"), 1, 6}, w.context()));
        QVERIFY(h);
        // The case's place in the run is not known beforehand. The position found among the ids
        // indexes resultList() and questionList() alike, as the two run parallel.
        const int at = int(idsOf(*h).indexOf(caseId));
        QVERIFY(at >= 0);
        const QuestionResultData &caseRecord = h->resultList()[at];
        // Open children have result entries too, so the two lists match by index even though a
        // single child was answered.
        QCOMPARE(caseRecord.subList.size(), h->questionList()[at].subList.size());
        QCOMPARE(caseRecord.subList[0].result, std::optional<bool>(true));
        QCOMPARE(caseRecord.subList[0].dataId, std::optional<qint64>(childRows[0]));
        h->discard();
    }

    // A case question restored from the snapshot with one answered child (stored as right by an
    // earlier build): it reads unanswered while a child is open; answered now, one child wrong,
    // its record is rewritten under the run its stored row belongs to, so the snapshot keeps
    // one row for the case, and it reads wrong.
    void restoredCaseKeepsItsStoredRun()
    {
        World w(bank.get());
        const QList<qint64> childRows = column(QStringLiteral("SELECT c.id FROM app_question c JOIN app_question p ON c.parentId = p.id"
                                                              " WHERE p.questionId = %1 AND c.status = 1 ORDER BY c.sort, c.id").arg(caseId));
        // Two children are the least that works: one comes back already answered, and another has
        // to be open to be answered wrong.
        QVERIFY(childRows.size() >= 2);
        const qint64 childQuestion = column(QStringLiteral("SELECT questionId FROM app_question WHERE id = %1").arg(childRows[0])).first();
        // The bank row id of the case serves twice below, as parent_id of the child's stored
        // answer and as data_id of the case's own.
        const qint64 caseRow = column(QStringLiteral("SELECT id FROM app_question WHERE questionId = %1 AND parentId = 0").arg(caseId)).first();
        w.answer(childQuestion, 8, "run-earlier", 1, caseRow, childRows[0]);
        // Inserted directly because the case's own row needs a type of 6 and an empty checked
        // value, which World::answer does not offer.
        insertRow(w.db(), "app_user_result",
                  answerRow({{"uuid", "run-earlier"}, {"category_id", kCategory}, {"paper_type", 8}, {"topic_id", caseId},
                             {"data_id", caseRow}, {"parent_id", 0}, {"type", 6}, {"result", 1}, {"checked", ""}}));
        QPointer<QuestionHandler> h = testsupport::awaitTask(QuestionDatabase::getQuestionByType({kCategory, QStringLiteral("案例分析"), 1, 6}, w.context()));
        QVERIFY(h);
        const int at = int(idsOf(*h).indexOf(caseId));
        QVERIFY(at >= 0);
        QCOMPARE(h->judgementAt(at), std::nullopt);
        // A child not answered before, answered wrong; the other open ones answered right.
        const auto &children = h->questionList()[at].subList;
        int child = -1;
        // Looks for a child other than the restored one that has at least two options, since a
        // wrong letter has to exist. There is no break, so the last child that fits is taken.
        for (int i = 0; i < children.size(); ++i)
            if (children[i].dataId != childRows[0] && children[i].optionList.size() >= 2)
                child = i;
        QVERIFY(child >= 0);
        // The right letters are stored as one comma-separated string: "A,C" becomes {A, C}, and a
        // missing answer becomes an empty list.
        const QStringList right = children[child].answerOption.value_or(QString()).split(',', Qt::SkipEmptyParts);
        QString wrong;
        // Ends with the last option that is not among the right ones: with options A to D and the
        // right answer A, wrong is D.
        for (const auto &o : children[child].optionList)
            if (!right.contains(o.seq.value_or(QString())))
                wrong = o.seq.value_or(QString());
        QVERIFY(!wrong.isEmpty());
        QVERIFY(h->answer(at, child, {QStringList{wrong}, std::nullopt}).taken);
        // Answers what is still open. The restored child and the one just answered wrong already
        // have a result and are skipped, because an answer to a judged child would be refused
        // outside an exam.
        for (int i = 0; i < children.size(); ++i) {
            if (h->childResultAt(at, i)->result)
                continue;
            // Holds before each further answer: the wrong child alone does not settle the case
            // while another child is open.
            QCOMPARE(h->judgementAt(at), std::nullopt);
            QuestionHandler::Answer a;
            // A child without options has no letters to choose, so it gets a text and then a
            // self-judgement; an answer with neither letters nor judgement would not be taken.
            if (children[i].optionList.isEmpty()) {
                h->setAnswerText(at, i, QStringLiteral("作答"));
                a.mastered = true;
            } else {
                a.checked = h->childResultAt(at, i)->rightList;
            }
            QVERIFY(h->answer(at, i, a).taken);
        }
        // One wrong child is enough to make the whole case wrong, however many others are right.
        QCOMPARE(h->judgementAt(at), std::optional<bool>(false));

        // The records reach the snapshot as the outbox applies them.
        Json batch = Json::array();
        // Wraps each captured record as an object with type and properties, the form in which the
        // batch is handed to track().
        for (const auto &[type, props] : w.sink.records)
            batch.push_back(Json{{"type", json::s(type)}, {"properties", props}});
        SnapshotDatabaseProvider::db().track(batch);
        // parent_id = 0 leaves out the children's rows. The query does not filter by uuid, so a
        // second row for the case under the new run's uuid would show up as well.
        auto st = w.db().prepare(QStringLiteral("SELECT uuid, result FROM app_user_result WHERE topic_id = ? AND parent_id = 0"));
        st.bind(1, std::int64_t(caseId));
        QStringList rows;
        while (st.step())
            rows << st.text(0) + ":" + st.value(1).toString();
        QVERIFY2(rows == QStringList{"run-earlier:0"},
                 qPrintable("a restored case question's record must be rewritten under the run of its stored row, one row; got " +
                            rows.join(' ')));
        h->discard();
    }

    // ---------------------------------------------------------------- other builders

    void tempRunOfAFinishedRun()
    {
        World w(bank.get());
        // The same question is answered twice in one run, wrong at 10:00 and right at 10:05, so
        // that the expected result shows which of the two is used.
        w.answer(singles[1], 2, "finished", 0, 0, std::nullopt, "2024-03-07 10:00:00");
        w.answer(singles[1], 2, "finished", 1, 0, std::nullopt, "2024-03-07 10:05:00");
        // An answer from another run, which the analysis must not pick up: singles[0] is expected
        // without a result below.
        w.answer(singles[0], 2, "other", 1);
        QPointer<QuestionHandler> h = testsupport::awaitTask(
            QuestionDatabase::generateTempByQuestionIds({{multiples[0], singles[1], 999999991, singles[0]}, kCategory, "finished"}, w.context()));
        QVERIFY(h);
        QCOMPARE(h->practiceType(), PracticeType::AnswerAnalysis);
        QVERIFY(h->isRecite());
        QCOMPARE(idsOf(*h), (QList<qint64>{singles[1], singles[0], multiples[0]})); // given order inside a group
        QCOMPARE(h->resultList()[0].result, std::optional<bool>(true)); // the newest answer of that run
        QVERIFY(!h->resultList()[1].result.has_value());
        QVERIFY(w.sink.records.isEmpty());
        h->discard();
        // With no question left after unknown ids are dropped, this builder returns null instead
        // of an empty run.
        QCOMPARE(testsupport::awaitTask(QuestionDatabase::generateTempByQuestionIds({{999999991}, kCategory, "finished"}, w.context())), nullptr);
    }

    // Unlike the builders that return null when nothing is found, this one gives a run without
    // questions. Such a run refuses to open the question page, but it still has to be discarded to
    // be no longer in progress.
    void errorReview()
    {
        World w(bank.get());
        QPointer<QuestionHandler> h = testsupport::awaitTask(
            QuestionDatabase::generateErrorReviewByQuestionIds({{multiples[0], singles[0]}, kCategory, true}, w.context()));
        QVERIFY(h);
        QVERIFY(!h->questionDetail().isSave);
        QCOMPARE(h->questionDetail().successRemove, std::optional<bool>(true));
        QCOMPARE(groupTypes(h->questionDetail()), (QList<int>{0, 1}));
        h->discard();
        QPointer<QuestionHandler> empty = testsupport::awaitTask(
            QuestionDatabase::generateErrorReviewByQuestionIds({{999999991}, kCategory, false}, w.context()));
        QVERIFY(empty);
        QCOMPARE(empty->questionCount(), 0);
        QVERIFY(!empty->enterQuestionPage());
        empty->discard();
        QVERIFY(!w.port.runInProgress());
        QVERIFY(w.sink.records.isEmpty());
    }

    void resultOfAStoredRun()
    {
        World w(bank.get());
        // There are two ways to have no report: no paper stored under the uuid, and a paper stored
        // without question ids.
        QCOMPARE(testsupport::awaitTask(QuestionDatabase::generateResultByUuid({"missing", kCategory}, w.context())), nullptr);
        testsupport::awaitTask(PaperDatabase::insert(Json{{"uuid", "no-ids"}, {"type", 16}, {"category_id", kCategory},
                                                  {"success", 0}, {"error", 0}}));
        QCOMPARE(testsupport::awaitTask(QuestionDatabase::generateResultByUuid({"no-ids", kCategory}, w.context())), nullptr);

        // The multiple choice question is put first so that the expected group order {1, 0}
        // differs from the order by type.
        const QString ids = QStringLiteral("%1,%2,%3").arg(multiples[0]).arg(singles[0]).arg(singles[1]);
        // The stored figures say one right and one wrong, but only one answer is seeded below. The
        // sum of 2 at the end therefore shows that leaving the report did not recount them from
        // the answers.
        testsupport::awaitTask(PaperDatabase::insert(Json{{"uuid", "done"}, {"type", 16}, {"name", "高频考点"}, {"category_id", kCategory},
                                                  {"question_ids", json::s(ids)}, {"last_score", 2.5}, {"score", 3},
                                                  {"total", 3}, {"success", 1}, {"error", 1}}));
        w.answer(singles[0], 16, "done", 1);
        w.sink.records.clear();
        QPointer<QuestionHandler> h = testsupport::awaitTask(QuestionDatabase::generateResultByUuid({"done", kCategory}, w.context()));
        QVERIFY(h);
        QCOMPARE(h->uuid(), QStringLiteral("done"));
        QCOMPARE(h->practiceType(), 16);
        QCOMPARE(h->name(), QStringLiteral("高频考点"));
        QCOMPARE(h->lastScore(), 2.5);
        QVERIFY(h->isTemp() && !h->questionDetail().isSave);
        QCOMPARE(groupTypes(h->questionDetail()), (QList<int>{1, 0})); // groups as first met
        const int at = int(idsOf(*h).indexOf(singles[0]));
        QCOMPARE(h->resultList()[at].result, std::optional<bool>(true));
        // The answers shown are the run's own, so they are not marked as history from an earlier
        // run.
        QVERIFY(!h->resultList()[at].isHistory);
        QVERIFY(w.sink.records.isEmpty());

        // The report has no hand-in: leaving it goes back to the page it came from, with no
        // result page of its own and its stored figures as they were.
        QVERIFY(h->enterQuestionPage());
        awaitTask(h->handleSubmit(std::nullopt));
        QVERIFY(!w.port.handInOpen());
        QVERIFY(!w.port.calls.contains(QStringLiteral("result")));
        QCOMPARE(w.port.currentRoute(), QStringLiteral("/chapter_page"));
        // The run may already be freed once it is left. The QPointer then reads null, and testing
        // it first keeps endState() from being called on a deleted object.
        QTRY_VERIFY(!h || h->endState() == QuestionHandler::EndState::Left);
        QVERIFY(w.sink.records.isEmpty());
        const std::optional<Paper> stored = awaitTask(PaperDatabase::getWithUuid(QStringLiteral("done")));
        QVERIFY(stored);
        QCOMPARE(stored->success + stored->error, qint64(2));
        QCOMPARE(stored->lastScore, std::optional<double>(2.5));
    }

    // The type -2 asks for questions of all types, which here gives a run of several groups that
    // counts as special practice.
    void byTypeAllTypes()
    {
        World w(bank.get());
        QPointer<QuestionHandler> h = testsupport::awaitTask(QuestionDatabase::getQuestionByType({kCategory, QStringLiteral("全部试题"), 10, -2}, w.context()));
        QVERIFY(h);
        QCOMPARE(h->practiceType(), PracticeType::Special);
        // Groups ordered by the lowest question id of each type.
        QList<qint64> firstIds;
        for (const auto &g : h->questionDetail().groups)
            firstIds << g.questionList.first().id.value_or(0);
        QVERIFY(std::is_sorted(firstIds.begin(), firstIds.end()));
        // With fewer than two groups the order check above would pass without proving anything.
        QVERIFY(h->questionDetail().groups.size() >= 3);
        h->discard();
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRunAssembly)
#include "tst_run_assembly.moc"
