// One console and 1, 50 or 200 displays in one room, each a complete device (view-model, storage,
// its own socket connection) in this process, through the venue server on loopback:
//   - console start/pause → every display applied: p50 / p99 / max of the slowest display of
//     each action, and p50 / p99 over every display;
//   - the venue server's CPU time per action (utime + stime of its process, /proc/PID/stat),
//     counted from the action until the console holds every display's receipt;
//   - the packets the server writes per action, by event (the server's CUEWISE_STATS counters);
//   - the room's set-up: every display joined and holding the console's state.
// Printed, never asserted.
//   bench_room_scale [actions, default 100] [actions with 200 displays, default 30] [rooms, e.g.
//   1,50,200] [plain: displays that neither ask for the added events nor report, as displays of
//   the original protocol]
#include "app/room/socket_helper.h"
#include "app/timer/room_health.h"
#include "base/log.h"
#include "bench_server.h"
#include "quantiles.h"
#include "room_action.h"
#include "support/room_devices.h"
#include "support/venue_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace cuewise;
using namespace cuewise::testing;
using Json = nlohmann::ordered_json;

namespace {

const std::string ns = "com.larkspire.timer";
// Sent by the console after each measured action; every device holding it has read everything
// the server wrote to it before. Left out of the counts below.
const std::string mark = "bench:mark";
const int warmUp = 5;

// utime + stime of a process in milliseconds, -1 when unreadable.
double cpuMillis(qint64 pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold spaces: count fields after its closing one.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // fields 14 and 15
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

int openFiles(qint64 pid)
{
    return int(QDir(QString("/proc/%1/fd").arg(pid)).count()) - 2; // without . and ..
}

// Each device holds a socket and its two database files, the server one socket per device.
void raiseFileLimit(int devices)
{
    const rlim_t wanted = rlim_t(devices) * 8 + 256;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
        std::printf("open-file limit raised from %llu to %llu\n", (unsigned long long)before,
                    (unsigned long long)limit.rlim_cur);
    if (limit.rlim_cur < wanted)
        std::printf("open-file limit %llu is below the %llu this run may need\n",
                    (unsigned long long)limit.rlim_cur, (unsigned long long)wanted);
}

// The server's packet counters (it prints them on SIGUSR2); an empty object on failure.
Json serverStats(VenueServer &server)
{
    const int before = server.countLines("stats ");
    ::kill(pid_t(server.pid()), SIGUSR2);
    if (!waitUntil([&] { return server.countLines("stats ") > before; }, 10000))
        return Json::object();
    QString line;
    for (const QString &l : server.lines())
        if (l.startsWith("stats "))
            line = l;
    return Json::parse(line.mid(6).toStdString(), nullptr, false);
}

// Per-action differences of the "sent" and "received" counters.
std::map<std::string, double> perAction(const Json &before, const Json &after,
                                        const char *direction, int actions)
{
    std::map<std::string, double> out;
    if (!after.contains(direction))
        return out;
    for (const auto &[key, value] : after[direction].items()) {
        const double was = before.contains(direction) && before[direction].contains(key)
                               ? before[direction][key].get<double>()
                               : 0.0;
        if (value.get<double>() > was)
            out[key] = (value.get<double>() - was) / actions;
    }
    return out;
}

std::string shortName(const std::string &event)
{
    return event.rfind(ns + ":", 0) == 0 ? event.substr(ns.size() + 1) : event;
}

struct RoomResult
{
    bool ok = false;
    double setUpMs = 0;
    double setUpCpuMs = 0;
    int benchFiles = 0;
    int serverFiles = 0;
    std::vector<double> every; // the slowest display of each action
    std::vector<double> each;  // every display of every action
    double cpuMs = 0;          // per action
    std::map<std::string, double> sent, received;
};

RoomResult measure(VenueServer &server, int displayCount, int actions)
{
    RoomResult r;
    const std::string url = server.url().toString().toStdString();
    const std::string room = "scale-" + std::to_string(displayCount);

    const auto setUpBegin = std::chrono::steady_clock::now();
    const double setUpCpu = cpuMillis(server.pid());
    auto joined = joinRoomOf(url, room, displayCount, 300000);
    if (!joined.joined) {
        std::fprintf(stderr, "displays did not all join\n");
        return r;
    }
    auto &console = joined.console;
    auto &displays = joined.displays;
    r.setUpMs = millisSince(setUpBegin);
    r.setUpCpuMs = cpuMillis(server.pid()) - setUpCpu;
    r.benchFiles = openFiles(QCoreApplication::applicationPid());
    r.serverFiles = openFiles(server.pid());

    int receipts = 0; // what the console has received of the displays' receipts
    int marks = 0;
    console->socket().on("update:receive", [&](const Json &) { ++receipts; });
    console->socket().on(mark, [&](const Json &) { ++marks; });
    for (auto &d : displays)
        d->socket().on(mark, [&](const Json &) { ++marks; });

    RoomAction action(displays);

    Json statsBefore;
    for (int a = 0; a < warmUp + actions; ++a) {
        if (a == warmUp)
            statsBefore = serverStats(server);
        const int receiptsBefore = receipts;
        double cpuBefore = 0;
        if (!action.toggle(*console, 60000, [&] { cpuBefore = cpuMillis(server.pid()); })) {
            std::fprintf(stderr, "action %d did not reach every display\n", a);
            return r;
        }
        const auto &applied = action.applied();
        // The server's share of the action ends with the last receipt it relays.
        if (!waitUntil([&] { return receipts >= receiptsBefore + displayCount; }, 60000)) {
            std::fprintf(stderr, "action %d: the console got %d of %d receipts\n", a,
                         receipts - receiptsBefore, displayCount);
            return r;
        }
        const double cpuAfter = cpuMillis(server.pid());
        if (a >= warmUp) {
            r.every.push_back(*std::max_element(applied.begin(), applied.end()));
            r.each.insert(r.each.end(), applied.begin(), applied.end());
            r.cpuMs += cpuAfter - cpuBefore;
        }
        // Nothing of this action is left unread on any device before the next one.
        const int marksBefore = marks;
        console->socket().notification(SocketNotificationPayload({room}, Json::object(), mark,
                                                                 {console->uuid()}, std::string()));
        if (!waitUntil([&] { return marks >= marksBefore + displayCount + 1; }, 60000)) {
            std::fprintf(stderr, "action %d: the room did not fall quiet\n", a);
            return r;
        }
    }
    const Json statsAfter = serverStats(server);
    r.cpuMs /= actions;
    r.sent = perAction(statsBefore, statsAfter, "sent", actions);
    r.received = perAction(statsBefore, statsAfter, "received", actions);
    // The marks: one relayed to every device, one request and its acknowledgement per action.
    r.sent.erase(ns + ":" + mark);
    r.received.erase(ns + ":" + mark);
    if (r.sent.count("ack"))
        r.sent["ack"] -= 1;
    if (r.received.count(ns + ":notification"))
        r.received[ns + ":notification"] -= 1;
    console->vm().stop(false);
    for (auto &d : displays)
        d->vm().clock.stop();
    r.ok = true;
    return r;
}

void print(int displays, int actions, const RoomResult &r)
{
    std::printf("%d display%s, %d actions\n", displays, displays == 1 ? "" : "s", actions);
    if (!r.ok) {
        std::printf("  failed (see above)\n");
        return;
    }
    std::printf("  room set up (joined, state applied)  %8.0f ms, server CPU %6.0f ms; open files: "
                "bench %d, server %d\n",
                r.setUpMs, r.setUpCpuMs, r.benchFiles, r.serverFiles);
    const auto every = quantiles(r.every, {0.5, 0.99, 1.0});
    const auto each = quantiles(r.each, {0.5, 0.99, 1.0});
    std::printf("  action -> every display applied      p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n",
                every[0], every[1], every[2]);
    std::printf("  action -> each display applied       p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n",
                each[0], each[1], each[2]);
    std::printf("  server CPU per action                %8.2f ms\n", r.cpuMs);
    double total = 0;
    std::string parts;
    for (const auto &[event, n] : r.sent) {
        total += n;
        parts += " " + shortName(event) + " " + std::to_string(int(n + 0.5)) + ",";
    }
    if (!parts.empty())
        parts.pop_back();
    std::printf("  server packets out per action        %8.0f  (%s )\n", total, parts.c_str());
    total = 0;
    parts.clear();
    for (const auto &[event, n] : r.received) {
        total += n;
        parts += " " + shortName(event) + " " + std::to_string(int(n + 0.5)) + ",";
    }
    if (!parts.empty())
        parts.pop_back();
    std::printf("  server packets in per action         %8.0f  (%s )\n", total, parts.c_str());
}

std::vector<int> roomSizes(const char *text)
{
    std::vector<int> sizes;
    for (const QString &part : QString(text).split(',', Qt::SkipEmptyParts))
        if (part.toInt() > 0)
            sizes.push_back(part.toInt());
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a pipe
    const int actions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int bigActions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
    const std::vector<int> sizes = roomSizes(argc > 3 ? argv[3] : "1,50,200");
    const bool plain = argc > 4 && std::string(argv[4]) == "plain";
    if (sizes.empty() || (argc > 4 && !plain)) {
        std::fprintf(stderr, "usage: bench_room_scale [actions] [actions with 200 displays] "
                             "[room sizes, e.g. 1,50,200] [plain]\n");
        return 2;
    }
    RoomHealth::addedEvents = !plain;
    raiseFileLimit(*std::max_element(sizes.begin(), sizes.end()) + 1);
    qputenv("CUEWISE_STATS", "1"); // the server counts its packets
    const auto started = startBenchServer();
    if (!started)
        return 1;
    VenueServer &server = *started;
    std::printf("one console and N displays in one room, every device in this process with its "
                "own connection; venue server (pid %lld) on loopback; displays %s\n",
                server.pid(),
                plain ? "plain (no added events, no reports)" : "measuring their sync");
    for (int displays : sizes) {
        const int n = displays >= 200 ? bigActions : actions;
        RoomResult result;
        {
            LogCapture quiet; // the devices' diagnostics would swamp the figures
            result = measure(server, displays, n);
        }
        print(displays, n, result);
        std::fflush(stdout);
    }
    server.stop();
    return 0;
}
