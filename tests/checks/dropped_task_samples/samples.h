// Declarations the two sample files call. Read by tst_dropped_tasks, never compiled.
#pragma once
#include <QCoro/QCoroTask>

class Loader
{
public:
    QCoro::Task<int> fetchAll(int limit,
                              bool fresh);
    QCoro::Task<std::optional<QList<qint64>>> idsFor(qint64 categoryId);
    void reset();
};

class Page
{
public:
    void tap();
    QCoro::Task<void> refresh();
    static QCoro::Task<bool> save(const QString &name);

private:
    Loader *m_loader = nullptr;
};

// A plain member with a coroutine's name: a call of it is no dropped task.
class Other
{
public:
    void refresh();
    void tap();
};

namespace Dialogs {
QCoro::Task<bool> ask(const QString &question);
}

class Home
{
public:
    virtual ~Home() = default;
    virtual QCoro::Task<std::optional<bool>> openDialog(QVariantMap properties, int flags) = 0;
};
