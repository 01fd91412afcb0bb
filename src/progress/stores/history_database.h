#pragma once
// The user's answer history: answer rows of the snapshot whose is_history is 1. Read as
// History objects for the practice-set builders, counted for the chapter tree, the past-paper
// list and the home page, and cleared set by set when a completed set is started again.
// Answers arrive only as "add_result" change records; clearing queues no record.
#include "bank/models/question_models.h"
#include "core/json.h"
#include "progress/stores/local_time_text.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace StoreSupport {
class StatementRow;
}

// One answer row of the snapshot (the fields shared by History and Result).
struct AnswerRow
{
    // Where the shared columns sit in a statement's rows.
    struct Columns
    {
        explicit Columns(const StoreSupport::StatementRow &row);
        int uuid, topicId, dataId, parentId, result, type, randMap, checked, paperId, paperName, chapterId,
            chapterName, answer;
        // The ticked letters of the row before, split once for the rows that repeat them.
        mutable QString lastChecked;
        mutable QStringList lastCheckedList;
    };

    QString uuid;                     // the run it was given in; read for case questions only
    qint64 topicId = 0;               // the question id of the bank
    std::optional<qint64> dataId;     // the bank's row id
    qint64 parentId = 0;              // 0 for a top-level question
    int result = 0;                   // 1 right, 0 wrong
    int type = 0;                     // question type
    std::optional<QMap<QString, QString>> randMap;
    QStringList checked;
    std::optional<qint64> paperId;
    std::optional<QString> paperName;
    std::optional<qint64> chapterId;
    std::optional<QString> chapterName;
    std::optional<QString> answer;

    // Reads the shared columns; requires uuid (text), topic_id, parent_id and result.
    // Throws StoreSupport::RowError.
    static AnswerRow fromRow(const Json &row);
    // The same from the current row of a statement.
    static AnswerRow fromStatement(const StoreSupport::StatementRow &row, const Columns &c);
};

struct History : AnswerRow
{
    LocalTimeText createdAt;

    struct Columns : AnswerRow::Columns
    {
        explicit Columns(const StoreSupport::StatementRow &row);
        int createdAt, categoryId;
    };

    // Also requires category_id and created_at. Throws StoreSupport::RowError.
    static History fromMap(const Json &row);
    // The same from the current row of a statement.
    static History fromStatement(const StoreSupport::StatementRow &row, const Columns &c);
    // The answer as a run restores it (isHistory set, score 0).
    QuestionResultData toHistory() const;
};

// A count row: answered questions and right ones (and, for the category, today's and this
// week's right ones). Sums over no rows read as 0.
struct AnswerTotals
{
    qint64 com = 0;
    qint64 total = 0;
    qint64 todayTotal = 0;
    qint64 weekTotal = 0;
};

class HistoryDatabase
{
public:
    // ---- reads ----

    // History rows of the ids (question ids, or bank row ids with isDataId), newest first, one
    // per id. type narrows by practice type, uuid to one run, categoryId to one category. Bank
    // row ids restart in every exam's bank, so a read by row ids is always narrowed to a
    // category: categoryId, else the current one; with neither it finds nothing.
    static QCoro::Task<QList<History>> getWithIds(QList<qint64> ids, bool isDataId = false,
                                                  std::optional<int> type = std::nullopt,
                                                  std::optional<QString> uuid = std::nullopt,
                                                  std::optional<qint64> categoryId = std::nullopt);
    // Chapter-practice history of the chapters.
    static QCoro::Task<QList<History>> getWithChapterIds(QList<qint64> chapterIds);
    // Past-paper practice history of one paper.
    static QCoro::Task<QList<History>> getWithPaperId(qint64 paperId);
    // Every history row of one run.
    static QCoro::Task<QList<History>> getWithUuid(QString uuid);
    // History of one practice type in a category, top-level answers first.
    static QCoro::Task<QList<History>> getWithCategoryId(qint64 categoryId, int paperType);

    // ---- counts ----

    // Chapter id -> its chapter-practice totals of top-level answers; typeList narrows the
    // question types (empty: every type).
    static QCoro::Task<QMap<qint64, AnswerTotals>> getTotalHistoryByChapterIds(QList<qint64> chapterIds,
                                                                               QList<int> typeList = {});
    static QCoro::Task<std::optional<AnswerTotals>> getTotalHistoryByChapterId(qint64 chapterId);
    // With today's and this week's right answers (local time; the week of the year, from
    // Monday). Counted off the interface thread.
    static QCoro::Task<std::optional<AnswerTotals>> getTotalHistoryByCategoryId(qint64 categoryId);
    static QCoro::Task<std::optional<AnswerTotals>> getTotalHistoryByPaperId(qint64 paperId);

    // ---- clearing (true when the rows were cleared; false when the clearing failed or there
    // is no current category) ----

    static QCoro::Task<bool> deleteWithChapterIds(QList<qint64> chapterIds);
    static QCoro::Task<bool> deleteWithPaperId(qint64 paperId);
    static QCoro::Task<bool> deleteWithUuid(QString uuid);
    // type -2: every question type.
    static QCoro::Task<bool> deleteWithGroupType(qint64 categoryId, int type);
    static QCoro::Task<bool> deleteWithIds(QList<qint64> topicIds);

    // The select list of the counts, in the dialect the engine rewrites.
    static const QString kCountFields;

private:
    struct Narrowing
    {
        QList<qint64> chapterIds, paperIds, topicIds;
        std::optional<int> paperType, type;
        std::optional<QString> uuid;
    };
    static QCoro::Task<bool> deleteWithCategoryId(qint64 categoryId, Narrowing narrowing);
    static QCoro::Task<QList<History>> read(Json filter);
    static QCoro::Task<std::optional<AnswerTotals>> firstTotals(Json filter);
};
