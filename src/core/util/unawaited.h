#pragma once
// Starting a task that nobody awaits. QCoro drops the exception of such a task without a word;
// every start of one goes through here instead, so that a failure is printed to the debug log
// (one line: "Unawaited task failed: <what>: <error>") and the page's failure toast is shown.
#include <QCoro/QCoroTask>
#include <QString>

namespace Unawaited {

// Starts the task (it runs up to its first suspension before this returns). On an exception
// the failure is logged and, when it is not empty, failureToast is shown.
void start(QCoro::Task<void> task, const QString &what, const QString &failureToast = {});

// The same for a task with a result nobody reads.
template<typename T>
void start(QCoro::Task<T> task, const QString &what, const QString &failureToast = {})
{
    start([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), what,
          failureToast);
}

} // namespace Unawaited
