#pragma once
// The one clock of the application: the local wall time that records, runs and pages stamp and
// compare, and a monotonic count for spans and timers. Start-up hands the system clock to
// everything that reads the time; tests hand over a clock they set by hand.
#include <QDateTime>
#include <QtGlobal>
#include <memory>

class Clock
{
public:
    virtual ~Clock() = default;
    // Local wall time now.
    virtual QDateTime now() const = 0;
    // Milliseconds from a fixed point, never going back.
    virtual qint64 monotonicMs() const = 0;

    // Milliseconds since the epoch of now().
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // The system's clock; also what a user given no clock reads.
    static const Clock &system();
    // The system's clock as the shared handle the users of a clock keep.
    static std::shared_ptr<const Clock> systemShared();
    // clock, or the system's when it is null.
    static const Clock &orSystem(const std::shared_ptr<const Clock> &clock) { return clock ? *clock : system(); }
};
