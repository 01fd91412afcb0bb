/*
 * Adapts the application's shared objects, stores and dialogs to the small interfaces the page
 * states use, and gets the finished context to those states. standard() fills the context in
 * dependency order, because some adapters take objects out of it while they are constructed.
 * attach() hangs a context on a QML engine as a named child, and ofEngine() climbs from an object
 * through its parents to an engine and reads it back. AppContextLink keeps the result of that
 * lookup for one page state and queues callbacks until the lookup can succeed.
 */
#include "app/startup/app_context.h"

#include "app/catalogue/view_state_store.h"
#include "app/controllers/app_controller.h"
#include "app/home/daily_setting_dialog.h"
#include "app/home/smart_paper_dialog.h"
#include "app/login/url_launcher.h"
#include "app/question/zti_paused_dialog.h"
#include "app/report/error_report_state.h"
#include "app/startup/app_run_context.h"
#include "app/startup/app_seams.h"
#include "bank/file/question_database_provider.h"
#include "bank/query/question_queries.h"
#include "catalogue/home/home_runs.h"
#include "catalogue/papers/paper_runs.h"
#include "catalogue/special/special_practice.h"
#include "core/account/comment_api.h"
#include "core/account/user_provider.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/net/webapi.h"
#include "core/seams/run_in_progress.h"
#include "core/settings/setting_provider.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/overlay_manager.h"
#include "core/util/clock.h"
#include "core/util/extensions.h"
#include "core/util/unawaited.h"
#include "practice/result/analysis_run.h"
#include "practice/result/result_breakdown.h"
#include "practice/run/question_handler.h"
#include "progress/stores/collect_database.h"
#include "progress/stores/result_database.h"

#include <QPointer>
#include <QQmlEngine>
#include <stdexcept>
#include <string>

namespace {

// ---- the application's own seams ----

class DialogReportOpener final : public ReportOpener
{
public:
    explicit DialogReportOpener(OverlayManager &overlays) : m_overlays(overlays) {}
    // The error report dialog; the page does not wait for it.
    void open(qint64 questionId) override
    {
        // open() is a plain function and cannot co_await, so the dialog's task goes to Unawaited
        // with a label, and its outcome never reaches the caller.
        Unawaited::start(ErrorReportState::show(m_overlays, questionId), QStringLiteral("Error report dialog"));
    }

private:
    OverlayManager &m_overlays;
};

// Returns the dialog's own task unchanged, so a caller's co_await ends when that task does.
class OverlayPauseDialog final : public PauseDialog
{
public:
    explicit OverlayPauseDialog(OverlayManager &overlays) : m_overlays(overlays) {}
    QCoro::Task<void> show() override { return ZtiPausedDialog::show(m_overlays); }

private:
    OverlayManager &m_overlays;
};

class CollectFavouriteStore final : public FavouriteStore
{
public:
    QCoro::Task<QList<qint64>> ids(qint64 categoryId) override
    {
        return CollectDatabase::getCollectIdsByCategoryId(categoryId);
    }
    // question is this coroutine's own copy, so filling in group_name does not touch the caller's
    // object. A missing key and an explicit null take the same branch, because value() falls back
    // to a null Json; a name already given is stored as it came, and the bank is not opened.
    QCoro::Task<void> add(Json question) override
    {
        // Each call is made outside its co_await expression (GCC 12 destroys temporaries of
        // arguments inside one twice).
        if (question.value("group_name", Json()).is_null()) {
            const qint64 id = question.value("id", Json(0)).is_number_integer() ? question["id"].get<qint64>() : 0;
            auto opened = QuestionDatabaseProvider::db().acquire();
            BankHandle db = co_await std::move(opened);
            // Without a usable bank handle the name becomes "-", so the favourite is still
            // inserted, with text in place of the null.
            question["group_name"] = json::s(db ? QuestionQueries::getNameById(*db, id) : QStringLiteral("-"));
        }
        auto inserted = CollectDatabase::insert(std::move(question));
        co_await std::move(inserted);
    }
    QCoro::Task<void> remove(qint64 questionId) override { return CollectDatabase::deleteWithId(questionId); }
};

class ServiceDiscussion final : public DiscussionService
{
public:
    QCoro::Task<Reply> fetchDetail(qint64 dataId) override
    {
        // The api object is a local of the coroutine, so it lives in the coroutine's frame while
        // the request is suspended. Returning getData()'s task directly would destroy it before
        // the request had finished. submit() and remove() are built the same way for the same
        // reason.
        WebApi api;
        Json query = Json::object();
        query["questionId"] = dataId;
        auto task = api.getData(QStringLiteral("qmr_question_detail"), std::move(query));
        co_return co_await std::move(task);
    }
    QCoro::Task<std::optional<AnswerCount>> ownCounts(qint64 questionId) override
    {
        return ResultDatabase::getWithTopicId(questionId);
    }
    QCoro::Task<std::optional<CommentListData>> submit(QString message, qint64 dataId) override
    {
        CommentApi api;
        auto task = api.submitComment(std::move(message), dataId);
        co_return co_await std::move(task);
    }
    QCoro::Task<bool> remove(qint64 commentId) override
    {
        CommentApi api;
        auto task = api.deleteComment(commentId);
        co_return co_await std::move(task);
    }
    QCoro::Task<bool> confirmDelete() override
    {
        ConfirmDialogArgs args;
        args.title = QStringLiteral("温馨提示");
        args.message = QStringLiteral("删除后无法恢复，是否删除？");
        args.cancel = QStringLiteral("取消");
        args.confirm = QStringLiteral("确认");
        args.tag = QStringLiteral("comment_delet_confirm");
        auto task = BasicDialog::showConfirmDialog(std::move(args));
        co_return co_await std::move(task);
    }
    // Reads the user state at each call instead of keeping an id, so a sign-in or sign-out after
    // the context was built is seen.
    std::optional<qint64> userId() const override { return AppState::instance().userId(); }
};

// Goes through the same UserProvider::sendFeedBack() as AppFeedback, but passes no contact.
class FeedbackErrorReports final : public ErrorReportService
{
public:
    QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type) override
    {
        return UserProvider::sendFeedBack(std::move(images), std::move(message), questionId, std::move(type));
    }
    QCoro::Task<std::optional<QString>> pick() override { return UserProvider::pickerImageFromGallery(); }
};

// The feedback page's send through the feedback service, the gallery, the run it was opened
// over and the way back.
class AppFeedback final : public FeedbackService
{
public:
    // Dereferencing an AppWide member that is not set throws std::logic_error, so the context
    // needs its appState and navigator before this adapter is made. Only the two references are
    // kept, not the context itself.
    explicit AppFeedback(const AppContext &context) : m_state(*context.appState), m_navigator(*context.navigator) {}
    QCoro::Task<bool> send(Json images, QString message, std::optional<qint64> questionId, QString type,
                           std::optional<QString> contact) override
    {
        return UserProvider::sendFeedBack(std::move(images), std::move(message), questionId, std::move(type),
                                          std::move(contact));
    }
    QCoro::Task<std::optional<QString>> pick() override { return UserProvider::pickerImageFromGallery(); }
    std::optional<qint64> currentQuestion() const override
    {
        // Looked up at each call and not stored, so the answer follows whichever run is in
        // progress at that moment.
        RunInProgress *run = m_state.currentHandler();
        return run ? run->currentQuestionId() : std::nullopt;
    }
    void leave() override { m_navigator.back(); }
    QVariantMap currentArguments() const override { return m_navigator.currentArguments(); }

private:
    const AppState &m_state;
    Navigator &m_navigator;
};

class BankResultService final : public ResultService
{
public:
    explicit BankResultService(std::shared_ptr<const RunContext> runs) : m_runs(std::move(runs)) {}
    QCoro::Task<QList<ChapterData>> loadBreakdown(FinishedRun run) override
    {
        return ResultBreakdown::load(std::move(run));
    }
    QCoro::Task<QuestionHandler *> buildAnalysisRun(FinishedRun run, QList<qint64> questionIds) override
    {
        // The run context is dereferenced without a check, so the constructor must be given a
        // non-null pointer.
        return AnalysisRun::build(std::move(run), std::move(questionIds), *m_runs);
    }

private:
    std::shared_ptr<const RunContext> m_runs;
};

// The exam date of the signed-in user's calendar.
class CalendarExamDate final : public ExamDateSource
{
public:
    std::optional<QDateTime> examDate() const override
    {
        // Having no calendar and having a calendar without an exam date both come out as none.
        const auto &calendar = UserProvider::instance().examCalendar();
        return calendar ? calendar->examDate : std::nullopt;
    }
};

class AppHomeService final : public HomeService
{
public:
    // Needs appState, overlays, navigator and users set in the context, since each dereference
    // throws otherwise. runs is copied as it stands at this moment, so it must be filled in first
    // too; a later change to the context's runs would not reach this service.
    explicit AppHomeService(const AppContext &context)
        : m_state(*context.appState), m_overlays(*context.overlays), m_navigator(*context.navigator),
          m_users(*context.users), m_runs(context.runs)
    {
    }
    QCoro::Task<HomeDashboardReads> read(qint64 categoryId) override { return HomeDashboardLoader::read(categoryId); }
    QCoro::Task<std::unique_ptr<StartableRun>> buildDaily(qint64 categoryId) override
    {
        return HomeRuns::dailySet(categoryId, *m_runs);
    }
    QCoro::Task<std::optional<bool>> dailySettingDialog() override
    {
        return DailySettingDialog::show(m_state, m_overlays);
    }
    QCoro::Task<std::optional<bool>> smartPaperDialog() override { return SmartPaperDialog::show(m_state, m_overlays); }
    void push(const QString &route) override { m_navigator.push(route); }
    // The day comes from UserProvider's now(), not from the context's clock, so replacing the
    // clock alone does not move it.
    QDate today() const override { return m_users.now().date(); }

private:
    const AppState &m_state;
    OverlayManager &m_overlays;
    Navigator &m_navigator;
    UserProvider &m_users;
    std::shared_ptr<const RunContext> m_runs;
};

class ControllerExamSwitcher final : public ExamSwitcher
{
public:
    // The controller is looked up when an exam is chosen, so it need not exist yet when the
    // context is built. The id is narrowed to int and has to fit that type.
    void changeExam(qint64 examId) override { AppController::instance()->requestChangeExam(int(examId)); }
};

class HomeRunsSmartPaper final : public SmartPaperBuilder
{
public:
    explicit HomeRunsSmartPaper(std::shared_ptr<const RunContext> runs) : m_runs(std::move(runs)) {}
    QCoro::Task<std::unique_ptr<StartableRun>> build(SmartPaperOptions options) override
    {
        return HomeRuns::smartPaper(options, *m_runs);
    }

private:
    std::shared_ptr<const RunContext> m_runs;
};

// ---- the context of an engine ----

// Keeps an engine's context for as long as the engine lives (a child of the engine).
class AttachedAppContext final : public QObject
{
public:
    AttachedAppContext(QQmlEngine *engine, std::shared_ptr<const AppContext> context)
        : QObject(engine), context(std::move(context))
    {
        // Must stay the same string that attachedTo() searches for, or an attached context is
        // never found.
        setObjectName(QStringLiteral("appContext"));
    }
    // Not const, so that attach() can swap the context inside an existing holder.
    std::shared_ptr<const AppContext> context;
};

// The holder class declares no Q_OBJECT, so findChild() can only filter by QObject and the name
// alone picks it out: no other direct child of an engine may be called appContext. Searching
// direct children only keeps objects deeper in the tree out of the result.
AttachedAppContext *attachedTo(const QQmlEngine *engine)
{
    return engine ? engine->findChild<AttachedAppContext *>(QStringLiteral("appContext"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

std::shared_ptr<AppContext> AppContext::standard()
{
    auto c = std::make_shared<AppContext>();
    c->appState = &AppState::instance();
    c->navigator = Navigator::instance();
    c->overlays = OverlayManager::instance();
    c->settings = &SettingProvider::instance();
    c->users = &UserProvider::instance();
    c->viewStates = ViewStateStore::instance();
    c->clock = Clock::systemShared();
    // The braces fill AppRunWiring in the order of its members. c->clock has to be set by now, or
    // the run environment would be made with a null clock.
    c->runs = appRunContext({&AppState::instance(), Navigator::instance(), OverlayManager::instance(),
                             &SettingProvider::instance(), c->clock});
    c->urls = UrlLauncher::desktop();
    c->reportOpener = std::make_shared<DialogReportOpener>(*c->overlays);
    c->pauseDialog = std::make_shared<OverlayPauseDialog>(*c->overlays);
    c->favourites = std::make_shared<CollectFavouriteStore>();
    c->discussion = std::make_shared<ServiceDiscussion>();
    c->errorReports = std::make_shared<FeedbackErrorReports>();
    // The adapter takes references out of *c and keeps no shared pointer to it. The context owns
    // the adapter, so holding the context in return would make a cycle that never frees either;
    // the same goes for AppHomeService below.
    c->feedback = std::make_shared<AppFeedback>(*c);
    c->results = std::make_shared<BankResultService>(c->runs);
    c->examDates = std::make_shared<CalendarExamDate>();
    // Captures the run context and not c, which would own itself through its paperRuns. Each call
    // of the lambda returns a copy of the run context.
    c->paperRuns = std::make_shared<BuilderPaperRuns>([runs = c->runs] { return *runs; });
    c->special = std::make_shared<ServiceSpecialSource>();
    c->home = std::make_shared<AppHomeService>(*c);
    c->exams = std::make_shared<ControllerExamSwitcher>();
    c->smartPapers = std::make_shared<HomeRunsSmartPaper>(c->runs);
    return c;
}

void AppContext::attach(QQmlEngine *engine, std::shared_ptr<const AppContext> context)
{
    if (!engine)
        return;
    // An engine that already has a holder gets its context replaced, so repeated calls do not add
    // a second one. Page states that resolved their link earlier go on with the old context, which
    // their shared pointer keeps alive.
    if (AttachedAppContext *old = attachedTo(engine))
        old->context = std::move(context);
    else
        new AttachedAppContext(engine, std::move(context));
}

std::shared_ptr<const AppContext> AppContext::ofEngine(const QObject *object)
{
    // Starts at the object itself. For example, a C++ child with no engine of its own, whose
    // parent was made by QML, is resolved on the second step; a null object skips the loop and
    // gives null.
    for (const QObject *o = object; o; o = o->parent()) {
        if (QQmlEngine *engine = qmlEngine(o)) {
            if (AttachedAppContext *attached = attachedTo(engine))
                return attached->context;
            // The first engine met settles the answer: parents further up are not tried, even if
            // they belong to an engine that has a context.
            return nullptr;
        }
    }
    return nullptr;
}

// name is the text given to the AppWide constructor, so using an unset navigator reports "the
// AppContext has no navigator" followed by the hint.
void appWideMissing(const char *name)
{
    const std::string what = std::string("the AppContext has no ") + name
                             + ": set it where the context is made (AppContext::standard() sets every one)";
    qCritical("%s", what.c_str());
    throw std::logic_error(what);
}

// A context found once is cached and owner is not consulted again, so a later attach() does not
// change it. A failed lookup is not cached, which lets a call made before the engine is known be
// repeated successfully afterwards.
const AppContext *AppContextLink::find(const QObject *owner) const
{
    if (!m_context)
        m_context = AppContext::ofEngine(owner);
    return m_context.get();
}

// When the context is known, ready runs inside this call, so whatever it uses in the owner must
// already be constructed.
void AppContextLink::whenKnown(const QObject *owner, std::function<void(const AppContext &)> ready)
{
    if (const AppContext *known = find(owner))
        ready(*known);
    else
        m_waiting.push_back(std::move(ready));
}

void AppContextLink::begin(const QObject *owner)
{
    // A state with nothing queued returns here and does not throw, even if it has no context.
    if (m_waiting.empty())
        return;
    // Resolved before the queue is emptied, so if get() throws, the callbacks are still waiting.
    const AppContext &context = get(owner);
    // The queue is moved into a local first, so callbacks run once, in the order they were added,
    // and a second begin() finds nothing. If one of them throws, those after it are dropped.
    for (auto waiting = std::exchange(m_waiting, {}); auto &ready : waiting)
        ready(context);
}

const AppContext &AppContextLink::get(const QObject *owner) const
{
    // find() also fills m_context, which is why the dereference at the end is valid. A null owner
    // is allowed and is reported as "a page state".
    if (!find(owner)) {
        // Logged as well: a throw inside a load or a start may end as that page's failure only.
        const std::string what = std::string(owner ? owner->metaObject()->className() : "a page state")
                                 + " has no AppContext: give it one in its constructor, or make it in an engine "
                                   "that AppContext::attach() was given";
        qCritical("%s", what.c_str());
        throw std::logic_error(what);
    }
    // The link's shared pointer keeps the object alive, so the reference should not be held beyond
    // the link.
    return *m_context;
}
