#include "app/startup/startup.h"

#include "app/controllers/app_controller.h"
#include "app/controllers/tabbar_controller.h"
#include "app/frame/page_frame_state.h"
#include "app/kit/kit_theme.h"
#include "app/nav/basic_middleware.h"
#include "app/question/question_html.h"
#include "bank/file/question_database_provider.h"
#include "core/nav/navigator.h"
#include "core/net/analysis_provider.h"
#include "core/account/user_provider.h"
#include "core/sqlite.h"
#include "core/util/clock.h"
#include "practice/run/run_environment.h"
#include "practice/run/run_context.h"
#include "progress/sync/local_record_manager.h"
#include "progress/wiring/progress_context.h"
#include "core/util/unawaited.h"
#include "core/nav/route_names.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QElapsedTimer &startClock()
{
    static QElapsedTimer t;
    if (!t.isValid())
        t.start();
    return t;
}

QPointer<QQuickWindow> s_window;

// Resident memory of this process in MB (Linux), 0 when unknown.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void showAndFocus(QQuickWindow *w)
{
    if (QScreen *screen = w->screen()) {
        const QRect area = screen->availableGeometry();
        w->setPosition(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    w->requestActivate();
}

// The texts of the visible Text items under item, in tree order.
void collectShownTexts(const QQuickItem *item, QStringList &out)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            out << text;
    }
    for (const QQuickItem *child : item->childItems())
        collectShownTexts(child, out);
}

QStringList shownTexts(const QQuickWindow *w)
{
    QStringList texts;
    collectShownTexts(w->contentItem(), texts);
    return texts;
}

// Whether the window shows every one of wanted (each within some text).
bool showsAll(const QQuickWindow *w, const QStringList &wanted)
{
    const QStringList texts = shownTexts(w);
    return std::all_of(wanted.cbegin(), wanted.cend(), [&texts](const QString &t) {
        return std::any_of(texts.cbegin(), texts.cend(), [&t](const QString &shown) { return shown.contains(t); });
    });
}

// The screenshot and the texts of what w shows now, where the options ask for them.
void writeWhatIsShown(QQuickWindow *w, const Startup::Options &o)
{
    if (!o.screenshotPath.isEmpty()) {
        QImage img = w->grabWindow();
        if (img.isNull() || !img.save(o.screenshotPath))
            qWarning().noquote() << "screenshot could not be written:" << o.screenshotPath;
        else
            std::printf("screenshot written to %s\n", qPrintable(o.screenshotPath));
        std::fflush(stdout);
    }
    if (!o.textsPath.isEmpty()) {
        QFile f(o.textsPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write((shownTexts(w).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
            qWarning().noquote() << "texts could not be written:" << o.textsPath;
    }
}

// --quit-after (0 without it) from now: the screenshot, the texts and the quit.
void finishAfterWait(QQuickWindow *w, const Startup::Options &o)
{
    QTimer::singleShot(std::max(0, o.quitAfterMs), w, [w, o] {
        writeWhatIsShown(w, o);
        if (o.quitAfterMs >= 0)
            QCoreApplication::quit();
    });
}

// --wait-limit: the window has not shown every --wait-for text in time. What it shows goes to
// the screenshot and the texts as usual, the missing texts to stderr, and the process ends
// with code 3, so that a script waiting for a page never takes another page for it.
void giveUpWaiting(QQuickWindow *w, const Startup::Options &o)
{
    const QStringList texts = shownTexts(w);
    QStringList missing;
    for (const QString &t : o.waitForTexts)
        if (std::none_of(texts.cbegin(), texts.cend(), [&t](const QString &shown) { return shown.contains(t); }))
            missing << t;
    writeWhatIsShown(w, o);
    std::fprintf(stderr, "quorvel: after %d ms the window still does not show: %s\n", o.waitLimitMs,
                 qPrintable(missing.join(QStringLiteral(", "))));
    std::fflush(stderr);
    QCoreApplication::exit(Startup::kWaitLimitExitCode);
}

void scheduleAfterFirstFrame(QQuickWindow *w, const Startup::Options &o)
{
    if (o.screenshotPath.isEmpty() && o.quitAfterMs < 0 && !o.reportStartup && o.textsPath.isEmpty())
        return;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(w, &QQuickWindow::frameSwapped, w, [w, o, once] {
        QObject::disconnect(*once);
        if (o.reportStartup) {
            std::printf("startup: first frame after %lld ms, resident memory %.1f MB\n",
                        static_cast<long long>(startClock().elapsed()), residentMb());
            std::fflush(stdout);
        }
        if (o.waitForTexts.isEmpty()) {
            finishAfterWait(w, o);
            return;
        }
        // Looked for a few times a second: the pages load in the background.
        auto *poll = new QTimer(w);
        poll->setInterval(100);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, w, [w, o, poll, waited] {
            const bool shown = showsAll(w, o.waitForTexts);
            if (!shown && (o.waitLimitMs < 0 || waited.elapsed() < o.waitLimitMs))
                return;
            poll->deleteLater();
            poll->stop();
            if (shown)
                finishAfterWait(w, o);
            else
                giveUpWaiting(w, o);
        });
        poll->start();
    });
    w->update();
}

} // namespace

namespace Startup {

QStringList &trace()
{
    static QStringList t;
    return t;
}

QQuickWindow *window() { return s_window; }

namespace {

// QGuiApplication's own options, which it takes from the command line itself.
const char *const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                       "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
                                       "geometry", "name"};
const char *const kQtFlags[] = {"reverse", "nograb", "dograb"};

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: quorvel [options]\n"
        "Starts the question-bank application.\n"
        "\n"
        "Options:\n"
        "  -h, --help             print this text and exit\n"
        "  --screenshot PATH      save a picture of the window (after --quit-after, or at the first frame)\n"
        "  --quit-after MS        quit MS milliseconds after the first frame of the root view\n"
        "  --startup-report       print the time to the first frame and the resident memory then\n"
        "  --wait-for TEXT        count the screenshot and --quit-after from the first moment the window\n"
        "                         shows TEXT instead of from the first frame (repeatable: every TEXT)\n"
        "  --wait-limit MS        with --wait-for: when the window does not show every TEXT within MS\n"
        "                         milliseconds of the first frame, write the screenshot and texts of\n"
        "                         what it shows, name the missing TEXTs and exit with code 3\n"
        "  --texts PATH           with the screenshot (or at the quit), write every text the window\n"
        "                         shows, one a line\n"
        "\n"
        "Qt's own options (-platform NAME, -display D, ...) are passed on to Qt.\n"
        "QUORVEL_SERVICE_URL, QUORVEL_PARTNER_URL and QUORVEL_HOME in the environment choose the\n"
        "service and the data folder.\n");
}

CommandLine parseArguments(const QStringList &args)
{
    QCommandLineParser parser;
    // "-platform offscreen" as Qt writes its own options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QString(), QStringLiteral("MS"));
    const QCommandLineOption report(QStringLiteral("startup-report"));
    const QCommandLineOption waitFor(QStringLiteral("wait-for"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption waitLimit(QStringLiteral("wait-limit"), QString(), QStringLiteral("MS"));
    const QCommandLineOption texts(QStringLiteral("texts"), QString(), QStringLiteral("PATH"));
    parser.addOptions({help, screenshot, quitAfter, report, waitFor, waitLimit, texts});
    for (const char *name : kQtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
    for (const char *name : kQtFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    CommandLine line;
    const auto fail = [&line](const QString &error) {
        line.action = CommandLine::Action::Error;
        line.error = error;
        return line;
    };
    if (!parser.parse(args))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    Options &o = line.options;
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        o.quitAfterMs = parser.value(quitAfter).toInt(&ok);
        if (!ok || o.quitAfterMs < 0)
            return fail(QStringLiteral("--quit-after needs a number of milliseconds, not '%1'.").arg(parser.value(quitAfter)));
    }
    if (parser.isSet(waitLimit)) {
        bool ok = false;
        o.waitLimitMs = parser.value(waitLimit).toInt(&ok);
        if (!ok || o.waitLimitMs < 0)
            return fail(QStringLiteral("--wait-limit needs a number of milliseconds, not '%1'.").arg(parser.value(waitLimit)));
    }
    o.screenshotPath = parser.value(screenshot);
    o.reportStartup = parser.isSet(report);
    o.waitForTexts = parser.values(waitFor);
    if (o.waitLimitMs >= 0 && o.waitForTexts.isEmpty())
        return fail(QStringLiteral("--wait-limit needs --wait-for TEXT."));
    o.textsPath = parser.value(texts);
    return line;
}

int answerWithoutStarting(const CommandLine &line)
{
    if (line.action == CommandLine::Action::Help) {
        std::fputs(qPrintable(usage()), stdout);
        return 0;
    }
    std::fprintf(stderr, "quorvel: %s\n\n%s", qPrintable(line.error), qPrintable(usage()));
    return 2;
}

void prepareApplication()
{
    startClock();
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    BasicThemeQml::installApplicationFont();
    installQtTranslations();
}

namespace {
// The texts of Qt's own controls that its Chinese translations leave untranslated: the labels
// of the picture picker's file name and filter.
class QtTextsTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *source, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "FileDialog") != 0)
            return {};
        if (qstrcmp(source, "File name") == 0)
            return QStringLiteral("文件名");
        if (qstrcmp(source, "Filter") == 0)
            return QStringLiteral("筛选");
        return {};
    }
    bool isEmpty() const override { return false; }
};
} // namespace

bool installQtTranslations()
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    // One of each for the application object (which owns them).
    static QPointer<QTranslator> installed;
    static QPointer<QTranslator> gaps;
    if (!gaps) {
        gaps = new QtTextsTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(gaps);
    }
    if (installed)
        return true;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        qWarning().noquote() << "Qt's Chinese translations are not in" << folder << "(package qt6-translations-l10n)";
        return false;
    }
    installed = translator.release();
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(installed);
    return true;
}

bool checkSqlite()
{
    try {
        return SqliteDatabase::selfCheck();
    } catch (const std::exception &e) {
        qDebug().noquote() << "SQLite self check failed: " << e.what();
        return false;
    }
}

// The one clock, handed to everything that stamps records, runs and pages or measures a span;
// the progress stores and the sync also get the question bank and the service client on the
// account's session.
void installClock(const AppContext &context, std::shared_ptr<WebApiSession> session)
{
    const std::shared_ptr<const Clock> &clock = context.clock;
    context.runs->environment->setClock(clock);
    UserProvider::instance().setClock(clock);
    ProgressContext progress = ProgressContext::current();
    progress.clock = clock;
    progress.bank = std::make_shared<ProviderBankSource>();
    progress.transport = std::make_shared<WebApiSnapshotTransport>(std::move(session));
    ProgressContext::install(std::move(progress));
}

void installControllers(AccountWiring account)
{
    // The application controller makes its exam controller on the same service client.
    AppController::install(std::move(account));
    TabBarController::instance();
}

QCoro::Task<void> run(QQmlApplicationEngine *engine, Options options)
{
    // 6: not awaited.
    trace() << QStringLiteral("appInfo");
    Unawaited::start(AppController::instance()->initAppInfo(), QStringLiteral("Application info"));

    // 7: the client address, not awaited: only a comment's post reads it, with what is known
    // then ("0.0.0.0" until the service answers), and an unreachable or silent service must not
    // keep the first frame waiting.
    trace() << QStringLiteral("address");
    Unawaited::start(AnalysisProvider::instance().initInstance(), QStringLiteral("Client address lookup"));

    // 8: the record outbox.
    trace() << QStringLiteral("outbox");
    try {
        co_await LocalRecordManager::instance().initInstance();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Record outbox start failed: " << e.what();
    }

    // 9: framework errors are printed.
    trace() << QStringLiteral("errorHooks");
    QObject::connect(engine, &QQmlApplicationEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &w : warnings)
            qDebug().noquote() << w.toString();
    });

    // 10: the root view at "/" (the guard sends a signed-out start to the sign-in page).
    trace() << QStringLiteral("root");
    BasicMiddleware::install();
    Navigator::instance()->removeAllAndShow(RouteNames::home);
    if (QQuickWindow *w = window())
        scheduleAfterFirstFrame(w, options);
}

std::shared_ptr<AppContext> makeContext(const Options &options)
{
    std::shared_ptr<AppContext> context = AppContext::standard();
    context->timings = options.timings;
    if (options.clock)
        context->clock = options.clock;
    if (options.setUpRuns)
        options.setUpRuns(*context->runs->environment);
    return context;
}

bool start(QQmlApplicationEngine &engine, const Options &options)
{
    trace().clear();
    const std::shared_ptr<AppContext> context = makeContext(options);
    AccountWiring account = AccountWiring::standard();
    installClock(*context, account.session);
    AppContext::attach(&engine, context);
    // 1: the scaling binding is the canvas of Main.qml (width / 1200).
    // 2
    trace() << QStringLiteral("sqlite");
    if (!checkSqlite()) {
        qCritical("SQLite does not work; the application cannot start.");
        return false;
    }
    // A bank download the last run was stopped in the middle of takes room for nothing.
    QuestionDatabaseProvider::removeStaleDownloads();
    // 3-4: the window; shown and focused once it is ready, without waiting for it.
    trace() << QStringLiteral("window");
    BasicMiddleware::installPageResolver();
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Pictures of question HTML (and every other network load of the views): https only.
    QuestionHtml::installNetworkGuard(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/Quorvel/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    s_window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (s_window)
        QTimer::singleShot(0, s_window, [w = s_window] {
            if (w)
                showAndFocus(w);
        });
    // 5
    trace() << QStringLiteral("controllers");
    installControllers(std::move(account));
    PageFrameState::instance(); // the frame, over the navigator and the account (FrameWiring)
    // 6-10
    Unawaited::start(run(&engine, options), QStringLiteral("Start-up"));
    return true;
}

} // namespace Startup
