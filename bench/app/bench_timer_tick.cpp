// Cost of one clock tick on the timer screen: CPU time and heap allocations per tick, for the
// view-model alone and with the screen drawing it, beside an empty event-loop turn as baseline.
// With the screen, the figures are split into the application's part (the view-model's tick and
// the screen's refresh) and the event-loop turn in which Qt paints; allocations into the
// application's own and Qt's scheduling and painting (see allocation_counter.h), and the ticks
// that change the colour or the sign apart from the ordinary ones.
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
#include <utility>
#include <vector>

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
    double ownOrdinary = 0; // the application's own per tick, leaving out the changing ticks
    int ordinary = 0;       // ticks that changed neither the colour nor the sign
    // Ticks at which the application allocated: the time shown then, and how many.
    std::vector<std::pair<int, long long>> allocating;
};

// A tick that turns the background (the reminder, zero) or adds the minus sign: the screen's
// palette and the digits' layout change then, and only then.
bool changingTick(const VeTimer &clock)
{
    return clock.currentTime == clock.reminderTime || clock.currentTime == 0 ||
           clock.currentTime == -1;
}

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
        long long own = 0, qt = 0, ownOrdinary = 0;
        for (int i = 0; i < n; ++i) {
            // Counted tick by tick, so the changing ticks are told apart; sites summed over all.
            if (count)
                AllocationCounter::start(sites, i == 0);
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
                continue;
            }
            const auto c = AllocationCounter::stop();
            own += c.own;
            qt += c.qt;
            if (c.own > 0)
                f.allocating.emplace_back(vm.clock.currentTime, c.own);
            // The first tick follows the pass's reset from red to green: a colour change too.
            if (!tick || (i > 0 && !changingTick(vm.clock))) {
                ownOrdinary += c.own;
                ++f.ordinary;
            }
        }
        if (count) {
            f.own = double(own) / n;
            f.qt = double(qt) / n;
            f.ownOrdinary = f.ordinary ? double(ownOrdinary) / f.ordinary : 0;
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
    std::printf("  %-34s %6.2f own allocations per tick over %d ordinary ticks\n", "",
                f.ownOrdinary, f.ordinary);
    for (const auto &[time, n] : f.allocating)
        std::printf("  %-34s   %lld own at %d s\n", "", n, time);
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
