// Time from a console's start (or pause) to each display having applied it, through the venue
// server on loopback: complete devices (view-model, storage, socket connection each) in one
// process, one console and 1 or 50 displays. The floor is the JavaScript socket.io-client
// relaying the same envelope through the same server in the same run. Printed, never asserted.
//   bench_room_latency [actions, default 200]
#include "app/room/socket_helper.h"
#include "base/headless_window_manager.h"
#include "base/log.h"
#include "base/platform.h"
#include "bench_server.h"
#include "quantiles.h"
#include "room_action.h"
#include "support/room_devices.h"
#include "support/venue_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace cuewise;
using namespace cuewise::testing;
using Json = nlohmann::ordered_json;

namespace {

// The median and 99th percentile of a set of samples, in milliseconds.
struct Figures
{
    double p50 = 0;
    double p99 = 0;
};

// Takes the nearest rank below: with 200 samples, p99 is at index size_t(0.99 × 199) = 197, the
// third largest. No samples give zeros.
Figures figures(std::vector<double> samples)
{
    const auto q = quantiles(std::move(samples), {0.5, 0.99});
    return {q[0], q[1]};
}

// Latencies in milliseconds; each holds one entry per display per recorded action, last holds one
// per action.
struct Result
{
    std::vector<double> each; // every display of every action
    std::vector<double> last; // the slowest display of each action
};

// Joins a console and displayCount displays to a room named by the count, e.g. bench-50; on a
// failed join the result stays empty and prints as zeros. Also fills envelopeOut with the envelope
// the JavaScript floor relays, built from the console's status.
Result ours(const std::string &url, int actions, int displayCount, Json &envelopeOut)
{
    const std::string room = "bench-" + std::to_string(displayCount);
    Result result;
    auto joined = joinRoomOf(url, room, displayCount, 60000);
    if (!joined.joined) {
        std::fprintf(stderr, "displays did not all join\n");
        return result;
    }
    auto &console = joined.console;
    auto &displays = joined.displays;
    // Runs the event loop for 200 ms after the join, before the envelope is read and the first
    // action sent.
    QTest::qWait(200);

    RoomAction action(displays);
    envelopeOut = Json{{"destinations", {room}},
                       {"payload", console->vm().getTimerStatus()},
                       {"socketEvent", "com.larkspire.timer:update"},
                       {"sources", {console->uuid()}},
                       {"tenantCode", ""}};

    // The first 20 actions are run but not recorded, so 200 actions mean 220 toggles.
    const int warmUp = 20;
    for (int a = 0; a < warmUp + actions; ++a) {
        // An action that toggle reports as not reaching every display ends the loop; the figures
        // keep what was recorded before it.
        if (!action.toggle(*console, 30000)) {
            std::fprintf(stderr, "action %d did not reach every display\n", a);
            break;
        }
        const auto &applied = action.applied();
        if (a >= warmUp) {
            result.each.insert(result.each.end(), applied.begin(), applied.end());
            result.last.push_back(*std::max_element(applied.begin(), applied.end()));
        }
    }
    // Stops the console and every display's clock once measuring is done.
    console->vm().stop(false);
    for (auto &d : displays)
        d->vm().clock.stop();
    return result;
}

// Runs the Node relay script under CUEWISE_SOURCE_DIR with the URL, counts, envelope and receipts
// flag, waiting up to 300 s. A timeout, a non-zero exit or non-object output gives an empty
// result.
Result floorJs(const QUrl &url, int actions, int displays, const Json &envelope, bool receipts)
{
    QProcess node;
    node.start("node",
               {qEnvironmentVariable("CUEWISE_SOURCE_DIR") + "/bench/room/js_room_relay.mjs",
                url.toString(), QString::number(actions), QString::number(displays),
                QString::fromStdString(envelope.dump()), receipts ? "1" : "0"});
    if (!node.waitForFinished(300000) || node.exitCode() != 0) {
        std::fprintf(stderr, "js client failed: %s\n", node.readAllStandardError().constData());
        return {};
    }
    const QByteArray out = node.readAllStandardOutput();
    // Parsing with exceptions off yields a discarded value on bad output, which the object check
    // below rejects.
    const Json parsed = Json::parse(out.constData(), nullptr, false);
    if (!parsed.is_object()) {
        std::fprintf(stderr, "js client printed no figures: %.200s / %.500s\n", out.constData(),
                     node.readAllStandardError().constData());
        return {};
    }
    // samples_ms and last_ms become each and last.
    return {parsed["samples_ms"].get<std::vector<double>>(),
            parsed["last_ms"].get<std::vector<double>>()};
}

void print(const char *what, const Result &r)
{
    const Figures each = figures(r.each);
    const Figures last = figures(r.last);
    std::printf(
        "  %-28s each display p50 %7.2f ms  p99 %7.2f ms | slowest p50 %7.2f ms  p99 %7.2f ms\n",
        what, each.p50, each.p99, last.p50, last.p99);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric or non-positive argument gives 1 action.
    const int actions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const auto started = startBenchServer();
    if (!started)
        return 1;
    VenueServer &server = *started;
    const std::string url = server.url().toString().toStdString();
    std::printf("console start/pause to display applied, venue server on loopback, %d actions\n",
                actions);
    // For each size, ours runs first: it fills the envelope that both JavaScript runs then relay,
    // without and with receipts.
    for (int displays : {1, 50}) {
        Result mine, js, jsReceipts;
        {
            LogCapture quiet; // the devices' diagnostics would swamp the figures
            Json envelope;
            mine = ours(url, actions, displays, envelope);
            js = floorJs(server.url(), actions, displays, envelope, false);
            jsReceipts = floorJs(server.url(), actions, displays, envelope, true);
        }
        std::printf("%d display%s in the room (all in one process each side)\n", displays,
                    displays == 1 ? "" : "s");
        print("cuewise devices", mine);
        print("socket.io-client relay", js);
        print("  + receipts to the room", jsReceipts);
        const Figures a = figures(mine.each), b = figures(js.each);
        // The ratio is left out when a JavaScript run failed, since its empty result gives zero
        // percentiles and would divide by zero.
        if (b.p50 > 0 && b.p99 > 0)
            std::printf("  %-28s each display p50 %7.2f     p99 %7.2f\n", "ratio (ours / js relay)",
                        a.p50 / b.p50, a.p99 / b.p99);
    }
    server.stop();
    return 0;
}
