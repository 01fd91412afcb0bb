/*
 * Lets a test replace single calls of the services that pages use, leaving the rest of the
 * application's behaviour in place. A typical class here implements one seam interface, exposes a
 * std::function per call and keeps a shared pointer to the standard implementation. An override
 * tests its function at the moment of the call: a set one answers, an empty one lets the arguments
 * go on to the standard implementation. The two recorders and the fixed exam date stand apart, as
 * they have no implementation behind them and answer from their own public field.
 */
#pragma once
// Fakes of the page seams for a test's own context: each answers with the function a test gives
// it, and hands a call it was given no function for to the application's own implementation
// (AppContext::standard()).
#include "app/login/url_launcher.h"
#include "app/startup/app_context.h"
#include "app/startup/app_seams.h"

#include <QList>
#include <QUrl>
#include <functional>

namespace fakes {

// The choice is made per method and per call, so a test may set, replace or clear a function after
// the fake is already in use. Setting only onIds leaves add() and remove() working on the real
// store.
class Favourites final : public FavouriteStore
{
public:
    // A coroutine lambda reads its captures from the closure stored here, so don't replace the
    // function or destroy the fake while a task it returned is still suspended.
    std::function<QCoro::Task<QList<qint64>>(qint64 categoryId)> onIds;
    std::function<QCoro::Task<void>(Json question)> onAdd;
    std::function<QCoro::Task<void>(qint64 questionId)> onRemove;

    QCoro::Task<QList<qint64>> ids(qint64 categoryId) override
    {
        return onIds ? onIds(categoryId) : real->ids(categoryId);
    }
    QCoro::Task<void> add(Json question) override
    {
        // Both branches move the question, but the conditional operator evaluates only one of
        // them, so it is moved once. The override is no coroutine itself: it returns the chosen
        // task as it is.
        return onAdd ? onAdd(std::move(question)) : real->add(std::move(question));
    }
    QCoro::Task<void> remove(qint64 questionId) override
    {
        return onRemove ? onRemove(questionId) : real->remove(questionId);
    }

private:
    // Fetched when the fake is constructed, even if every function is set later, so the standard
    // context must be obtainable by then. The shared pointer keeps the store alive as long as the
    // fake.
    std::shared_ptr<FavouriteStore> real = AppContext::standard()->favourites;
};

class Discussion final : public DiscussionService
{
public:
    std::function<QCoro::Task<Reply>(qint64 dataId)> onFetchDetail;
    std::function<QCoro::Task<std::optional<AnswerCount>>(qint64 questionId)> onOwnCounts;
    std::function<QCoro::Task<std::optional<CommentListData>>(QString message, qint64 dataId)> onSubmit;
    std::function<QCoro::Task<bool>(qint64 commentId)> onRemove;
    // Independent of onRemove: a test that sets only onRemove still gets the application's own
    // confirmation from confirmDelete().
    std::function<QCoro::Task<bool>()> onConfirmDelete;
    // An empty optional returned from here is an answer and is passed on as no user id. Only an
    // unset function leads to the real service.
    std::function<std::optional<qint64>()> onUserId;

    QCoro::Task<Reply> fetchDetail(qint64 dataId) override
    {
        return onFetchDetail ? onFetchDetail(dataId) : real->fetchDetail(dataId);
    }
    QCoro::Task<std::optional<AnswerCount>> ownCounts(qint64 questionId) override
    {
        return onOwnCounts ? onOwnCounts(questionId) : real->ownCounts(questionId);
    }
    QCoro::Task<std::optional<CommentListData>> submit(QString message, qint64 dataId) override
    {
        return onSubmit ? onSubmit(std::move(message), dataId) : real->submit(std::move(message), dataId);
    }
    QCoro::Task<bool> remove(qint64 commentId) override
    {
        return onRemove ? onRemove(commentId) : real->remove(commentId);
    }
    QCoro::Task<bool> confirmDelete() override { return onConfirmDelete ? onConfirmDelete() : real->confirmDelete(); }
    std::optional<qint64> userId() const override { return onUserId ? onUserId() : real->userId(); }

private:
    std::shared_ptr<DiscussionService> real = AppContext::standard()->discussion;
};

class ErrorReports final : public ErrorReportService
{
public:
    std::function<QCoro::Task<bool>(Json images, QString message, std::optional<qint64> questionId, QString type)> onSend;
    // Left unset, pick() goes to the application's own picker, unlike the Feedback fake below,
    // which then reports that it has none.
    std::function<QCoro::Task<std::optional<QString>>()> onPick;

    QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type) override
    {
        return onSend ? onSend(std::move(images), std::move(message), questionId, std::move(type))
                      : real->send(std::move(images), std::move(message), questionId, std::move(type));
    }
    QCoro::Task<std::optional<QString>> pick() override { return onPick ? onPick() : real->pick(); }

private:
    std::shared_ptr<ErrorReportService> real = AppContext::standard()->errorReports;
};

class Results final : public ResultService
{
public:
    std::function<QCoro::Task<QList<ChapterData>>(FinishedRun run)> onLoadBreakdown;
    // The handler comes back as a bare pointer that the fake neither keeps nor deletes.
    std::function<QCoro::Task<QuestionHandler *>(FinishedRun run, QList<qint64> questionIds)> onBuildAnalysisRun;

    QCoro::Task<QList<ChapterData>> loadBreakdown(FinishedRun run) override
    {
        return onLoadBreakdown ? onLoadBreakdown(std::move(run)) : real->loadBreakdown(std::move(run));
    }
    QCoro::Task<QuestionHandler *> buildAnalysisRun(FinishedRun run, QList<qint64> questionIds) override
    {
        return onBuildAnalysisRun ? onBuildAnalysisRun(std::move(run), std::move(questionIds))
                                  : real->buildAnalysisRun(std::move(run), std::move(questionIds));
    }

private:
    std::shared_ptr<ResultService> real = AppContext::standard()->results;
};

class Home final : public HomeService
{
public:
    std::function<QCoro::Task<HomeDashboardReads>(qint64 categoryId)> onRead;
    // The run belongs to whoever awaits the task, so the function has to build a new one for each
    // call.
    std::function<QCoro::Task<std::unique_ptr<StartableRun>>(qint64 categoryId)> onBuildDaily;
    // A test can give three outcomes, true, false and no value. Each counts as an answer, so none
    // of them brings up the real dialog.
    std::function<QCoro::Task<std::optional<bool>>()> onDailySettingDialog;
    std::function<QCoro::Task<std::optional<bool>>()> onSmartPaperDialog;
    // The route is a reference good for the length of the call; a function that records it should
    // store a copy.
    std::function<void(const QString &route)> onPush;
    // Asked again at each today(), so a test can move to the next day between two calls.
    std::function<QDate()> onToday;

    QCoro::Task<HomeDashboardReads> read(qint64 categoryId) override
    {
        return onRead ? onRead(categoryId) : real->read(categoryId);
    }
    QCoro::Task<std::unique_ptr<StartableRun>> buildDaily(qint64 categoryId) override
    {
        return onBuildDaily ? onBuildDaily(categoryId) : real->buildDaily(categoryId);
    }
    QCoro::Task<std::optional<bool>> dailySettingDialog() override
    {
        return onDailySettingDialog ? onDailySettingDialog() : real->dailySettingDialog();
    }
    QCoro::Task<std::optional<bool>> smartPaperDialog() override
    {
        return onSmartPaperDialog ? onSmartPaperDialog() : real->smartPaperDialog();
    }
    void push(const QString &route) override { onPush ? onPush(route) : real->push(route); }
    QDate today() const override { return onToday ? onToday() : real->today(); }

private:
    std::shared_ptr<HomeService> real = AppContext::standard()->home;
};

// Remembers the exams a chip switched to.
class RecordingExamSwitcher final : public ExamSwitcher
{
public:
    // Holds the ids in call order with repeats kept: calls with 7, 7 and 9 leave 7, 7, 9. Nothing
    // is forwarded, so the application's exam stays as it was.
    QList<qint64> switched;
    void changeExam(qint64 examId) override { switched << examId; }
};

class SmartPapers final : public SmartPaperBuilder
{
public:
    std::function<QCoro::Task<std::unique_ptr<StartableRun>>(SmartPaperOptions options)> onBuild;
    QCoro::Task<std::unique_ptr<StartableRun>> build(SmartPaperOptions options) override
    {
        return onBuild ? onBuild(std::move(options)) : real->build(std::move(options));
    }

private:
    std::shared_ptr<SmartPaperBuilder> real = AppContext::standard()->smartPapers;
};

// Remembers the question ids the page asked to report.
class RecordingReportOpener final : public ReportOpener
{
public:
    QList<qint64> opened;
    // Only notes the id and opens nothing, so a test checks the request without a report page
    // appearing.
    void open(qint64 questionId) override { opened << questionId; }
};

// Has no fallback: while date is unset, examDate() answers that there is none instead of asking
// the application. The field is read at each call, so a test can change it midway.
class FixedExamDate final : public ExamDateSource
{
public:
    std::optional<QDateTime> date;
    std::optional<QDateTime> examDate() const override { return date; }
};

// The feedback page's seams. Without onPick it has no picker of its own (the page then asks its
// view for a file), so no test opens the gallery.
class Feedback final : public FeedbackService
{
public:
    std::function<QCoro::Task<bool>(Json images, QString message, std::optional<qint64> questionId, QString type,
                                    std::optional<QString> contact)>
        onSend;
    std::function<QCoro::Task<std::optional<QString>>()> onPick;
    std::function<void()> onLeave;
    std::function<QVariantMap()> onCurrentArguments;

    QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type,
                           std::optional<QString> contact) override
    {
        return onSend ? onSend(std::move(images), std::move(message), questionId, std::move(type), std::move(contact))
                      : real->send(std::move(images), std::move(message), questionId, std::move(type),
                                   std::move(contact));
    }
    // Follows onPick at each call, so setting or clearing that function changes the answer at
    // once.
    bool hasPicker() const override { return bool(onPick); }
    // Call only while hasPicker() is true: there is no fallback here, and calling an empty
    // std::function throws std::bad_function_call.
    QCoro::Task<std::optional<QString>> pick() override { return onPick(); }
    // No function replaces this call; the answer is always that of the application's own service.
    std::optional<qint64> currentQuestion() const override { return real->currentQuestion(); }
    void leave() override { onLeave ? onLeave() : real->leave(); }
    QVariantMap currentArguments() const override
    {
        return onCurrentArguments ? onCurrentArguments() : real->currentArguments();
    }

private:
    std::shared_ptr<FeedbackService> real = AppContext::standard()->feedback;
};

} // namespace fakes
