// Tasks started without anyone awaiting them: a failure is logged and shown, never lost.
#include "core/ui/overlay_manager.h"
#include "core/util/unawaited.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

namespace {

QCoro::Task<void> failing(bool suspendFirst)
{
    if (suspendFirst) {
        QTimer t;
        t.setSingleShot(true);
        t.start(0);
        co_await t;
    }
    throw std::runtime_error("snapshot unreadable");
}

QCoro::Task<int> failingWithResult()
{
    co_await failing(true);
    co_return 1;
}

} // namespace

class TstUnawaited : public QObject
{
    Q_OBJECT
private slots:
    void failureIsLoggedAndShown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("throws before it suspends") << 0;
        QTest::newRow("throws after a suspension") << 1;
        QTest::newRow("a task with a result") << 2;
    }
    void failureIsLoggedAndShown()
    {
        QFETCH(int, kind);
        auto *overlay = OverlayManager::instance();
        const int serial = overlay->toastSerial();
        QTest::ignoreMessage(QtDebugMsg, "Unawaited task failed: continue card: snapshot unreadable");
        const QString toast = QStringLiteral("试题载入失败，请联系客服");
        if (kind == 2)
            Unawaited::start(failingWithResult(), QStringLiteral("continue card"), toast);
        else
            Unawaited::start(failing(kind == 1), QStringLiteral("continue card"), toast);
        // The task ends on the next pass of the event loop: a failure not shown by then is lost,
        // and the test says so at once instead of running into the suite's time limit.
        QTRY_COMPARE_WITH_TIMEOUT(overlay->toastSerial(), serial + 1, 1000);
        QCOMPARE(overlay->toastText(), toast);
    }

    void failureWithoutToastIsLogged()
    {
        auto *overlay = OverlayManager::instance();
        const int serial = overlay->toastSerial();
        QTest::ignoreMessage(QtDebugMsg, "Unawaited task failed: sign-out: snapshot unreadable");
        bool done = false;
        Unawaited::start([](bool &done) -> QCoro::Task<void> {
            QTimer t;
            t.setSingleShot(true);
            t.start(0);
            co_await t;
            done = true;
            throw std::runtime_error("snapshot unreadable");
        }(done), QStringLiteral("sign-out"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 1000);
        QCOMPARE(overlay->toastSerial(), serial);
    }
};

QTEST_GUILESS_MAIN(TstUnawaited)
#include "tst_unawaited.moc"
