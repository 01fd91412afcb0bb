#include "core/util/clock.h"

#include <QElapsedTimer>

namespace {

class SystemClock final : public Clock
{
public:
    SystemClock() { m_started.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return m_started.elapsed(); }

private:
    QElapsedTimer m_started;
};

} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}

std::shared_ptr<const Clock> Clock::systemShared()
{
    // Not owned: the system clock lives as long as the process.
    return std::shared_ptr<const Clock>(&system(), [](const Clock *) {});
}
