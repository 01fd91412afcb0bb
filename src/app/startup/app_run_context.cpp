/*
 * Builds the context that practice runs work through, by wrapping the navigator, dialog layer,
 * settings, user state and record store in adapters. appRunContext() turns the plain pointers of
 * its wiring into references held by those adapters, so the objects behind them must outlive the
 * context. The adapters keep no values of their own: they ask the underlying object at each call,
 * so a run sees the state of that moment.
 */
#include "app/startup/app_run_context.h"

#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_environment.h"
#include "progress/stores/record_sink.h"

namespace {

class AppRunPort final : public RunPort
{
public:
    AppRunPort(AppState &state, Navigator &navigator, OverlayManager &overlays)
        : m_state(state), m_navigator(navigator), m_overlays(overlays)
    {
    }

    void showQuestionPage(QuestionHandler &run, int initIndex) override
    {
        // The run travels as a QObject pointer inside a QVariant, which carries no ownership:
        // whoever owns the run must keep it alive while the page uses it. The receiving page has
        // to read the same argument names.
        m_navigator.push(QuestionHandler::questionRoute,
                         {{QStringLiteral("initIndex"), initIndex},
                          {QStringLiteral("handler"), QVariant::fromValue<QObject *>(&run)}});
    }
    void showResultPage(QuestionHandler &run) override
    {
        // Uses replace() where the question page uses push(), so the result takes the place of the
        // current page instead of going on top of it.
        m_navigator.replace(QuestionHandler::resultRoute,
                            {{QStringLiteral("handler"), QVariant::fromValue<QObject *>(&run)}});
    }
    void leave(const std::optional<QString> &route) override
    {
        if (route)
            m_navigator.replace(*route);
        else
            m_navigator.back();
    }
    // The shared tag is what ties this check, askHandIn() and closeHandIn() to the same dialog.
    bool isHandInOpen() const override { return m_overlays.isOpen(QuestionHandler::submitDialogTag); }
    QCoro::Task<bool> askHandIn(HandInTexts t) override
    {
        DialogOptions options;
        options.keepSingle = true;
        // With mask clicks and the back action both turned off, the dialog is left to be ended by
        // its own buttons or by closeHandIn().
        options.clickMaskDismiss = false;
        options.backDismiss = false;
        const QVariantMap props{{QStringLiteral("title"), t.title},
                                {QStringLiteral("firstLine"), t.firstLine},
                                {QStringLiteral("secondLine"), t.secondLine},
                                {QStringLiteral("submitText"), t.submitText},
                                {QStringLiteral("continueText"), t.continueText}};
        // Made first, then awaited: GCC 12 destroys the temporaries of an awaited call's
        // arguments twice.
        auto dialog = m_overlays.showDialog(QuestionHandler::submitDialogTag, QuestionHandler::submitDialogComponent(),
                                            props, options);
        co_return co_await std::move(dialog);
    }
    void closeHandIn() override { m_overlays.closeDialog(QuestionHandler::submitDialogTag, false); }
    // The dialog's result is dropped; what follows the confirmation has to be in onConfirm. No
    // cancel text is set, unlike in a dialog that offers a choice.
    QCoro::Task<void> noticeTimeUp(std::function<void()> onConfirm) override
    {
        ConfirmDialogArgs args;
        args.title = QStringLiteral("确认交卷");
        args.message = QStringLiteral("考试视时间用尽\n系统默认为您提交试卷");
        args.messageAlignment = Qt::AlignHCenter;
        args.confirm = QStringLiteral("确定");
        args.onConfirm = std::move(onConfirm);
        auto dialog = BasicDialog::showConfirmDialog(std::move(args));
        co_await std::move(dialog);
    }
    void toast(const QString &text) override { ToastManager::show(text); }
    void setRunInProgress(QuestionHandler *run) override { m_state.setCurrentHandler(run); }
    // The user state holds the general RunInProgress type. The cast gives null when there is no
    // run and also when the run is not a QuestionHandler, so callers cannot tell these two apart.
    QuestionHandler *runInProgress() const override { return qobject_cast<QuestionHandler *>(m_state.currentHandler()); }

private:
    AppState &m_state;
    Navigator &m_navigator;
    OverlayManager &m_overlays;
};

// Settings are returned by value: a result already fetched does not follow later changes, while a
// new call reads the provider again.
class ProviderRunSettings final : public RunSettings
{
public:
    explicit ProviderRunSettings(SettingProvider &settings) : m_settings(settings) {}
    AppSetting answering() const override { return m_settings.appSetting(); }
    DailySetting daily() const override { return m_settings.dailySetting(); }
    ChapterSetting chapter(qint64 categoryId) const override { return m_settings.getChapterSetting(categoryId); }

private:
    SettingProvider &m_settings;
};

class UserRunCatalogue final : public RunCatalogue
{
public:
    explicit UserRunCatalogue(const AppState &state) : m_state(state) {}
    std::optional<CategoryListData> category(qint64 categoryId) const override
    {
        return m_state.getCategoryById(categoryId);
    }
    QString examTitle() const override
    {
        const auto &exam = m_state.currExam();
        // Without a current exam the title is an empty string, so callers need no separate check.
        return exam ? exam->title : QString();
    }

private:
    const AppState &m_state;
};

// The stores' sink (the outbox, or a test's double behind the snapshot), looked up per record.
class StoresRecordSink final : public RecordSink
{
public:
    bool addRecord(Json properties, const QString &type) override
    {
        // Forwards to whichever sink is current when the record arrives, so replacing that sink
        // takes effect without rebuilding the context. This object must not itself be installed as
        // the current sink, or the call would recurse without end.
        return RecordSink::current().addRecord(std::move(properties), type);
    }
    QCoro::Task<void> flush() override { return RecordSink::current().flush(); }
};

} // namespace

// The wiring's pointers default to null but are dereferenced here unchecked, so appState,
// navigator, overlays and settings must all be set.
std::shared_ptr<RunContext> appRunContext(const AppRunWiring &w)
{
    auto c = std::make_shared<RunContext>();
    c->environment = std::make_shared<RunEnvironment>(w.clock);
    c->records = std::make_shared<StoresRecordSink>();
    c->settings = std::make_shared<ProviderRunSettings>(*w.settings);
    // A function and not a reference, so the shared preferences are not touched until a run asks
    // for them.
    c->prefs = []() -> Preferences & { return Preferences::shared(); };
    c->port = std::make_shared<AppRunPort>(*w.appState, *w.navigator, *w.overlays);
    c->catalogue = std::make_shared<UserRunCatalogue>(*w.appState);
    return c;
}
