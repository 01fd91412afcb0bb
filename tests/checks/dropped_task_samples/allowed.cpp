// Starts that keep their task, and calls that only look like starts. Read by
// tst_dropped_tasks, never compiled; nothing here may be reported.
#include "samples.h"

#define REFRESH_ALL() refresh();

namespace {

QCoro::Task<void> background(int n)
{
    co_await Page::save(QStringLiteral("x"));
}

} // namespace

QCoro::Task<void> Page::refresh()
{
    Unawaited::start(refresh(), QStringLiteral("refresh"));
    Unawaited::start(m_loader->fetchAll(1, true), QStringLiteral("fetch"), QStringLiteral("加载失败"));
    co_await refresh();
    const bool saved = co_await Page::save(QStringLiteral("y"));
    auto later = m_loader->fetchAll(3, false);
    m_task = background(3);
    tasks.append(refresh());
    if (co_await Dialogs::ask(QStringLiteral("?")))
        co_return;
    // refresh();
    /* Page::save(QStringLiteral("z")); */
    const QString text = QStringLiteral("refresh(); Dialogs::ask(x);");
    const char *raw = R"(m_loader->fetchAll(1, true);)";
    m_loader->reset();
    m_timer.start();
    m_shown.insert(1);
    m_items.remove(0);
    ToastManager::show(QStringLiteral("已保存"));
    QFile::remove(path);
    // Left unawaited on purpose: the sample's reason, on the line above the statement.
    background(4);
    co_return co_await background(5);
}

void Other::tap()
{
    // A coroutine of another file's anonymous namespace, of a namespace this is not in, and a
    // local lambda that shadows a coroutine's name.
    onlyHere();
    ask(QStringLiteral("?"));
    auto background = [this](int n) { refresh(); };
    background(1);
    refresh();
    other->refresh();
    QTimer::singleShot(0, this, [this] { refresh(); });
}

QCoro::Task<bool> Page::save(const QString &name)
{
    return Dialogs::ask(name);
}
