#pragma once
// The user's practice runs ("papers"): one row of app_user_paper per run, keyed by its uuid.
// Writes are change records applied to the snapshot at once, then queued and flushed.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class RecordSink;

struct Paper
{
    std::optional<qint64> id;         // local row id
    QString uuid;
    std::optional<QString> name;
    int type = 0;                     // practice type
    std::optional<double> score;      // full score
    std::optional<double> lastScore;  // score reached at the last hand-in
    qint64 total = 0;                 // questions
    qint64 success = 0;
    qint64 error = 0;
    qint64 usedSec = 0;
    std::optional<QString> paperName;
    std::optional<qint64> paperId;
    std::optional<QString> chapterName;
    std::optional<qint64> chapterId;
    std::optional<QList<qint64>> questionIds;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> completeAt;

    // Requires uuid (text), type, success, error (integers) and created_at. Question ids that
    // are not integers are left out. Throws StoreSupport::RowError.
    static Paper fromMap(const Json &row);
};

class PaperDatabase
{
public:
    // ---- writes: handed to a sink (applied to the snapshot, queued), then the sink is flushed ----
    // The sink is the caller's (a run writes through its own), else the stores' (RecordSink::current()).

    static QCoro::Task<void> insert(Json paper, std::shared_ptr<RecordSink> sink = {});
    // Changes only the given columns of the run.
    static QCoro::Task<void> updateWithId(QString uuid, Json changes, std::shared_ptr<RecordSink> sink = {});
    static QCoro::Task<void> deleteWithUuid(QString uuid, std::shared_ptr<RecordSink> sink = {});
    // Soft-deletes the category's top-error runs (practice type 11) locally; queues nothing.
    static QCoro::Task<void> deleteWithType(qint64 categoryId);

    // ---- reads (newest first) ----

    // The run with that uuid in the current category; none without a current category.
    static QCoro::Task<std::optional<Paper>> getWithUuid(QString uuid);
    // Runs of a practice type (0: every type) in the category (default: the current one);
    // todayOnly keeps those whose complete_at is today.
    static QCoro::Task<QList<Paper>> getWithType(int type, std::optional<qint64> categoryId = std::nullopt,
                                                 bool todayOnly = false);
    // The latest chapter-practice run of the category created before the time.
    static QCoro::Task<std::optional<Paper>> getPrev(QDateTime before, qint64 categoryId);
    // The latest run of the past paper in the current category (examOnly: practice type 4).
    static QCoro::Task<std::optional<Paper>> getWithPaperId(qint64 paperId, bool examOnly);

    // The current category: the tab bar's category, else the exam's first (ProgressContext).
    static std::optional<qint64> resolveCategoryId();

    // The copy of a paper map that is stored: keys the table lacks removed, question_ids as
    // the JSON text of an integer list.
    static Json cleaned(const Json &paper);
    // question_ids of a read row as "1,2,3".
    static Json normalizePaperRecord(Json row);

private:
    static QList<Paper> buildPaperList(const Json *rows);
};
