#pragma once

// For the start-up figures: prints the monotonic clock (ns) once the first paint of any widget
// has been handled and flushed to the screen, then ends the program. The bench takes the same
// clock just before starting the process.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

class FirstPaint : public QObject
{
public:
    static void install() { qApp->installEventFilter(new FirstPaint(qApp)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!seen_ && event->type() == QEvent::Paint) {
            seen_ = true;
            // After this turn: the window's backing store has been flushed by then.
            QTimer::singleShot(0, qApp, [] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("painted %lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;
    bool seen_ = false;
};
