#pragma once
// Waits for a task in a nested event loop, as QCoro::waitFor does, but ends at once when the task
// throws (QCoro::waitFor then waits forever: the error is dropped inside its helper coroutine)
// and gives up after a bound, so a load that fails or a dialog nobody answers fails the test
// quickly instead of running the suite into its time limit.
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace testsupport {

namespace detail {

struct AwaitState
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
};

// Holds the state by shared pointer: a task given up on may still resume after the wait returned.
template <typename Value, typename Stored, typename Awaitable>
QCoro::Task<void> awaitInto(Awaitable awaitable, std::shared_ptr<AwaitState> state, std::shared_ptr<std::optional<Stored>> out)
{
    try {
        if constexpr (std::is_void_v<Value>)
            co_await std::move(awaitable);
        else
            out->emplace(co_await std::move(awaitable));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

inline std::string describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "an exception that is no std::exception";
    }
}

} // namespace detail

// The task's value; throws (std::runtime_error, naming the task's error) when the task threw or
// was still pending after timeoutMs. QtTest reports a thrown test function as a failure.
template <typename Task>
auto awaitTask(Task &&task, int timeoutMs = 10000)
{
    using Value = decltype(QCoro::waitFor(std::forward<Task>(task))); // the type only
    using Stored = std::conditional_t<std::is_void_v<Value>, int, Value>;
    auto state = std::make_shared<detail::AwaitState>();
    auto out = std::make_shared<std::optional<Stored>>();
    detail::awaitInto<Value, Stored, std::decay_t<Task>>(std::forward<Task>(task), state, out);
    if (!state->done) {
        QTimer::singleShot(timeoutMs, &state->loop, [s = state.get()] { s->loop.quit(); });
        state->loop.exec();
    }
    if (state->error) {
        const std::string what = detail::describe(state->error);
        qWarning("awaited task failed: %s", what.c_str());
        throw std::runtime_error("awaited task failed: " + what);
    }
    if (!state->done) {
        qWarning("awaited task still pending after %d ms", timeoutMs);
        throw std::runtime_error("awaited task still pending after " + std::to_string(timeoutMs) + " ms");
    }
    if constexpr (!std::is_void_v<Value>)
        return std::move(**out);
}

// A named task is taken over, as QCoro::waitFor takes it: it cannot be awaited again.
template <typename T>
T awaitTask(QCoro::Task<T> &task, int timeoutMs = 10000)
{
    return awaitTask(std::move(task), timeoutMs);
}

} // namespace testsupport
