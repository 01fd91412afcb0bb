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

void RunEnvironment::setClock(std::shared_ptr<const Clock> clock) { m_clock = std::move(clock); }

void RunEnvironment::setUuidSource(std::function<QString()> source) { m_uuid = std::move(source); }
