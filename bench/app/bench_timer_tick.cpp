// Cost of one clock tick on the timer screen: CPU time and heap allocations per tick, for the
// view-model alone and with the screen drawing it, beside an empty event-loop turn as baseline.
// With the screen, the figures are split into the application's part (the view-model's tick and
// the screen's refresh) and the event-loop turn in which Qt paints; allocations into the
// application's own and Qt's scheduling and painting (see allocation_counter.h).
//   bench_timer_tick [ticks] [--sites]   (--sites: where the application's own allocations are)
#include "app/config/app_config_service.h"
#include "app/shell/navigation_service.h"
#include "app/ui/event_timer.h"
#include "base/service_registry.h"
#include "support/allocation_counter.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace cuewise;
using test::AllocationCounter;

namespace {

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

struct Figures
{
    double appMicros = 0;   // the tick handler and the screen's refresh
    double paintMicros = 0; // the event-loop turn after it, where Qt paints
    double own = 0;         // allocations per tick, the application's own
    double qt = 0;          // allocations per tick, Qt's scheduling and painting
};

// Runs `ticks` ticks as the clock delivers them: decrement and the tick handler, the screen's
// refresh, then the turn of the event loop in which the screen is painted. Timed and counted in
// separate passes: counting walks the stack at every allocation.
Figures measure(EventTimerViewMdl &vm, EventTimer *screen, int ticks, bool tick, bool sites = false)
{
    VeTicker ticker(&vm.clock, std::chrono::milliseconds(1000));
    Figures f;
    const auto pass = [&](int n, bool count) {
        vm.clock.currentTime = n / 2; // half green and yellow, half overrun in red
        vm.clock.reminderTime = n / 4;
        if (count)
            AllocationCounter::start(sites);
        for (int i = 0; i < n; ++i) {
            const double t0 = count ? 0 : cpuNow();
            if (tick) {
                vm.clock.currentTime -= 1;
                vm.callback(ticker);
            }
            if (screen)
                screen->flushRefresh();
            const double t1 = count ? 0 : cpuNow();
            QCoreApplication::processEvents();
            if (!count) {
                f.appMicros += (t1 - t0) / n;
                f.paintMicros += (cpuNow() - t1) / n;
            }
        }
        if (count) {
            const auto c = AllocationCounter::stop();
            f.own = double(c.own) / n;
            f.qt = double(c.qt) / n;
        }
    };
    pass(ticks, false);
    pass(std::min(ticks, 400), true);
    return f;
}

void print(const char *what, Figures f)
{
    std::printf("  %-34s %8.2f + %7.2f us CPU   %6.2f own + %6.2f Qt allocations\n", what,
                f.appMicros, f.paintMicros, f.own, f.qt);
}

void printSites()
{
    for (const auto &[site, n] : AllocationCounter::ownSites())
        std::printf("    %6lld  %s\n", n, site.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int ticks = 5000;
    bool sites = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sites") == 0)
            sites = true;
        else
            ticks = std::max(1, std::atoi(argv[i]));
    }
    if (!AllocationCounter::available())
        std::printf("(allocations not counted in this build)\n");

    QTemporaryDir dir;
    locator().registerSingleton<NavigationService>(std::make_shared<NavigationService>());
    auto config = std::make_shared<AppConfigService>();
    config->write("alwaysOnTop", true);
    locator().registerSingleton<AppConfigService>(config);
    locator().registerSingleton<VeStatusBarHelper>(std::make_shared<VeStatusBarHelper>());
    locator().registerFactory<EventTimerViewMdl>(
        [] { return std::make_shared<EventTimerViewMdl>(TimerServices::registered()); });

    std::printf("timer tick over %d ticks, per tick: application + event-loop turn\n", ticks);
    {
        EventTimerViewMdl vm;
        print("empty event-loop turn (baseline)", measure(vm, nullptr, ticks, false));
        print("view-model alone", measure(vm, nullptr, ticks, true));
    }
    EventTimer screen;
    screen.resize(500, 300);
    screen.show();
    QCoreApplication::processEvents();
    measure(screen.model(), &screen, 200, true); // warm-up: fonts and glyph caches
    print("view-model with the timer screen", measure(screen.model(), &screen, ticks, true, sites));
    if (sites)
        printSites();
    screen.model().changPresetsOpen();
    print("same, preset panel open", measure(screen.model(), &screen, ticks, true, sites));
    if (sites)
        printSites();
    return 0;
}
