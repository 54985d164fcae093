#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace cuewise::test {

// Runs a task to its end in the event loop and passes its failure on. (QCoro::waitFor never
// returns when the task throws, so a test of a failure would hang instead of failing.)
template<class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error,
                         bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline void spinUntil(const bool &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done) {
        if (timer.elapsed() > 60000)
            throw std::runtime_error("task did not finish");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

template<class T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    settle(std::move(task), &result, &error, &done);
    spinUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void run(QCoro::Task<void> task)
{
    std::exception_ptr error;
    bool done = false;
    settle(std::move(task), &error, &done);
    spinUntil(done);
    if (error)
        std::rethrow_exception(error);
}

} // namespace cuewise::test
