#pragma once
// Narrow reads for the builders that compose sets from a whole category: the category's
// questions as bare rows (no texts, options or children; the chosen questions are read in full
// afterwards), and the few answer columns the composition needs. The filters are those of the
// question-bank and store queries the builders would otherwise call with every column.
#include "bank/query/bank_sql.h"
#include "bank/query/bank_summary.h"
#include "core/sqlite.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <optional>

struct PoolRow
{
    qint64 questionId = 0;
    qint64 dataId = 0;
    int type = 0;
    std::optional<int> level;
    int belong = 0;
    qint64 com = 0;      // times answered, from the bank row
    qint64 success = 0;  // times right, from the bank row
    std::optional<qint64> paperId;   // one paper that holds it (not a mock paper for belong 1)
    std::optional<qint64> chapterId; // one chapter it is filed under

    bool hasPaper() const { return paperId && *paperId != 0; }
    bool hasChapter() const { return chapterId && *chapterId != 0; }
};

struct PoolQuery
{
    QList<int> belongs{0, 2, 1};
    std::optional<int> limit;       // the first rows by the bank's sort; 0 or less: none
    bool byType = true;             // then ordered by question type (else left in sort order)
};

// A pool as places in the bank's summary, in pool order: the questions are read where the
// summary keeps them, none is copied (a large category's pool is 100,000 rows and more).
struct PoolPlaces
{
    std::shared_ptr<const BankSummary> summary;
    QList<quint32> places;

    qsizetype size() const { return places.size(); }
    const BankSummary::Question &at(qsizetype i) const { return summary->questions()[places[i]]; }
    const BankSummary::Question &question(quint32 place) const { return summary->questions()[place]; }
};

namespace PoolReads {

// The paper a pool question counts through (a past-paper question: its first past paper; any
// other: its first paper link) and the chapter it is first filed under, as PoolRow has them.
std::optional<qint64> paperOf(const BankSummary::Question &q);
inline bool hasPaper(const BankSummary::Question &q)
{
    const auto paper = paperOf(q);
    return paper && *paper != 0;
}
inline bool hasChapter(const BankSummary::Question &q) { return q.hasChapter && q.firstChapter != 0; }
PoolRow rowOf(const BankSummary::Question &q);

// categoryPool as places.
PoolPlaces categoryPlaces(SqliteDatabase &bank, qint64 categoryId, const PoolQuery &query);

// The category's active top-level questions ("题型介绍" headings left out), one row per
// question id (the first by the bank's sort), the first `limit` of them, then ordered by
// question type (stable).
QList<PoolRow> categoryPool(SqliteDatabase &bank, qint64 categoryId, const PoolQuery &query);

// The first n rows of a pool in sort order, ordered by question type (stable).
QList<PoolRow> firstByType(QList<PoolRow> pool, qint64 n);

// Distinct question ids of the category's history rows of one practice type.
QCoro::Task<QList<qint64>> historyTopicIds(qint64 categoryId, int practiceType);
// The same, among the given question ids only: each is looked up through the answers' question
// index, so the read is as long as the list, not as the category's history.
QList<qint64> historyTopicIdsAmong(qint64 categoryId, int practiceType, const QList<qint64> &topicIds);

// The answer rows of one question: how many, and how many of them have result 0.
struct AnswerCount
{
    qint64 questionId = 0;
    qint64 rows = 0;
    qint64 wrong = 0;
};

// Every answer row of the category, history or not, counted per question, the questions in
// the order a grouping by question gives (integers ascending, then texts, then byte strings).
// expected: about how many questions the counts will name (room is made for them at once).
QCoro::Task<QList<AnswerCount>> answerCounts(qint64 categoryId, qsizetype expected = 0);

// The counts spread out again, one (question id, result) per answer row, a question's wrong
// rows first (a result other than 0 reads as 1), leaving out the questions `keep` refuses:
// callers that need an order shuffle it.
template <typename Keep>
QList<std::pair<qint64, int>> answerRows(const QList<AnswerCount> &counts, Keep &&keep)
{
    qsizetype total = 0;
    for (const AnswerCount &c : counts)
        total += c.rows;
    QList<std::pair<qint64, int>> out;
    out.reserve(total);
    for (const AnswerCount &c : counts)
        if (keep(c.questionId))
            for (qint64 i = 0; i < c.rows; ++i)
                out.append({c.questionId, i < c.wrong ? 0 : 1});
    return out;
}

// Paper id -> answered top-level questions of its past-paper practice history.
QCoro::Task<QMap<qint64, qint64>> pastPaperAnswered(QList<qint64> paperIds);

} // namespace PoolReads
