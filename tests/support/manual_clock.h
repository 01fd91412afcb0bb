#pragma once
// Clocks a test sets by hand: the wall time from a function, and a monotonic count from another.
#include "core/util/clock.h"

#include <functional>
#include <memory>

namespace testsupport {

class ManualClock : public Clock
{
public:
    ManualClock(std::function<QDateTime()> wall, std::function<qint64()> monotonic = {})
        : m_wall(std::move(wall)), m_monotonic(std::move(monotonic))
    {
    }
    QDateTime now() const override { return m_wall ? m_wall() : Clock::system().now(); }
    qint64 monotonicMs() const override { return m_monotonic ? m_monotonic() : Clock::system().monotonicMs(); }

private:
    std::function<QDateTime()> m_wall;
    std::function<qint64()> m_monotonic;
};

// A clock whose wall time is what wall answers (its monotonic count is the system's).
inline std::shared_ptr<const Clock> wallClock(std::function<QDateTime()> wall)
{
    return std::make_shared<ManualClock>(std::move(wall));
}
// A clock whose monotonic count is what monotonic answers.
inline std::shared_ptr<const Clock> monotonicClock(std::function<qint64()> monotonic)
{
    return std::make_shared<ManualClock>(std::function<QDateTime()>(), std::move(monotonic));
}

} // namespace testsupport
