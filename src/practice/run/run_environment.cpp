#include "practice/run/run_environment.h"

#include <QUuid>

RunEnvironment::RunEnvironment(std::shared_ptr<const Clock> clock) : m_clock(std::move(clock))
{
    m_random.seed(std::random_device{}());
}

QDateTime RunEnvironment::now() const { return Clock::orSystem(m_clock).now(); }

QString RunEnvironment::todayText() const { return today().toString(QStringLiteral("yyyy-MM-dd")); }

QString RunEnvironment::newUuid()
{
    if (m_uuid)
        return m_uuid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A shuffle of a long list makes hundreds of thousands of draws: the generator and the
// distribution are made inline here, which takes half the time of a call per draw.
#if defined(__GNUC__)
__attribute__((flatten))
#endif
void RunEnvironment::shuffleDraws(quint32 n, quint32 *out)
{
    for (quint32 i = n - 1; i > 0 && i < n; --i)
        out[i] = quint32(randomInt(0, i));
}

void RunEnvironment::setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }

void RunEnvironment::setUuidSource(std::function<QString()> source) { m_uuid = std::move(source); }
