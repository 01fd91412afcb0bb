#pragma once
// The error book: the top-level answer rows with is_error 1. A question leaves it only when a
// "del_error" record for it is applied. Read-only.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace StoreSupport {
class StatementRow;
}

struct ErrorQuestionData
{
    qint64 topicId = 0;
    std::optional<qint64> chapterId; // the record's own (none or 0: answered outside a chapter)
    std::optional<qint64> paperId;   // the record's own (none or 0: answered outside a paper)

    struct Columns
    {
        explicit Columns(const StoreSupport::StatementRow &row);
        int topicId, parentId, categoryId, createdAt, dataId, paperId, chapterId;
    };

    // Requires topic_id, parent_id, category_id (integers) and created_at (a time); data_id,
    // paper_id and chapter_id must be integers or none. Throws StoreSupport::RowError.
    static ErrorQuestionData fromMap(const Json &row);
    // The same from the current row of a statement.
    static ErrorQuestionData fromStatement(const StoreSupport::StatementRow &row, const Columns &c);
};

// Distinct questions: answered at all, in the error book, and of them wrong today, this week
// and in the last seven days (local time).
struct ErrorTotals
{
    qint64 com = 0;
    qint64 total = 0;
    qint64 todayTotal = 0;
    qint64 weekTotal = 0;
    qint64 day7 = 0;
};

// Where the error book's distribution files an entry: under the record's chapter, else under
// the record's paper (a past-paper answer). A record with neither (an answer in a top-error,
// special-practice, smart-paper or high-frequency run) is filed where the bank files its
// question: its chapter there, else its paper there. The records themselves stay as stored.
struct ErrorFiling
{
    qint64 topicId = 0;
    qint64 chapterId = 0; // 0: under no chapter
    qint64 paperId = 0;   // the record's paper, or the bank's when filed by the bank under no chapter
    bool byBank = false;  // filed through the bank, the record naming neither
};

struct ErrorPaperGroup
{
    qint64 id = 0;     // paper id
    qint64 total = 0;  // distinct error-book questions answered in runs of that paper
    QString name;      // the bank's paper name, "未知" when the bank does not list it
};

class ErrorQuestionDatabase
{
public:
    static QCoro::Task<QList<ErrorQuestionData>> getWithCategoryId(qint64 categoryId, bool isToday = false,
                                                                   bool isWeek = false, bool isDay7 = false);
    static QCoro::Task<QList<ErrorQuestionData>> getErrorWithZti(qint64 categoryId, qint64 paperId);
    // Distinct question ids in those chapters, in order of first appearance.
    static QCoro::Task<QList<qint64>> getErrorQuestionIdsWithChapterIds(qint64 categoryId, QList<qint64> chapterIds);
    // Chapter id -> distinct error-book questions answered in it.
    static QCoro::Task<QMap<qint64, qint64>> getTotalErrorQuestionByChapterIds(QList<qint64> chapterIds);
    static QCoro::Task<std::optional<ErrorTotals>> getTotalErrorWithCategoryId(qint64 categoryId);
    // Every entry of the category's error book (getWithCategoryId's, in its order) with its
    // filing; the bank is read only for entries whose record names neither chapter nor paper.
    static QCoro::Task<QList<ErrorFiling>> getErrorFilings(qint64 categoryId);
    // The error book by past paper, answers given in paper runs (no chapter id) only.
    static QCoro::Task<QList<ErrorPaperGroup>> getErrorGroupByZti(qint64 categoryId);

    static const QString kTotalFields;
};
