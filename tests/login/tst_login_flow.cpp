// The QR view's state machine: schedule, expiry, refresh, confirmation and new codes,
// with the service answers scripted.
#include "app/login/login_poll_schedule.h"
#include "app/login/qrcode_login_state.h"
#include "core/net/app_config.h"
#include "core/ui/overlay_manager.h"
#include "login_test_support.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

class TstLoginFlow : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedLoginHandler> handler;
    std::unique_ptr<QrcodeLoginState> state;
    QList<int> delays; // the delay of each poll scheduled, in ms at 1/1000 pace
    struct Scheduled { QString token; int count; int delay; };
    QList<Scheduled> scheduled;

    void makeState()
    {
        handler = std::make_shared<ScriptedLoginHandler>();
        state = std::make_unique<QrcodeLoginState>(handler, AppContext::standard());
        state->setDelayScale(0.001);
        delays.clear();
        scheduled.clear();
        connect(state.get(), &QrcodeLoginState::pollCountChanged, this, [this] {
            if (!state->isPollPending())
                return;
            delays << state->pendingPollDelay();
            scheduled.append({handler->loginToken().value_or(QString()), state->pollCount(), state->pendingPollDelay()});
        });
    }

private slots:
    void init()
    {
        OverlayManager::instance()->reset();
        makeState();
    }
    void cleanup()
    {
        state.reset();
        handler.reset();
    }

    void scheduleTable()
    {
        int total = 0, polls = 0;
        for (int count = 1; LoginPollSchedule::delayMs(count); ++count) {
            total += *LoginPollSchedule::delayMs(count);
            ++polls;
        }
        QCOMPARE(polls, 29);
        QCOMPARE(total, 63000);
        QCOMPARE(*LoginPollSchedule::delayMs(1), 3000);
        QCOMPARE(*LoginPollSchedule::delayMs(3), 1000);
        QCOMPARE(*LoginPollSchedule::delayMs(10), 2000);
        QCOMPARE(*LoginPollSchedule::delayMs(29), 3000);
        QVERIFY(!LoginPollSchedule::delayMs(30));
    }

    // A code nobody scans: 29 polls on the schedule, then the expired panel; refresh shows a
    // new code with a new login token and starts the schedule again at 3 s.
    void neverScannedExpiresAndRefreshes()
    {
        state->start();
        QVERIFY(!state->imageSource().isEmpty());
        QVERIFY(state->imageSource().startsWith(QStringLiteral("data:image/png;base64,")));
        QTRY_VERIFY_WITH_TIMEOUT(state->expired(), 5000);
        QCOMPARE(handler->statusRequests, 29);
        QCOMPARE(state->pollCount(), 30);
        QVERIFY(!state->isPollPending());
        QCOMPARE(delays.size(), 29);
        int sum = 0;
        for (int d : delays)
            sum += d;
        QCOMPARE(sum, 63);
        QCOMPARE(delays.first(), 3);
        QVERIFY(handler->tokensPolled.count(QStringLiteral("token-1")) == 29);
        QCOMPARE(handler->confirmRequests, 0);
        QCOMPARE(handler->codeRequests, 1);

        // Expired stays: no further polls happen. The schedule runs at a thousandth of its pace,
        // so 30 ms would hold ten more polls.
        QTest::qWait(30);
        QCOMPARE(handler->statusRequests, 29);

        delays.clear();
        state->refresh();
        QCOMPARE(handler->codeRequests, 2);
        QVERIFY(!state->expired());
        QCOMPARE(state->pollCount(), 1);
        QCOMPARE(delays.first(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(handler->tokensPolled.contains(QStringLiteral("token-2")), 2000);
        QCOMPARE(handler->tokensPolled.at(29), QStringLiteral("token-2"));
    }

    void statusAnswers_data()
    {
        QTest::addColumn<QList<int>>("answers");      // status answers; -100 = none
        QTest::addColumn<bool>("confirmResult");
        QTest::addColumn<int>("confirmsExpected");
        QTest::addColumn<int>("codesExpected");       // codes fetched once things settled
        QTest::addColumn<int>("pollsBeforeSettled");

        QTest::newRow("1 confirms") << QList<int>{1} << true << 1 << 1 << 1;
        QTest::newRow("0, 2 and 7 keep polling, 1 confirms") << QList<int>{0, 2, 7, 1} << true << 1 << 1 << 4;
        QTest::newRow("refused confirmation: new code") << QList<int>{0, 1} << false << 1 << 2 << 2;
        QTest::newRow("none: new code at once") << QList<int>{0, -100} << true << 0 << 2 << 2;
    }
    void statusAnswers()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, confirmResult);
        QFETCH(int, confirmsExpected);
        QFETCH(int, codesExpected);
        QFETCH(int, pollsBeforeSettled);
        for (int a : answers)
            handler->statuses.push_back(a == -100 ? std::nullopt : std::optional<int>(a));
        handler->confirmations.push_back(confirmResult);

        state->start();
        QTRY_COMPARE_WITH_TIMEOUT(handler->codeRequests, codesExpected, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(handler->confirmRequests, confirmsExpected, 2000);
        QCOMPARE(handler->tokensPolled.count(QStringLiteral("token-1")), pollsBeforeSettled);
        if (codesExpected == 1) {
            // Signed in: the timer is cancelled and nothing polls any more (20 ms would hold
            // several polls at this pace).
            QVERIFY(!state->isPollPending());
            QTest::qWait(20);
            QCOMPARE(handler->statusRequests, pollsBeforeSettled);
        } else {
            // A new code: shown with a fresh schedule, polled with its own token.
            QTRY_VERIFY_WITH_TIMEOUT(handler->tokensPolled.contains(QStringLiteral("token-2")), 2000);
            auto first = std::find_if(scheduled.begin(), scheduled.end(),
                                      [](const Scheduled &s) { return s.token == QLatin1String("token-2"); });
            QVERIFY(first != scheduled.end());
            QCOMPARE(first->count, 1);
            QCOMPARE(first->delay, 3);
        }
        QVERIFY(!state->confirming());
    }

    // The first code cannot be fetched: white square, the toast, no polling, and the offer of a
    // new try, which fetches a code and starts polling it.
    void failedFirstFetch_data()
    {
        QTest::addColumn<QString>("answer"); // "<none>" = no answer
        QTest::newRow("no answer") << QStringLiteral("<none>");
        QTest::newRow("not base64") << QStringLiteral("%%%not base64%%%");
        QTest::newRow("base64 of no picture") << QString::fromLatin1(QByteArray("hello world").toBase64());
        QTest::newRow("empty") << QString();
    }
    void failedFirstFetch()
    {
        QFETCH(QString, answer);
        handler->codes.push_back(answer == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(answer));
        QSignalSpy fetched(state.get(), &QrcodeLoginState::codeFetched);
        state->start();
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.at(0).at(0).toBool(), false);
        QVERIFY(state->imageSource().isEmpty());
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("二维码获取失败，请联系客服处理"));
        QVERIFY(!state->isPollPending());
        QVERIFY(state->fetchFailed());
        QVERIFY(!state->expired());
        QCOMPARE(handler->statusRequests, 0);

        state->refresh();
        QCOMPARE(handler->codeRequests, 2);
        QVERIFY(!state->fetchFailed());
        QVERIFY(state->imageSource().startsWith(QStringLiteral("data:image/png;base64,")));
        QVERIFY(state->isPollPending());
        QTRY_VERIFY(handler->statusRequests > 0);
    }

    // A poll answers none and the new code cannot be fetched either: the toast, nothing polls,
    // and a new try is offered.
    void noneThenFailedFetchStops()
    {
        handler->statuses.push_back(std::nullopt);
        handler->codes.push_back(samplePngBase64());
        handler->codes.push_back(std::nullopt);
        state->start();
        QTRY_COMPARE_WITH_TIMEOUT(handler->codeRequests, 2, 2000);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("二维码获取失败，请联系客服处理"));
        QVERIFY(!state->isPollPending());
        QVERIFY(state->fetchFailed());
        QCOMPARE(handler->statusRequests, 1);
    }

    // After expiry a refresh whose fetch fails keeps the expired panel and its button.
    void refreshFailureKeepsExpiredPanel()
    {
        state->start();
        QTRY_VERIFY_WITH_TIMEOUT(state->expired(), 5000);
        handler->codes.push_back(std::nullopt);
        state->refresh();
        QVERIFY(state->expired());
        QVERIFY(!state->isPollPending());
    }

    // A data: prefix and line breaks in the service's Base64 are tolerated.
    void imageDataUrlForms()
    {
        const QString b64 = samplePngBase64();
        QCOMPARE(QrcodeLoginState::imageDataUrl(b64), QStringLiteral("data:image/png;base64,") + b64);
        QCOMPARE(QrcodeLoginState::imageDataUrl(QStringLiteral("data:image/png;base64,") + b64),
                 QStringLiteral("data:image/png;base64,") + b64);
        QString wrapped = b64;
        wrapped.insert(10, QStringLiteral("\r\n"));
        QCOMPARE(QrcodeLoginState::imageDataUrl(wrapped), QStringLiteral("data:image/png;base64,") + b64);
    }

    // The view is removed while a poll is under way: a confirmation still signs in; a code
    // that is no longer usable still makes a new code be fetched, but nothing polls it.
    void pollAnsweredAfterViewRemoved_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("confirms");
        QTest::addColumn<int>("codes");
        QTest::newRow("confirmed") << 1 << 1 << 1;
        QTest::newRow("none") << -100 << 0 << 2;
    }
    void pollAnsweredAfterViewRemoved()
    {
        QFETCH(int, answer);
        QFETCH(int, confirms);
        QFETCH(int, codes);

        // A handler whose status answer arrives later, when the test releases it.
        struct SlowHandler : ScriptedLoginHandler
        {
            std::optional<int> answer;
            bool release = false;
            QCoro::Task<std::optional<int>> verifyLoginStatus() override
            {
                ++statusRequests;
                while (!release)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
                co_return answer;
            }
        };
        auto slow = std::make_shared<SlowHandler>();
        slow->answer = answer == -100 ? std::nullopt : std::optional<int>(answer);
        auto view = std::make_unique<QrcodeLoginState>(slow, AppContext::standard());
        view->setDelayScale(0.001);
        view->start();
        QTRY_COMPARE_WITH_TIMEOUT(slow->statusRequests, 1, 2000);
        view.reset(); // "dispose !!"
        slow->release = true;
        QTRY_COMPARE_WITH_TIMEOUT(slow->confirmRequests, confirms, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(slow->codeRequests, codes, 2000);
        // A disposed view polls no more; 20 ms would hold several polls at this pace.
        QTest::qWait(20);
        QCOMPARE(slow->statusRequests, 1);
    }

    void linksOpenInBrowser()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        auto context = AppContext::standard();
        context->urls = launcher;
        QrcodeLoginState linkState(handler, context);
        linkState.openPrivacyPolicy();
        linkState.openUserAgreement();
        QCOMPARE(launcher->opened.size(), 2);
        QCOMPARE(launcher->opened[0].path(), QStringLiteral("/qmr_privacy/"));
        QCOMPARE(launcher->opened[1].path(), QStringLiteral("/qmr_agreement/"));
        QCOMPARE(launcher->opened[0].scheme(), QStringLiteral("https"));
        QCOMPARE(launcher->opened[0].host(), QUrl(AppConfig::serviceHost()).host());
    }
};

QTEST_MAIN(TstLoginFlow)
#include "tst_login_flow.moc"
