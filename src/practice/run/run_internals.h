#pragma once
// Helpers the run's source files share; not for use outside src/practice/run.
#include "core/json.h"
#include "core/util/unawaited.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace RunInternals {

// Starts a task nobody awaits; its failure is printed.
inline void startDetached(QCoro::Task<void> task, const char *what)
{
    Unawaited::start(std::move(task), QString::fromUtf8(what));
}

inline Json optText(const std::optional<QString> &v) { return v ? Json(json::s(*v)) : Json(nullptr); }
template <typename T>
Json optNum(const std::optional<T> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

// Counts a suspended step of the run; the run is released only when none is left. The run
// may be gone by the time the step ends (deleted while its dialog was open): then nothing is
// touched.
struct BusyGuard
{
    QPointer<QObject> owner;
    int *count;
    std::function<void()> onIdle;
    BusyGuard(QObject *o, int &c, std::function<void()> idle) : owner(o), count(&c), onIdle(std::move(idle)) { ++c; }
    ~BusyGuard()
    {
        if (!owner)
            return;
        if (--*count == 0 && onIdle)
            onIdle();
    }
};

} // namespace RunInternals
