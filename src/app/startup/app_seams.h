#pragma once
// The seams of the page states: what a page reaches beyond itself, each as a small interface.
// AppContext::standard() wires the application's own implementation of each; tests put fakes in
// their own context.
#include "bank/models/chapter_models.h"
#include "catalogue/home/home_dashboard.h"
#include "catalogue/run_starter.h"
#include "core/account/comment_api.h"
#include "core/json.h"
#include "core/reply.h"
#include "practice/builders/paper_builders.h"
#include "practice/result/finished_run.h"
#include "progress/stores/result_database.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class QuestionHandler;

// The question page's "纠错": opens the error report of a question id; the page does not wait.
class ReportOpener
{
public:
    virtual ~ReportOpener() = default;
    virtual void open(qint64 questionId) = 0;
};

// The exam-paused dialog of the question page; completes once it is closed.
class PauseDialog
{
public:
    virtual ~PauseDialog() = default;
    virtual QCoro::Task<void> show() = 0;
};

// The favourites the question page's star reads and writes. add receives {"id",
// "question_type", "paper_type", "group_name" (null: filled from the bank), "category_id"}; a
// failed write throws.
class FavouriteStore
{
public:
    virtual ~FavouriteStore() = default;
    virtual QCoro::Task<QList<qint64>> ids(qint64 categoryId) = 0;
    virtual QCoro::Task<void> add(Json question) = 0;
    virtual QCoro::Task<void> remove(qint64 questionId) = 0;
};

// The analysis panel's statistics and comments: the service, the stored counts of the user's own
// answers and the confirmation of a deletion.
class DiscussionService
{
public:
    virtual ~DiscussionService() = default;
    // "qmr_question_detail" of a question object.
    virtual QCoro::Task<Reply> fetchDetail(qint64 dataId) = 0;
    virtual QCoro::Task<std::optional<AnswerCount>> ownCounts(qint64 questionId) = 0;
    // The new comment, none when the service refused it.
    virtual QCoro::Task<std::optional<CommentListData>> submit(QString message, qint64 dataId) = 0;
    virtual QCoro::Task<bool> remove(qint64 commentId) = 0;
    // "删除后无法恢复，是否删除？": true when confirmed.
    virtual QCoro::Task<bool> confirmDelete() = 0;
    // The signed-in user, whose own comments may be deleted.
    virtual std::optional<qint64> userId() const = 0;
};

// The error report's send through the feedback service and its picture picker.
class ErrorReportService
{
public:
    virtual ~ErrorReportService() = default;
    // true once the service took the report.
    virtual QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type) = 0;
    // A picture file from the gallery (HEIC pictures come as JPEG); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pick() = 0;
};

// The feedback page's send through the feedback service, its picture picker and what it reads
// of the page it was opened over.
class FeedbackService
{
public:
    virtual ~FeedbackService() = default;
    // true once the service took the feedback.
    virtual QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type,
                                   std::optional<QString> contact) = 0;
    // Whether pick() opens a picker of its own; without one the page asks its view for a file.
    virtual bool hasPicker() const { return true; }
    // A picture file from the gallery (HEIC pictures come as JPEG); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pick() = 0;
    // The question shown by the run in progress; none without a run.
    virtual std::optional<qint64> currentQuestion() const = 0;
    // Back to the page the feedback page was opened from.
    virtual void leave() = 0;
    // The route arguments of the page shown.
    virtual QVariantMap currentArguments() const = 0;
};

// What the result page reads beyond the finished run: the chapter breakdown and the view-only
// runs of its analysis buttons.
class ResultService
{
public:
    virtual ~ResultService() = default;
    virtual QCoro::Task<QList<ChapterData>> loadBreakdown(FinishedRun run) = 0;
    // The run to show, owned by the caller; null when none could be built.
    virtual QCoro::Task<QuestionHandler *> buildAnalysisRun(FinishedRun run, QList<qint64> questionIds) = 0;
};

// The exam date the secret-paper page counts towards; none when the user has none.
class ExamDateSource
{
public:
    virtual ~ExamDateSource() = default;
    virtual std::optional<QDateTime> examDate() const = 0;
};

// What the home page's cards read, start and open.
class HomeService
{
public:
    virtual ~HomeService() = default;
    virtual QCoro::Task<HomeDashboardReads> read(qint64 categoryId) = 0;
    // Today's daily set of the category, or null when none could be made.
    virtual QCoro::Task<std::unique_ptr<StartableRun>> buildDaily(qint64 categoryId) = 0;
    // The daily practice setting dialog: true when saved.
    virtual QCoro::Task<std::optional<bool>> dailySettingDialog() = 0;
    // The smart paper assembly dialog.
    virtual QCoro::Task<std::optional<bool>> smartPaperDialog() = 0;
    virtual void push(const QString &route) = 0;
    // The day the daily figures count for.
    virtual QDate today() const = 0;
};

// The exam chip of the selector: switches the application to another exam.
class ExamSwitcher
{
public:
    virtual ~ExamSwitcher() = default;
    virtual void changeExam(qint64 examId) = 0;
};

// The smart paper dialog's "开始组卷": the paper of those options, or null when none could be made.
class SmartPaperBuilder
{
public:
    virtual ~SmartPaperBuilder() = default;
    virtual QCoro::Task<std::unique_ptr<StartableRun>> build(SmartPaperOptions options) = 0;
};
