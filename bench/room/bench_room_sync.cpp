// How well the screens of a room measure themselves: one console and 1, 50 or 200 displays through
// the venue server on loopback, each a cuewise-device process (or, with --in-process, each a
// complete device with its own connection in this one process, all on one event loop).
//   - measured lag: each display's own figure for each state the console sends (applied time
//     minus the console's announced send time, both in server time): p50 / p99 / max over every
//     display and action;
//   - the offset estimate's error: every device of one machine shares its clock, so the true
//     offset to the server is zero and each estimate is its own error: p50 / p99 / max of its
//     magnitude over every device and round, and the round trip it came from.
// Printed, never asserted.
//   bench_room_sync [actions, default 40] [offset rounds, default 5] [room sizes, e.g. 1,50,200]
//                   [--in-process]
// A process estimates its offset at its join, 3 s later and every 30 s: the figure of a room of
// processes is each display's estimate once the room has been quiet for a round (and, for
// comparison, its first, taken while the room was being set up); in one process every device
// measures `rounds` times at once.
#include "app/room/server_clock.h"
#include "app/room/socket_helper.h"
#include "app/timer/room_health.h"
#include "base/log.h"
#include "bench_server.h"
#include "quantiles.h"
#include "support/device_process.h"
#include "support/room_devices.h"
#include "support/venue_server.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace cuewise;
using namespace cuewise::testing;
using Json = nlohmann::ordered_json;

namespace {

struct SyncResult
{
    bool ok = false;
    std::vector<double> lags;
    std::vector<double> offsetErrors;
    std::vector<double> offsetsAtJoin; // processes: each display's first estimate
    std::vector<double> roundTrips;
};

void raiseFileLimit(int devices)
{
    rlimit limit{};
    const rlim_t wanted = rlim_t(devices) * 8 + 256;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

SyncResult measure(VenueServer &server, int displayCount, int actions, int rounds)
{
    SyncResult r;
    const std::string url = server.url().toString().toStdString();
    auto joined = joinRoomOf(url, "sync-" + std::to_string(displayCount), displayCount, 300000);
    if (!joined.joined) {
        std::fprintf(stderr, "displays did not all join\n");
        return r;
    }
    auto &console = joined.console;
    auto &displays = joined.displays;
    std::vector<TestDevice *> all{console.get()};
    for (auto &d : displays)
        all.push_back(d.get());

    // Offsets: a fresh round on every device at once (as after a server restart), a few times.
    for (int round = 0; round < rounds; ++round) {
        int done = 0;
        for (TestDevice *d : all)
            if (!d->vm().health->serverClock->measure(d->socket(), [&done] { ++done; }))
                ++done; // one already running (the join's) ends on its own
        if (!waitUntil(
                [&] {
                    return done == int(all.size()) &&
                           std::none_of(all.begin(), all.end(), [](TestDevice *d) {
                               return d->vm().health->serverClock->measuring();
                           });
                },
                60000)) {
            std::fprintf(stderr, "offset round %d did not end\n", round);
            return r;
        }
        for (TestDevice *d : all) {
            const auto &e = d->vm().health->serverClock->estimate();
            if (!e)
                continue;
            r.offsetErrors.push_back(std::abs(e->offsetMs));
            r.roundTrips.push_back(e->rttMs);
        }
    }

    // Lags: start and pause in turn, each applied everywhere before the next.
    for (int a = 0; a < actions; ++a) {
        std::vector<std::optional<double>> before;
        for (auto &d : displays)
            before.push_back(d->vm().health->lastAppliedAtMs);
        if (a % 2 == 0)
            console->vm().start(true);
        else
            console->vm().stop(true);
        const auto measured = [&] {
            for (std::size_t i = 0; i < displays.size(); ++i)
                if (displays[i]->vm().health->lastAppliedAtMs == before[i])
                    return false;
            return true;
        };
        if (!waitUntil(measured, 60000)) {
            std::fprintf(stderr, "action %d was not measured on every display\n", a);
            return r;
        }
        for (auto &d : displays)
            r.lags.push_back(*d->vm().health->lastLagMs);
    }
    console->vm().stop(false);
    for (auto &d : displays)
        d->vm().clock.stop();
    r.ok = true;
    return r;
}

// A member of a state line, null when the line has none.
Json get(const Json &line, const char *key)
{
    const auto it = line.find(key);
    return it == line.end() ? Json() : *it;
}

// The same with cuewise-device processes, read from their state lines.
SyncResult measureProcesses(VenueServer &server, int displayCount, int actions)
{
    SyncResult r;
    const QString url = server.url().toString();
    const QString room = QString("sync-%1").arg(displayCount);
    DeviceProcess console(url, room, "Console");
    if (!console.waitFor([](const Json &s) { return get(s, "room") != ""; }, 30000)) {
        std::fprintf(stderr, "the console did not join\n");
        return r;
    }
    std::vector<std::unique_ptr<DeviceProcess>> displays;
    for (int i = 0; i < displayCount; ++i) {
        displays.push_back(std::make_unique<DeviceProcess>(
            url, room, "Display", QString(), QStringList{"--name", QString("d%1").arg(i)}));
        // Started a few at a time: 200 processes starting at once would time each other out.
        if (i % 10 == 9)
            QTest::qWait(300);
    }
    const auto ready = [&] {
        if (get(console.state(), "displays") != displayCount)
            return false;
        for (auto &d : displays)
            if (!get(d->state(), "offsetMs").is_number())
                return false;
        return true;
    };
    if (!QTest::qWaitFor(ready, 300000)) {
        std::fprintf(stderr, "the displays did not all join and measure\n");
        return r;
    }
    // Every display measures again once the room is quiet (its round every 30 s): the estimate it
    // keeps, rather than the one taken while the room was being set up.
    std::vector<std::size_t> settled;
    for (auto &d : displays)
        settled.push_back(d->lines().size());
    QTest::qWait(int(RoomHealth::kMeasureEvery.count() * 1000) + 5000);
    for (std::size_t i = 0; i < displays.size(); ++i) {
        std::optional<double> last;
        for (const Json &line : displays[i]->lines())
            if (get(line, "offsetMs").is_number())
                last = get(line, "offsetMs").get<double>();
        if (last)
            r.offsetErrors.push_back(std::abs(*last));
    }
    console.send("digit 1 +1\n");
    QTest::qWait(500);
    for (int a = 0; a < actions; ++a) {
        const bool running = a % 2 == 0;
        std::vector<std::size_t> from;
        for (auto &d : displays)
            from.push_back(d->lines().size());
        console.send(running ? "start\n" : "pause\n");
        const auto applied = [&] {
            for (std::size_t i = 0; i < displays.size(); ++i)
                if (!displays[i]->printedSince(from[i], [&](const Json &s) {
                        return get(s, "running") == running && get(s, "lagMs").is_number();
                    }))
                    return false;
            return true;
        };
        if (!QTest::qWaitFor(applied, 60000)) {
            std::fprintf(stderr, "action %d did not reach every display\n", a);
            return r;
        }
        for (std::size_t i = 0; i < displays.size(); ++i) {
            const auto &lines = displays[i]->lines();
            for (std::size_t k = from[i]; k < lines.size(); ++k)
                if (get(lines[k], "running") == running && get(lines[k], "lagMs").is_number()) {
                    r.lags.push_back(get(lines[k], "lagMs").get<double>());
                    break;
                }
        }
        // At a console's pace, not a flood's.
        QTest::qWait(200);
    }
    // Each display's estimate at its join, for comparison.
    for (auto &d : displays)
        for (const Json &line : d->lines())
            if (get(line, "offsetMs").is_number()) {
                r.offsetsAtJoin.push_back(std::abs(get(line, "offsetMs").get<double>()));
                break;
            }
    // The round trips as the console lists them.
    for (const Json &row : console.state().value("displaysHealth", Json::array()))
        if (get(row, "rttMs").is_number())
            r.roundTrips.push_back(get(row, "rttMs").get<double>());
    r.ok = true;
    return r;
}

void print(int displays, const SyncResult &r)
{
    std::printf("%d display%s\n", displays, displays == 1 ? "" : "s");
    if (!r.ok) {
        std::printf("  failed (see above)\n");
        return;
    }
    const auto lag = quantiles(r.lags, {0.5, 0.99, 1.0});
    const auto err = quantiles(r.offsetErrors, {0.5, 0.99, 1.0});
    const auto rtt = quantiles(r.roundTrips, {0.5, 0.99, 1.0});
    std::printf("  measured lag (%zu samples)          p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n",
                r.lags.size(), lag[0], lag[1], lag[2]);
    std::printf("  offset estimate error (%zu samples)  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n",
                r.offsetErrors.size(), err[0], err[1], err[2]);
    std::printf("  its round trip                       p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n",
                rtt[0], rtt[1], rtt[2]);
    if (!r.offsetsAtJoin.empty()) {
        const auto join = quantiles(r.offsetsAtJoin, {0.5, 0.99, 1.0});
        std::printf(
            "  (its error at the join's round       p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms)\n",
            join[0], join[1], join[2]);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool inProcess = args.removeAll("--in-process") > 0;
    const int actions = args.size() > 0 ? std::max(1, args[0].toInt()) : 40;
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    std::vector<int> sizes;
    for (const QString &part :
         (args.size() > 2 ? args[2] : QString("1,50,200")).split(',', Qt::SkipEmptyParts))
        if (part.toInt() > 0)
            sizes.push_back(part.toInt());
    if (sizes.empty()) {
        std::fprintf(stderr, "usage: bench_room_sync [actions] [offset rounds] [room sizes]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("CUEWISE_BINARY_DIR"))
        qputenv("CUEWISE_BINARY_DIR", CUEWISE_BINARY_DIR_DEFAULT);
    raiseFileLimit(*std::max_element(sizes.begin(), sizes.end()) + 1);
    const auto started = startBenchServer();
    if (!started)
        return 1;
    VenueServer &server = *started;
    std::printf("one console and N displays in one room, %s; venue server (pid %lld) on "
                "loopback; true offset 0\n",
                inProcess ? "every device in this process with its own connection"
                          : "every device a cuewise-device process",
                server.pid());
    for (int displays : sizes) {
        SyncResult result;
        {
            LogCapture quiet;
            result = inProcess ? measure(server, displays, actions, rounds)
                               : measureProcesses(server, displays, actions);
        }
        print(displays, result);
    }
    server.stop();
    return 0;
}
