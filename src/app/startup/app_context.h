#pragma once
// What the page states depend on beyond their own page: the clock, the openers of pages and
// dialogs, the stores and services they read, and their timings. Start-up builds one context
// (AppContext::standard()) and attaches it to the engine; a page state QML creates finds it
// through the engine it lives in, a page state made in C++ takes it in its constructor. Tests
// build their own context with fakes in place of the seams they watch.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class AppState;
class Clock;
class DiscussionService;
class ErrorReportService;
class ExamDateSource;
class ExamSwitcher;
class FavouriteStore;
class FeedbackService;
class HomeService;
class Navigator;
class OverlayManager;
class PaperRunSource;
class PauseDialog;
class QQmlEngine;
class ReportOpener;
class SettingProvider;
class ResultService;
struct RunContext;
class SmartPaperBuilder;
class SpecialSource;
class UrlLauncher;
class UserProvider;
class ViewStateStore;

// Pace of the schedules of the pages (1 in the application; tests run them faster).
struct AppTimings
{
    // Multiplies every poll delay of the sign-in code.
    double loginPollScale = 1.0;
    // Multiplies the pause before the question page moves on by itself after an answer.
    double questionAdvanceScale = 1.0;
};

// One of the process's app-wide objects as a context names it: a non-owning pointer, because
// each of these objects is made once by start-up and lives until the process ends (a context
// never decides how long they live, and a test context can point at one a test owns). Using one
// the context was not given is a wiring fault: it throws std::logic_error naming the member
// (there is no fallback to the process's object).
[[noreturn]] void appWideMissing(const char *name);

template <class T>
class AppWide
{
public:
    explicit AppWide(const char *name) : m_name(name) {}
    AppWide &operator=(T *object)
    {
        m_object = object;
        return *this;
    }
    T &operator*() const { return get(); }
    T *operator->() const { return &get(); }
    T &get() const
    {
        if (!m_object)
            appWideMissing(m_name);
        return *m_object;
    }
    bool isSet() const { return m_object != nullptr; }

private:
    const char *m_name;
    T *m_object = nullptr;
};

class AppContext
{
public:
    // The app-wide models and managers the pages read and drive: the signed-in user's exams and
    // categories, the page stack, the dialog layer, the settings, the user's calendar and clock,
    // and the views' remembered expansion.
    AppWide<AppState> appState{"appState"};
    AppWide<Navigator> navigator{"navigator"};
    AppWide<OverlayManager> overlays{"overlays"};
    AppWide<SettingProvider> settings{"settings"};
    AppWide<UserProvider> users{"users"};
    AppWide<ViewStateStore> viewStates{"viewStates"};

    // The local time the pages stamp and compare (the chapter page's latest run).
    std::shared_ptr<const Clock> clock;
    // What the runs the pages start take: handed to every builder, and by it to the run.
    std::shared_ptr<const RunContext> runs;
    // Opens the sign-in page's links (privacy policy, user agreement) in the browser.
    std::shared_ptr<UrlLauncher> urls;
    // The question page: its error report, its exam-paused dialog and its favourites.
    std::shared_ptr<ReportOpener> reportOpener;
    std::shared_ptr<PauseDialog> pauseDialog;
    std::shared_ptr<FavouriteStore> favourites;
    // The analysis panel's statistics and comments.
    std::shared_ptr<DiscussionService> discussion;
    // The error report dialog's send and picture picker.
    std::shared_ptr<ErrorReportService> errorReports;
    // The feedback page's send, picker, current question and way back.
    std::shared_ptr<FeedbackService> feedback;
    // The result page's breakdown and analysis runs.
    std::shared_ptr<ResultService> results;
    // The exam date of the secret-paper page.
    std::shared_ptr<ExamDateSource> examDates;
    // The paper pages' lists and runs: past papers, high-frequency sets and mock papers.
    std::shared_ptr<PaperRunSource> paperRuns;
    // The service requests of the special-practice and top-error pages.
    std::shared_ptr<SpecialSource> special;
    // The home page: its cards, the exam selector and the smart paper dialog.
    std::shared_ptr<HomeService> home;
    std::shared_ptr<ExamSwitcher> exams;
    std::shared_ptr<SmartPaperBuilder> smartPapers;
    AppTimings timings;

    // The application's own implementation of every seam: the system clock, the browser, the
    // overlay dialogs, the stores and the service.
    static std::shared_ptr<AppContext> standard();

    // The context of the pages the engine makes from now on; the engine keeps it alive.
    static void attach(QQmlEngine *engine, std::shared_ptr<const AppContext> context);
    // The context attached to the engine that made object (or the nearest of its parents that an
    // engine made); none when it has no such engine or the engine has no context.
    static std::shared_ptr<const AppContext> ofEngine(const QObject *object);
};

// A page state's hold on its context: the one given to its constructor, else the one of its
// engine looked up on first use. A state with neither is a wiring fault: get() throws
// std::logic_error naming the state's class. A state that closes its own view (a dialog's)
// takes what it needs before the close: the view's engine link goes with it.
class AppContextLink
{
public:
    explicit AppContextLink(std::shared_ptr<const AppContext> given = {}) : m_context(std::move(given)) {}
    const AppContext &get(const QObject *owner) const;
    // The same without the throw: none while the state has neither (a state QML makes finds its
    // engine only once it is made, from classBegin() on).
    const AppContext *find(const QObject *owner) const;

    // For a state that needs its context as it is made (to follow a model's signals, to copy a
    // setting): ready runs at once when the context is known already (given, or the engine of a
    // parent), else when the state's classBegin() calls begin(). Each ready runs once.
    void whenKnown(const QObject *owner, std::function<void(const AppContext &)> ready);
    // From the state's classBegin(): runs what waits for the context (get()'s throw when there
    // is none).
    void begin(const QObject *owner);
    bool resolved() const { return m_context != nullptr; }

private:
    mutable std::shared_ptr<const AppContext> m_context;
    std::vector<std::function<void(const AppContext &)>> m_waiting;
};
