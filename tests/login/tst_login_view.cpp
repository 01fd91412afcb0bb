// The sign-in page as drawn: layout in design units under the window scale, the QR picture
// from the local service, the expired panel and its refresh, the links.
#include "app/login/qrcode_login_state.h"
#include "app/login/url_launcher.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "devservice_process.h"
#include "login_test_support.h"
#include "view_harness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Loads the sign-in page into a window harness and compares what is drawn with what the local
// service was asked for. Each test builds its own ViewHarness, changes the harness context before
// loading where it needs to, then finds items by name and waits on their state instead of
// sleeping. One service process serves the whole class and is reset before each test row, so the
// request counts asserted below start from zero.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

class TstLoginView : public QObject
{
    Q_OBJECT
    DevServiceProcess service;
    QTemporaryDir home;

    // Reads the page's state object through the widget's "loginState" property, so tests can wait
    // on the state itself and not only on what is drawn. Gives null when the loaded page has no
    // item of that name.
    static QrcodeLoginState *loginState(const ViewHarness &h)
    {
        auto *widget = h.find<QQuickItem>(QStringLiteral("qrcodeLoginWidget"));
        return widget ? widget->property("loginState").value<QrcodeLoginState *>() : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        AppPaths::setRoot(home.path());
        QVERIFY(service.start());
        // Has to follow start(), since the address comes from the running service, and has to
        // precede the first page load, which already fetches a code.
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        // Retries of a failed call wait 1 ms, so the rows that break the code request reach their
        // final failure quickly.
        WebApi::timing().retryDelayMs = 1;
        // The session's messages are toasts; nobody is signed in.
        struct ToastingSession : WebApiSession
        {
            void toast(const QString &m) override { ToastManager::show(m); }
        };
        WebApi::setDefaultSession(std::make_shared<ToastingSession>());
    }
    // Qt Test runs this before each data row, not just once per test function, so a rule scripted
    // by one row does not carry over to the next.
    void init()
    {
        service.reset();
    }

    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1024x768") << 1024 << 768;
        QTest::newRow("1600x1000") << 1600 << 1000;
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/LoginPage.qml"), width, height));
        // The design is 1200 units wide and only the width sets the scale. At 1024 the factor is
        // about 0.853, so the 314-unit square is drawn 268 pixels wide; at 1600 it is 1.333 and
        // gives 419.
        const double s = width / 1200.0;
        auto *image = h.find<QQuickItem>(QStringLiteral("qrImage"));
        QVERIFY(image);
        // The Base64 PNG from the service is shown (Image.Ready).
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 5000);
        QVERIFY(image->property("sourceSize").toSize().width() > 100);

        const QRectF square = h.windowRect(h.find<QQuickItem>(QStringLiteral("qrSquare")));
        QCOMPARE(qRound(square.width()), qRound(314 * s));
        QCOMPARE(qRound(square.height()), qRound(314 * s));
        auto *page = h.page;
        QQuickItem *card = nullptr;
        // The card is recognised by its own width of 460 design units. An item's width() is not
        // affected by the window scale, so the same number matches at both sizes, while
        // windowRect() below gives scaled window pixels.
        for (QQuickItem *child : page->childItems())
            if (qFuzzyCompare(child->width(), 460.0))
                card = child;
        QVERIFY(card);
        const QRectF c = h.windowRect(card);
        QCOMPARE(qRound(c.height()), qRound(540 * s));
        QCOMPARE(qRound(width - c.right()), qRound(76 * s));
        // The card is centred vertically whatever the window height; the tolerance leaves room for
        // edges that fall on fractions of a pixel.
        QVERIFY(qAbs((c.top() + c.bottom()) / 2 - height / 2.0) < 1.5);
        QVERIFY(square.left() > c.left() && square.right() < c.right());
        QVERIFY(!h.find<QQuickItem>(QStringLiteral("expiredPanel"))->isVisible());
        h.screenshot(QStringLiteral("login_waiting_%1x%2").arg(width).arg(height));
    }

    void expiredPanelAndRefresh_data() { layout_data(); }
    void expiredPanelAndRefresh()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        ViewHarness h;
        // Set before the load because the page starts its polling schedule by itself; at a
        // thousandth of the normal pace the whole schedule fits into the wait below.
        h.context->timings.loginPollScale = 0.001;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/LoginPage.qml"), width, height));
        auto *panel = h.find<QQuickItem>(QStringLiteral("expiredPanel"));
        // A picture proves that at least one code request was answered, so the request list read
        // next is not empty and back() is valid.
        QTRY_VERIFY_WITH_TIMEOUT(!loginState(h)->imageSource().isEmpty(), 5000);
        // The polls of the code shown; a poll of an earlier page's code may still come in.
        const Json token = service.requestsTo(QStringLiteral("qmr_login_qrcode")).back()["query"]["loginToken"];
        const auto polls = [&] {
            int n = 0;
            for (const Json &r : service.requestsTo(QStringLiteral("qmr_login_qrcode_status")))
                n += r["query"]["loginToken"] == token ? 1 : 0;
            return n;
        };
        // A code is polled 29 times, then shown as expired: stop at the 30th poll or the panel.
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() || polls() > 29, 10000);
        // Taken once, so both checks and their messages speak of the same count even if another
        // poll arrives in between.
        const int polled = polls();
        QVERIFY2(panel->isVisible(), qPrintable(QStringLiteral("the code was polled %1 times and not shown as expired; "
                                                               "29 polls are made")
                                                    .arg(polled)));
        QVERIFY2(polled == 29,
                 qPrintable(QStringLiteral("the code showed as expired after %1 polls; 29 are made").arg(polled)));
        h.screenshot(QStringLiteral("login_expired_%1x%2").arg(width).arg(height));

        auto *button = h.find<QQuickItem>(QStringLiteral("refreshButton"));
        const QRectF b = h.windowRect(button);
        QCOMPARE(qRound(b.width()), qRound(140 * width / 1200.0));
        // The click goes to the button's centre in window pixels, so the scaled layout is tested
        // along with the handler. The page load made the first code request; the second can only
        // come from this refresh.
        QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, b.center().toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(service.requestsTo(QStringLiteral("qmr_login_qrcode")).size(), size_t(2), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
    }

    // The code cannot be fetched (an unreadable reply, a dropped connection): the toast, and
    // "点击刷新" over the empty square; a tap fetches a code and shows it.
    void failedFetchOffersRefresh_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("html page") << QStringLiteral("html");
        QTest::newRow("not json") << QStringLiteral("notjson");
        QTest::newRow("dropped connection") << QStringLiteral("drop");
    }
    void failedFetchOffersRefresh()
    {
        QFETCH(QString, kind);
        Json rule{{"path", "qmr_login_qrcode"}};
        if (kind == QLatin1String("drop"))
            rule["drop"] = true;
        else
            rule["malformed"] = kind.toStdString();
        service.script(rule);
        // The overlay manager is shared by the whole process and the rows expect the same toast
        // text, so a toast left from an earlier row would satisfy the check without this reset.
        OverlayManager::instance()->reset();
        ViewHarness h;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/LoginPage.qml"), 1024, 768));
        auto *panel = h.find<QQuickItem>(QStringLiteral("expiredPanel"));
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 10000);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("二维码获取失败，请联系客服处理"));
        QCOMPARE(h.find<QQuickItem>(QStringLiteral("panelText"))->property("text").toString(), QStringLiteral("二维码获取失败"));
        QVERIFY(loginState(h)->imageSource().isEmpty());

        service.reset(); // the service answers again
        SCENE_TAP(h.window.get(), h.find<QQuickItem>(QStringLiteral("refreshButton")), QStringLiteral("点击刷新"));
        auto *image = h.find<QQuickItem>(QStringLiteral("qrImage"));
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 5000);
        QVERIFY(!panel->isVisible());
        // The reset above also emptied the request log, so the failed fetches are not counted and
        // the single request is the one caused by the tap.
        QCOMPARE(service.requestsTo(QStringLiteral("qmr_login_qrcode")).size(), size_t(1));
        // Ends the test while the next poll is still waiting on its timer, so no request is under
        // way when the page is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(loginState(h)->isPollPending(), 5000);
    }

    void linksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::newRow("privacy") << QStringLiteral("privacyLink") << QStringLiteral("/qmr_privacy/");
        QTest::newRow("agreement") << QStringLiteral("agreementLink") << QStringLiteral("/qmr_agreement/");
    }
    void linksOpenTheirPages()
    {
        QFETCH(QString, link);
        QFETCH(QString, path);
        auto launcher = std::make_shared<RecordingLauncher>();
        ViewHarness h;
        // The recorder replaces the launcher before the page is loaded, so a click on a link is
        // noted here and opens no browser.
        h.context->urls = launcher;
        QVERIFY(h.load(QStringLiteral("qrc:/Quorvel/pages/LoginPage.qml"), 1024, 768));
        QTest::mouseClick(h.window.get(), Qt::LeftButton, {},
                          h.windowRect(h.find<QQuickItem>(link)).center().toPoint());
        QCOMPARE(launcher->opened.size(), 1);
        QCOMPARE(launcher->opened[0].path(), path);
        QCOMPARE(launcher->opened[0].host(), QUrl(service.baseUrl()).host());
    }
};

QTEST_MAIN(TstLoginView)
#include "tst_login_view.moc"
