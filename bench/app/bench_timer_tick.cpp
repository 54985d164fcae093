// Cost of one clock tick on the timer screen: CPU time and heap allocations per tick, for the
// view-model alone and with the screen drawing it, beside an empty event-loop turn as baseline.
//   bench_timer_tick [ticks]
#include "app/config/app_config_service.h"
#include "app/startup/navigation_service.h"
#include "app/ui/event_timer.h"
#include "base/service_registry.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QApplication>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {
std::atomic<long long> allocations{0};
}

void *operator new(std::size_t size)
{
    ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

using namespace cuewise;

namespace {

struct Figures
{
    double cpuMicros;
    double allocations;
};

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Runs `ticks` ticks as the clock delivers them: decrement, the tick handler, then the turn of
// the event loop in which the screen draws.
Figures measure(EventTimerViewMdl &vm, int ticks, bool tick)
{
    VeTicker ticker(&vm.clock, std::chrono::milliseconds(1000));
    vm.clock.currentTime = ticks / 2; // half green and yellow, half overrun in red
    vm.clock.reminderTime = ticks / 4;
    const long long a0 = allocations;
    const double t0 = cpuNow();
    for (int i = 0; i < ticks; ++i) {
        if (tick) {
            vm.clock.currentTime -= 1;
            vm.callback(ticker);
        }
        QCoreApplication::processEvents();
    }
    return {(cpuNow() - t0) / ticks, double(allocations - a0) / ticks};
}

void print(const char *what, Figures f)
{
    std::printf("  %-34s %9.2f us CPU   %7.1f allocations per tick\n", what, f.cpuMicros,
                f.allocations);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 5000;

    QTemporaryDir dir;
    locator().registerSingleton<NavigationService>(std::make_shared<NavigationService>());
    auto config = std::make_shared<AppConfigService>();
    config->write("alwaysOnTop", true);
    locator().registerSingleton<AppConfigService>(config);
    locator().registerSingleton<VeStatusBarHelper>(std::make_shared<VeStatusBarHelper>());
    locator().registerFactory<EventTimerViewMdl>(
        [] { return std::make_shared<EventTimerViewMdl>(); });

    std::printf("timer tick over %d ticks\n", ticks);
    {
        EventTimerViewMdl vm;
        print("empty event-loop turn (baseline)", measure(vm, ticks, false));
        print("view-model alone", measure(vm, ticks, true));
    }
    EventTimer screen;
    screen.resize(500, 300);
    screen.show();
    QCoreApplication::processEvents();
    measure(screen.model(), 200, true); // warm-up: fonts and glyph caches
    print("view-model with the timer screen", measure(screen.model(), ticks, true));
    screen.model().changPresetsOpen();
    print("same, preset panel open", measure(screen.model(), ticks, true));
    return 0;
}
