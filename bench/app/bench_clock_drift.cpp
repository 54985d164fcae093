// Drift of the countdown clock against the monotonic clock over a long run with a short period,
// beside a plain periodic QTimer as the baseline, both measured in this run.
//   bench_clock_drift [ticks] [period_ms]
#include "app/timer/ve_timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace cuewise;

namespace {
struct Result
{
    double driftMs;   // elapsed minus ticks × period, at the last tick
    double worstLate; // largest lateness of a single tick against its ideal time
};

Result runVeTimer(int ticks, std::chrono::milliseconds period)
{
    QElapsedTimer wall;
    Result r{0, 0};
    VeTimer clock;
    clock.period = period;
    clock.currentTime = ticks;
    int seen = 0;
    clock.callback = [&](VeTicker &) {
        ++seen;
        const double late = double(wall.nsecsElapsed()) / 1e6 - double(seen * period.count());
        r.worstLate = std::max(r.worstLate, late);
        if (seen == ticks) {
            r.driftMs = late;
            clock.stop();
            QCoreApplication::exit(0);
        }
    };
    wall.start();
    clock.run();
    QCoreApplication::exec();
    return r;
}

Result runPlainTimer(int ticks, std::chrono::milliseconds period)
{
    QElapsedTimer wall;
    Result r{0, 0};
    QTimer timer;
    timer.setInterval(period);
    timer.setTimerType(Qt::PreciseTimer);
    int seen = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++seen;
        const double late = double(wall.nsecsElapsed()) / 1e6 - double(seen * period.count());
        r.worstLate = std::max(r.worstLate, late);
        if (seen == ticks) {
            r.driftMs = late;
            timer.stop();
            QCoreApplication::exit(0);
        }
    });
    wall.start();
    timer.start();
    QCoreApplication::exec();
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    const auto period = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 5);
    std::printf("clock drift over %d ticks of %lld ms (%.1f s)\n", ticks,
                static_cast<long long>(period.count()), ticks * period.count() / 1000.0);
    const Result ours = runVeTimer(ticks, period);
    const Result plain = runPlainTimer(ticks, period);
    std::printf("  VeTimer      drift %8.2f ms   worst single tick late %7.2f ms\n", ours.driftMs,
                ours.worstLate);
    std::printf("  plain QTimer drift %8.2f ms   worst single tick late %7.2f ms\n", plain.driftMs,
                plain.worstLate);
    if (plain.driftMs > 0)
        std::printf("  drift ratio VeTimer / plain QTimer: %.3f\n", ours.driftMs / plain.driftMs);
    return 0;
}
