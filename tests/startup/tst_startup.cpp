// The application's start-up, offscreen: step order, the sign-in page as first route, a stalled
// service that does not hold start-up, the window's size rules, the scale, a first frame that
// is not blank; the frame over the navigator; and the guard of the home route.
#include "app/frame/page_frame_state.h"
#include "app/nav/basic_middleware.h"
#include "app/startup/startup.h"
#include "core/nav/navigator.h"
#include "core/net/analysis_provider.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "devservice_process.h"
#include "scene_items.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QLocale>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

// Items of the window's tree by objectName (visual children, which Loader items are).
using SceneItems::findItem;

class TstStartup : public QObject
{
    Q_OBJECT
    DevServiceProcess m_dev;
    QTemporaryDir m_home;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    qint64 m_startMs = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dev.start());
        qputenv("QUORVEL_SERVICE_URL", m_dev.baseUrl().toUtf8());
        qputenv("QUORVEL_PARTNER_URL", (m_dev.baseUrl() + "/partner/").toUtf8());
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        Startup::prepareApplication();
    }

    // After start-up Qt's own controls speak Chinese: the standard buttons, the picture
    // picker's labels, the names of days and months.
    void qtTextsInChinese_data()
    {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("standard button") << QByteArray("QPlatformTheme") << QByteArray("Open") << QStringLiteral("打开");
        QTest::newRow("cancel") << QByteArray("QPlatformTheme") << QByteArray("Cancel") << QStringLiteral("取消");
        QTest::newRow("picker filter") << QByteArray("FileDialog") << QByteArray("Filter") << QStringLiteral("筛选");
        QTest::newRow("picker file name") << QByteArray("FileDialog") << QByteArray("File name") << QStringLiteral("文件名");
    }
    void qtTextsInChinese()
    {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, shown);
        QVERIFY(Startup::installQtTranslations());
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), shown);
        QCOMPARE(QLocale().dayName(1), QStringLiteral("星期一"));
    }

    void guard_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("redirect");
        QTest::newRow("signed out, home") << false << "/" << "/login_page";
        QTest::newRow("signed out, sign-in page") << false << "/login_page" << "";
        QTest::newRow("signed in, home") << true << "/" << "";
    }
    void guard()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, route);
        QFETCH(QString, redirect);
        BasicMiddleware m([signedIn] { return signedIn; });
        QCOMPARE(m.redirect(route).value_or(QString()), redirect);
    }

    // A service that stalls on the address lookup holds nothing up: the root route is shown while
    // the address is still "0.0.0.0", and the address is taken when the answer comes.
    void startsInOrderDespiteStalledService()
    {
        m_dev.script({{"path", "qmr_client_ip_b64"}, {"delayMs", 1500}});
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(Startup::start(*m_engine, Startup::Options()));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance()->currentRoute(), QStringLiteral("/login_page"), 1000);
        QCOMPARE(AnalysisProvider::instance().ip(), QStringLiteral("0.0.0.0"));
        QCOMPARE(Startup::trace(), (QStringList{"sqlite", "window", "controllers", "appInfo", "address", "outbox",
                                                "errorHooks", "root"}));
        QCOMPARE(Navigator::instance()->depth(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(AnalysisProvider::instance().ip(), QStringLiteral("127_0_0_1"), 5000);
    }

    void windowRules()
    {
        QQuickWindow *w = Startup::window();
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(w->title(), QStringLiteral("Quorvel"));
        QCOMPARE(w->size(), QSize(1024, 768));
        QCOMPARE(w->minimumSize(), QSize(1024, 768));
        QCOMPARE(w->color().alpha(), 0);
        auto *canvas = findItem(w->contentItem(), QStringLiteral("canvas"));
        QVERIFY(canvas);
        QCOMPARE(canvas->width(), 1200.0);
        QVERIFY(qAbs(canvas->scale() - 1024.0 / 1200.0) < 1e-6);
    }

    // The first frame of the sign-in route: drawn, and not one flat colour.
    void firstFrameNotBlank()
    {
        QQuickWindow *w = Startup::window();
        QVERIFY(w);
        auto *page = findItem(w->contentItem(), QStringLiteral("page:/login_page"));
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QImage img = w->grabWindow();
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), QSize(1024, 768) * w->devicePixelRatio());
        QSet<QRgb> colours;
        int opaque = 0;
        for (int y = 0; y < img.height(); y += 8)
            for (int x = 0; x < img.width(); x += 8) {
                QRgb p = img.pixel(x, y);
                colours.insert(p);
                opaque += qAlpha(p) == 255;
            }
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        QVERIFY(opaque > (img.width() / 8) * (img.height() / 8) * 9 / 10);
        if (!qEnvironmentVariableIsEmpty("QUORVEL_SHOT"))
            img.save(qEnvironmentVariable("QUORVEL_SHOT"));
    }

    void wideWindowDrawsAtScaleOne()
    {
        QQuickWindow *w = Startup::window();
        w->resize(1200, 900);
        auto *canvas = findItem(w->contentItem(), QStringLiteral("canvas"));
        QTRY_VERIFY(qAbs(canvas->scale() - 1.0) < 1e-6);
        QCOMPARE(canvas->height(), 900.0);
    }

    void everyRouteOpensSignedOut()
    {
        Navigator *n = Navigator::instance();
        QQuickWindow *w = Startup::window();
        for (const RouteEntry &e : Navigator::routes()) {
            if (e.name == QLatin1String("/") || e.name == QLatin1String("/login_page"))
                continue;
            QVERIFY(n->push(e.name));
            QCOMPARE(n->currentRoute(), e.name);
            auto *page = findItem(w->contentItem(), QStringLiteral("page:") + e.name);
            QVERIFY2(page, qPrintable(e.name));
            QTRY_VERIFY(page->isVisible());
            QVERIFY(n->back());
        }
        QCOMPARE(n->currentRoute(), QStringLiteral("/login_page"));
    }

    // The window's frame is wired to the navigator: a pushed page shows the back button, the
    // frame's back returns, and each change of route is announced to the bindings.
    void theFrameFollowsTheNavigator()
    {
        PageFrameState *frame = PageFrameState::instance();
        Navigator *n = Navigator::instance();
        QSignalSpy changes(frame, &PageFrameState::routeChanged);
        QCOMPARE(frame->currentRoute(), QStringLiteral("/login_page"));
        QVERIFY(!frame->showBackButton());
        QVERIFY(n->push(QStringLiteral("/feed_back_page")));
        QCOMPARE(frame->currentRoute(), QStringLiteral("/feed_back_page"));
        QVERIFY(frame->showBackButton());
        frame->back();
        QCOMPARE(n->currentRoute(), QStringLiteral("/login_page"));
        QVERIFY(!frame->showBackButton());
        QCOMPARE(changes.count(), 2);
    }

    void cleanupTestCase() { m_engine.reset(); }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
