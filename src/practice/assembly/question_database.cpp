/*
 * Turns question ids, a stored run or a question type into a practice run. A builder fills a
 * header, reads the questions from the bank and, where the run shows them, earlier answers from
 * the progress stores, then groups the questions by type. handOver takes all of this, creates the
 * handler and awaits its initialisation. The context is moved into handOver at the end, so a run
 * id must be drawn from it before that.
 */
#include "practice/assembly/question_database.h"

#include "bank/query/question_queries.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/store_support.h"

#include <algorithm>

// ---------------------------------------------------------------- tables

const QList<std::pair<int, QString>> &QuestionDatabase::typeMap()
{
    static const QList<std::pair<int, QString>> map{
        {-2, QStringLiteral("全部试题")}, {-1, QStringLiteral("题型介绍")}, {0, QStringLiteral("单选题")},
        {1, QStringLiteral("多选题")},    {2, QStringLiteral("不定项")},    {3, QStringLiteral("判断题")},
        {4, QStringLiteral("填空题")},    {5, QStringLiteral("问答题")},    {6, QStringLiteral("案例分析")},
    };
    return map;
}

QString QuestionDatabase::typeLabel(std::optional<int> type)
{
    // Tests for an absent type, not for zero: type 0 is a real one and gives "单选题".
    if (!type)
        return {};
    for (const auto &[t, label] : typeMap())
        if (t == *type)
            return label;
    return {};
}

const QList<QuestionDatabase::LevelChoice> &QuestionDatabase::levelList()
{
    static const QList<LevelChoice> list{{QStringLiteral("随机"), 0},
                                         {QStringLiteral("简单"), 1},
                                         {QStringLiteral("中等"), 2},
                                         {QStringLiteral("困难"), 3}};
    return list;
}

// ---------------------------------------------------------------- shared steps

QString QuestionDatabase::newRunId(const RunContext &context) { return context.env().newUuid(); }

QCoro::Task<BankHandle> QuestionDatabase::bank() { return StoreSupport::bank(); }

namespace {
// Shared by both row types. asHistory is tested at run time, so the history branch is compiled for
// Result too and both types need every member read here.
template <typename Row>
EarlierAnswers keyRows(const QList<Row> &rows, bool asHistory)
{
    EarlierAnswers out;
    for (const Row &row : rows) {
        QuestionResultData r(row.topicId, row.type);
        r.randMap = row.randMap;
        r.isHistory = asHistory;
        r.checked = row.checked;
        // A stored result of 1 or more counts as right, anything lower as wrong.
        r.result = row.result >= 1;
        r.chapterId = row.chapterId;
        r.score = 0.0;
        r.answer = row.answer;
        if (asHistory) {
            r.dataId = row.dataId;
            if (!row.uuid.isEmpty())
                r.historyUuid = row.uuid;
        }
        if (row.parentId == 0) {
            out.insert(row.topicId, std::move(r));
        } else {
            if (!row.dataId)
                continue; // a child answer is known by its data id only
            out.insert(*row.dataId, std::move(r));
        }
    }
    return out;
}
} // namespace

EarlierAnswers QuestionDatabase::keyHistory(const QList<History> &rows) { return keyRows(rows, true); }

EarlierAnswers QuestionDatabase::keyResults(const QList<Result> &rows) { return keyRows(rows, false); }

// Types 3, 0, 3 in the list give the groups 3 (two questions) and 0 (one); with sortGroups the
// order becomes 0, 3. Inside a group the questions keep their order in the list.
QList<QuestionGroupData> QuestionDatabase::groupByType(const QList<QuestionListData> &questions, bool sortGroups)
{
    QList<QuestionGroupData> groups;
    // Type to position in groups. Positions stay valid when append reallocates the list, where
    // pointers to its elements would not.
    QHash<int, qsizetype> at;
    for (const QuestionListData &q : questions) {
        const int type = q.typeOr(0);
        auto it = at.constFind(type);
        if (it == at.cend()) {
            // The size before the append is the position the new group is about to get.
            it = at.insert(type, groups.size());
            groups.append(QuestionGroupData(type));
        }
        groups[*it].questionList.append(q);
    }
    // Has to come after the loop: sorting moves the groups, and the positions held in `at` no
    // longer match.
    if (sortGroups)
        std::stable_sort(groups.begin(), groups.end(),
                         [](const QuestionGroupData &a, const QuestionGroupData &b) { return a.qtype < b.qtype; });
    return groups;
}

void QuestionDatabase::sortByQuestionId(QList<QuestionListData> &questions)
{
    // A question without an id compares as 0, so it comes before those with positive ids.
    std::stable_sort(questions.begin(), questions.end(), [](const QuestionListData &a, const QuestionListData &b) {
        return a.id.value_or(0) < b.id.value_or(0);
    });
}

QCoro::Task<QuestionHandler *> QuestionDatabase::handOver(QuestionDetailData header, EarlierAnswers results,
                                                          RunContext context)
{
    auto *handler = new QuestionHandler(std::move(context));
    // The run may be deleted while its initialisation is suspended; the guard then reads null, and
    // the catch block does not touch a dangling pointer.
    QPointer<QuestionHandler> guard(handler);
    try {
        co_await handler->initQuestionList(std::move(header), std::move(results));
    } catch (...) {
        if (guard)
            guard->discard();
        throw;
    }
    co_return handler;
}

// ---------------------------------------------------------------- builders

QCoro::Task<QuestionHandler *> QuestionDatabase::getQuestionByIds(QuestionByIdsOptions o, RunContext context)
{
    QuestionDetailData header(o.categoryId, false, o.name, o.practiceType);
    // Error review and re-practice are the two types whose runs are marked as not to be saved.
    header.isSave = !(o.practiceType == PracticeType::ErrorReview || o.practiceType == PracticeType::RePractice);
    header.id = o.uuid.isEmpty() ? newRunId(context) : o.uuid;

    EarlierAnswers earlier;
    // Without history the map stays empty and the run starts unanswered. With a run id the rows
    // come from that run alone, otherwise from a lookup by question.
    if (o.withHistory) {
        // Each await is a statement of its own (GCC 12 frees a conditional's awaited temporary early).
        QList<History> rows;
        if (o.uuid.isEmpty())
            // Row ids repeat across exams' banks: those answers are the run's category's only.
            rows = co_await HistoryDatabase::getWithIds(o.ids, o.useDataId, o.practiceType, std::nullopt,
                                                        o.useDataId ? std::optional<qint64>(o.categoryId) : std::nullopt);
        else
            rows = co_await HistoryDatabase::getWithUuid(o.uuid);
        earlier = keyHistory(rows);
    }

    QList<QuestionListData> questions;
    {
        // The inner block releases the bank handle before handOver is awaited.
        BankHandle db = co_await bank();
        questions = o.useDataId ? QuestionQueries::getByDataIds(*db, o.ids, o.categoryId)
                                : QuestionQueries::getByIds(*db, o.ids, o.categoryId);
    }
    // No handler exists yet at this point, so returning nullptr leaves nothing to discard.
    if (questions.isEmpty())
        co_return nullptr;
    // The set is the questions found: an id the bank no longer holds, or a heading (read by
    // no id), is no question of it, and its total is what its answers can reach.
    header.total = int(questions.size());
    sortByQuestionId(questions);
    header.groups = groupByType(questions, true);
    co_return co_await handOver(std::move(header), std::move(earlier), std::move(context));
}

QCoro::Task<QuestionHandler *> QuestionDatabase::generateTempByQuestionIds(TempRunOptions o, RunContext context)
{
    QuestionDetailData header(o.categoryId, false, std::nullopt, PracticeType::AnswerAnalysis);
    header.isTemp = true;

    QList<QuestionListData> questions;
    {
        BankHandle db = co_await bank();
        questions = QuestionQueries::getByIds(*db, o.ids, o.categoryId);
    }
    if (questions.isEmpty())
        co_return nullptr;
    // Answers are looked up for the questions the bank returned, not for the ids asked for, so an
    // id it no longer holds brings no answer along.
    QList<qint64> found;
    for (const QuestionListData &q : questions)
        found << q.id.value_or(0);
    const QList<History> rows = co_await HistoryDatabase::getWithIds(found, false, std::nullopt, o.uuid);
    // Groups go by ascending type, but the questions are not sorted by id here: within a group
    // they stay in the order the query returned.
    header.groups = groupByType(questions, true);
    co_return co_await handOver(std::move(header), keyHistory(rows), std::move(context));
}

QCoro::Task<QuestionHandler *> QuestionDatabase::generateErrorReviewByQuestionIds(ErrorReviewOptions o, RunContext context)
{
    QuestionDetailData header(o.categoryId, false, std::nullopt, PracticeType::ErrorReview);
    header.isSave = false;
    header.successRemove = o.successRemove;
    QList<QuestionListData> questions;
    {
        BankHandle db = co_await bank();
        questions = QuestionQueries::getByIds(*db, o.ids, o.categoryId, true);
    }
    // An empty result is not turned into nullptr here: it gives an empty group list and the run is
    // still created, so a caller has to look at the groups, not only at the pointer.
    header.groups = groupByType(questions, false);
    co_return co_await handOver(std::move(header), {}, std::move(context));
}

QCoro::Task<QuestionHandler *> QuestionDatabase::generateResultByUuid(ResultRunOptions o, RunContext context)
{
    const std::optional<Paper> paper = co_await PaperDatabase::getWithUuid(o.uuid);
    if (!paper)
        co_return nullptr;
    const QList<Result> rows = co_await ResultDatabase::getWithUuid(o.uuid);

    QuestionDetailData header(o.categoryId, false, paper->name, paper->type);
    // The rebuilt run keeps the stored run's id and, below, its scores and total. The total is
    // therefore the stored figure, even if the bank now returns fewer questions.
    header.id = o.uuid;
    header.isSave = false;
    header.lastScore = paper->lastScore;
    header.score = paper->score;
    header.total = int(paper->total);
    header.chapterName = paper->chapterName;
    header.paperName = paper->paperName;
    header.paperId = paper->paperId;
    header.chapterId = paper->chapterId;
    header.isTemp = true;

    // A paper stored without question ids counts as an empty list and ends here, before the bank
    // is opened.
    const QList<qint64> ids = paper->questionIds.value_or(QList<qint64>());
    if (ids.isEmpty())
        co_return nullptr;
    QList<QuestionListData> questions;
    {
        BankHandle db = co_await bank();
        questions = QuestionQueries::getByIds(*db, ids, o.categoryId);
    }
    header.groups = groupByType(questions, false);
    co_return co_await handOver(std::move(header), keyResults(rows), std::move(context));
}

QCoro::Task<QuestionHandler *> QuestionDatabase::getQuestionByType(TypeRunOptions o, RunContext context)
{
    QuestionDetailData header(o.categoryId, false, o.name, PracticeType::Special);
    header.id = newRunId(context);
    // The total is the caller's figure, not the number of questions found, unlike in
    // getQuestionByIds.
    header.total = o.total;
    // Reads the category's special-practice answers without narrowing them to o.type, so the map
    // can hold answers to questions outside this set.
    const QList<History> rows = co_await HistoryDatabase::getWithCategoryId(o.categoryId, PracticeType::Special);
    QList<QuestionListData> questions;
    {
        BankHandle db = co_await bank();
        questions = QuestionQueries::getByGroupType(*db, o.categoryId, o.type);
    }
    // No run, and no run record, without a question (a type of headings only has none).
    if (questions.isEmpty())
        co_return nullptr;
    sortByQuestionId(questions);
    // With the questions sorted by id and the groups left unsorted, the group holding the lowest
    // id comes first: ids 5 (type 1), 7 (type 0) and 9 (type 1) give group 1 with 5 and 9, then
    // group 0 with 7.
    header.groups = groupByType(questions, false);
    co_return co_await handOver(std::move(header), keyHistory(rows), std::move(context));
}
