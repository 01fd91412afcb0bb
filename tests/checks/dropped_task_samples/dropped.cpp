// Every statement marked at its first line throws a task away. Read by tst_dropped_tasks,
// never compiled.
#include "samples.h"

namespace {

QCoro::Task<void> background(int n);
QCoro::Task<void> onlyHere();

} // namespace

namespace Dialogs {
void nag()
{
    ask(QStringLiteral("还在吗？")); // dropped
}
} // namespace Dialogs

void Page::tap()
{
    refresh(); // dropped
    Page::save(QStringLiteral("a;b")); // dropped
    Dialogs::ask(QStringLiteral("继续？")); // dropped
    m_loader->fetchAll(1, true); // dropped
    context.get(this).home->openDialog({}, 1); // dropped
    m_loader->idsFor( // dropped
        categoryId());
    if (m_loader)
        m_loader->fetchAll(2, false); // dropped
    else if (ready()) background(1); // dropped
    else
        background(2); // dropped
    (void)refresh(); // dropped
    for (int i = 0; i < 3; ++i) background(i); // dropped
    switch (kind) {
    case Kind::One: refresh(); // dropped
        break;
    default:
        background(0); // dropped
    }
    QObject::connect(button, &Button::clicked, this, [this] {
        refresh(); // dropped
    });
    QTimer::singleShot(0, this, [this] { Page::save({}); }); // dropped
    onlyHere(); // dropped
}

class Inline
{
    void go() { work(); } // dropped
    QCoro::Task<void> work();
};
