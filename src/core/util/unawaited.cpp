/*
 * Wraps a task in a coroutine that awaits it and turns its exception into a log line and, if
 * given, a toast.
 */
#include "core/util/unawaited.h"

#include "core/ui/toast_manager.h"

#include <QDebug>
#include <exception>

namespace Unawaited {

namespace {

void report(const QString &what, const QString &error, const QString &failureToast)
{
    qDebug().noquote() << QStringLiteral("Unawaited task failed: %1: %2").arg(what, error);
    if (!failureToast.isEmpty())
        ToastManager::show(failureToast);
}

// Takes its arguments by value: once it suspends, the caller's references may be gone, while the
// task and both texts are still needed.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what, QString failureToast)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        report(what, QString::fromUtf8(e.what()), failureToast);
    } catch (...) {
        report(what, QStringLiteral("unknown error"), failureToast);
    }
}

} // namespace

void start(QCoro::Task<void> task, const QString &what, const QString &failureToast)
{
    // Left unawaited on purpose: guarded catches every failure of the task itself.
    guarded(std::move(task), what, failureToast);
}

} // namespace Unawaited
