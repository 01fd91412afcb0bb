#pragma once
// The run's ticker: a periodic one-second timer that can be paused. A pause keeps the part of
// the current second already elapsed, so after start() the next tick comes when the rest of
// that second has passed, and then every second. The period (the run environment's
// tickerPeriodMs for a run's ticker) and the monotonic clock are injectable so that tests run
// the real schedule fast or step it by hand.
#include "core/util/clock.h"

#include <QObject>
#include <QTimer>
#include <functional>

class RunTicker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
public:
    explicit RunTicker(qint64 periodMs = 1000, QObject *parent = nullptr);

    // Starts or resumes; no effect while running or after cancel().
    Q_INVOKABLE void start();
    // Stops, keeping the elapsed part of the current period.
    Q_INVOKABLE void pause();
    // Stops for good: start() does nothing any more.
    void cancel();

    bool isActive() const { return m_active; }
    // Milliseconds until the next tick (while paused: what is left of the interrupted period).
    qint64 remainingMs() const;

    // ---- tuning (tests, before start) ----
    void setPeriodMs(qint64 ms) { m_periodMs = ms; }
    void setClock(std::shared_ptr<const Clock> clock); // its monotonic count; null: the system's

signals:
    void tick();
    void activeChanged();

private:
    void fire();
    qint64 clockNow() const;
    void arm(qint64 delay);

    QTimer m_timer;
    std::shared_ptr<const Clock> m_clock;
    qint64 m_periodMs;
    qint64 m_elapsedInPeriod = 0; // kept across a pause
    qint64 m_periodStart = 0;     // clock at the (virtual) start of the current period
    bool m_active = false;
    bool m_cancelled = false;
};
