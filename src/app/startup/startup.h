#pragma once
// Start-up of the application, in its fixed order:
//   1 scaling binding (the canvas of Main.qml), 2 SQLite self check, 3-4 the window (shown and
//   focused once ready, not awaited), 5 controllers (ExamController, AppController,
//   TabBarController), 6 AppController::initAppInfo (not awaited), 7 the client address
//   (not awaited), 8 the record outbox (awaited), 9 error hooks, 10 the root route "/".
#include "app/controllers/account_services.h"
#include "app/startup/app_context.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QQmlApplicationEngine;
class RunEnvironment;
class QQuickWindow;

namespace Startup {

// The exit code of a start that gave up waiting for its --wait-for texts (--wait-limit).
inline constexpr int kWaitLimitExitCode = 3;

struct Options
{
    QString screenshotPath;     // --screenshot PATH: grab the window once shown
    int quitAfterMs = -1;       // --quit-after MS: quit that long after the first frame of the root view
    bool reportStartup = false; // --startup-report: print the time to the first frame and the memory
    // --wait-for TEXT (repeatable): the screenshot and --quit-after count from the first moment
    // the window shows every TEXT instead of from the first frame.
    QStringList waitForTexts;
    // --wait-limit MS: when the window has not shown every --wait-for text MS after the first
    // frame, the screenshot and the texts are written anyway and the process ends with
    // kWaitLimitExitCode; -1: wait as long as it takes.
    int waitLimitMs = -1;
    // --texts PATH: with the screenshot (or at the quit), every text the window shows, one a line.
    QString textsPath;
    // The pace of the pages' schedules (tests and the tour run them faster).
    AppTimings timings;
    // The wall clock of the pages, runs and records; the system's when null (the tour fixes it).
    std::shared_ptr<const Clock> clock;
    // Sets up the runs' environment (seed, run ids, ticker period) before anything starts; the
    // tour fixes them.
    std::function<void(RunEnvironment &)> setUpRuns;
};

// What the command line asks for: a start with options, the usage (--help) or nothing but an
// error (an unknown option, a missing or bad value) with the usage.
struct CommandLine
{
    enum class Action { Start, Help, Error };
    Action action = Action::Start;
    Options options;
    QString error; // Action::Error: what is wrong
};
// args as main() receives them (program name first), before any application object exists; Qt's
// own options (-platform NAME, -display D, ...) are taken and left to QGuiApplication.
CommandLine parseArguments(const QStringList &args);
// The usage text of --help.
QString usage();
// What main() does with a command line that is not a start: the usage on stdout (code 0) or the
// error and the usage on stderr (code 2).
int answerWithoutStarting(const CommandLine &line);

// Application name, version, the "PuHuiTi" font family (mapped to an installed CJK font), and
// Qt's own texts in Chinese.
void prepareApplication();
// The Chinese locale (dates and names of days and months) and Qt's own Chinese translations, so
// that the standard controls and dialogs (the picture picker's buttons, filter and dates) speak
// Chinese. False, with a warning, when the translations are not installed; the texts stay as Qt
// has them then.
bool installQtTranslations();
// Step 2: false when the SQLite library does not work.
bool checkSqlite();
// Step 5: the three controllers; the account's (AppController and its ExamController) with the
// collaborators of account.
void installControllers(AccountWiring account);
// Steps 6 to 10, after the window is loaded. Completes once the root route is shown.
QCoro::Task<void> run(QQmlApplicationEngine *engine, Options options);
// The composition root: the page context of the application (the standard seams with the
// timings of options).
std::shared_ptr<AppContext> makeContext(const Options &options);
// The whole start-up: steps 1 to 5, then run(); the pages of engine get makeContext(options).
// Returns false when it cannot start (the process should end with code 1).
bool start(QQmlApplicationEngine &engine, const Options &options);

// The step names in the order they ran ("sqlite", "window", "controllers", "appInfo",
// "address", "outbox", "errorHooks", "root"), for tests and the start-up report.
QStringList &trace();
// The window of the root view once loaded.
QQuickWindow *window();

} // namespace Startup
