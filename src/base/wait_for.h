#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace cuewise {

// Runs a task to its end in a nested event loop and returns its result. Unlike QCoro::waitFor
// (0.8), a task that fails rethrows here instead of leaving the loop running for ever. For tests
// and command-line tools; the application itself never blocks on a task.
namespace detail {
template<class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error,
                         bool &done, QEventLoop &loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr &error, bool &done,
                                QEventLoop &loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

template<class T>
T waitForTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::settle(std::move(task), error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = detail::settle(std::move(task), result, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace cuewise
