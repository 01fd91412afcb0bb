/*
 * Drives the ticks from a single-shot timer armed anew for each period; the period's start on the
 * monotonic clock and its elapsed part carry the phase between start, pause and fire.
 */
#include "practice/run/run_ticker.h"

#include <algorithm>

RunTicker::RunTicker(qint64 periodMs, QObject *parent) : QObject(parent), m_periodMs(periodMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RunTicker::fire);
}


void RunTicker::setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }

qint64 RunTicker::clockNow() const
{
    return Clock::orSystem(m_clock).monotonicMs();
}

void RunTicker::arm(qint64 delay) { m_timer.start(int(std::max<qint64>(0, delay))); }

void RunTicker::start()
{
    if (m_active || m_cancelled)
        return;
    m_active = true;
    // Back-dated by the kept part: resuming at clock 5000 with 300 ms elapsed gives a start of
    // 4700 and a wait of 700.
    m_periodStart = clockNow() - m_elapsedInPeriod;
    arm(m_periodMs - m_elapsedInPeriod);
    emit activeChanged();
}

void RunTicker::pause()
{
    if (!m_active)
        return;
    // Capped one below the period, so a tick already overdue at the pause still comes, 1 ms after
    // resuming.
    m_elapsedInPeriod = std::clamp<qint64>(clockNow() - m_periodStart, 0, m_periodMs - 1);
    m_timer.stop();
    m_active = false;
    emit activeChanged();
}

void RunTicker::cancel()
{
    m_cancelled = true;
    m_timer.stop();
    m_elapsedInPeriod = 0;
    if (m_active) {
        m_active = false;
        emit activeChanged();
    }
}

qint64 RunTicker::remainingMs() const
{
    if (m_active)
        return std::max<qint64>(0, m_periodMs - (clockNow() - m_periodStart));
    return m_periodMs - m_elapsedInPeriod;
}

void RunTicker::fire()
{
    if (!m_active)
        return;
    // The next period starts where this one was due, so late events do not drift the count.
    m_periodStart += m_periodMs;
    const qint64 now = clockNow();
    if (m_periodStart > now || now - m_periodStart > m_periodMs)
        m_periodStart = now; // the clock jumped: restart the period from now
    m_elapsedInPeriod = 0;
    // With a 1000 ms period due at 5000 but fired at 5030, waits 970. Armed before the signal, so
    // a slot that pauses or cancels stops this wait too.
    arm(m_periodMs - (now - m_periodStart));
    emit tick();
}
