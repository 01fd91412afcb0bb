#pragma once
// The progress wiring of a test: fakes for the bank, the category and the service, and a scope
// that installs a changed context and puts the one before it back.
#include "core/sqlite.h"
#include "progress/wiring/progress_context.h"

#include <functional>
#include <memory>

namespace testsupport {

// A bank source that answers what the function gives.
class FunctionBankSource : public BankSource
{
public:
    explicit FunctionBankSource(std::function<QCoro::Task<BankHandle>()> acquire) : m_acquire(std::move(acquire)) {}
    QCoro::Task<BankHandle> acquire() override { return m_acquire(); }

private:
    std::function<QCoro::Task<BankHandle>()> m_acquire;
};

inline std::shared_ptr<BankSource> bankFrom(std::function<QCoro::Task<BankHandle>()> acquire)
{
    return std::make_shared<FunctionBankSource>(std::move(acquire));
}

// The test's own open bank, lent to every read.
inline std::shared_ptr<BankSource> borrowedBank(SqliteDatabase &db)
{
    SqliteDatabase *raw = &db;
    return bankFrom([raw]() -> QCoro::Task<BankHandle> { co_return BankHandle::borrowing(*raw); });
}

// No bank open.
inline std::shared_ptr<BankSource> noBank()
{
    return bankFrom([]() -> QCoro::Task<BankHandle> { co_return BankHandle(); });
}

// The category the function gives (read at every call).
class FunctionCategorySource : public CategorySource
{
public:
    explicit FunctionCategorySource(std::function<std::optional<qint64>()> category) : m_category(std::move(category)) {}
    std::optional<qint64> currentCategoryId() const override { return m_category(); }

private:
    std::function<std::optional<qint64>()> m_category;
};

inline std::shared_ptr<const CategorySource> categoryFrom(std::function<std::optional<qint64>()> category)
{
    return std::make_shared<FunctionCategorySource>(std::move(category));
}

inline std::shared_ptr<const CategorySource> fixedCategory(std::optional<qint64> id)
{
    return categoryFrom([id] { return id; });
}

// Installs a changed copy of the progress context for the rest of the test program.
inline void changeProgressContext(const std::function<void(ProgressContext &)> &edit)
{
    ProgressContext context = ProgressContext::current();
    edit(context);
    ProgressContext::install(std::move(context));
}

// Installs a changed copy of the progress context with the given clock (null: the system's).
inline void useProgressClock(std::shared_ptr<const Clock> clock)
{
    changeProgressContext([&](ProgressContext &c) { c.clock = std::move(clock); });
}

// Installs changes to the progress context for as long as it lives, then the context it found:
//   ProgressWiring wiring;
//   wiring.change([&](ProgressContext &c) { c.bank = borrowedBank(db); });
class ProgressWiring
{
public:
    ProgressWiring() : m_saved(ProgressContext::current()) {}
    explicit ProgressWiring(const std::function<void(ProgressContext &)> &edit) : ProgressWiring() { change(edit); }
    ~ProgressWiring() { ProgressContext::install(m_saved); }
    ProgressWiring(const ProgressWiring &) = delete;
    ProgressWiring &operator=(const ProgressWiring &) = delete;

    void change(const std::function<void(ProgressContext &)> &edit) { changeProgressContext(edit); }

private:
    ProgressContext m_saved;
};

} // namespace testsupport
