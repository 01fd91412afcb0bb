#pragma once
// Doubles for the catalogue tests: a gate a coroutine waits on until the test opens it, and a
// built run that records what the starter did with it.
#include "catalogue/run_starter.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <memory>

class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen = false;
    QCoro::Task<void> wait()
    {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }
    void open()
    {
        isOpen = true;
        emit opened();
    }
signals:
    void opened();
};

// What happened to a fake run, kept after the run object itself is gone.
struct RunLog
{
    bool discarded = false;
    int enteredAt = -1; // -1: never entered
};

class FakeRun : public StartableRun
{
public:
    FakeRun(QList<std::optional<qint64>> ids, std::shared_ptr<RunLog> log, std::optional<int> sort = 1,
            bool refusesPage = false)
        : m_ids(std::move(ids)), m_log(std::move(log)), m_sort(sort), m_refusesPage(refusesPage) {}
    QList<std::optional<qint64>> questionDataIds() const override { return m_ids; }
    std::optional<int> sortType() const override { return m_sort; }
    void discard() override { m_log->discarded = true; }
    bool enterQuestionPage(int index) override
    {
        if (m_refusesPage)
            return false;
        m_log->enteredAt = index;
        return true;
    }

private:
    QList<std::optional<qint64>> m_ids;
    std::shared_ptr<RunLog> m_log;
    std::optional<int> m_sort;
    bool m_refusesPage = false;
};
