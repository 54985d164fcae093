// Time from a show-control HTTP command ("toggle") to every display having applied it, beside the
// console's own start/pause in the same room and the same run: the command goes to the venue
// server, on to the console, which carries it out as its button would. Complete devices in one
// process, one console and 1 or 50 displays, the venue server in its own. Printed, never asserted.
//   bench_show_control [actions per path, default 100]
#include "base/headless_window_manager.h"
#include "base/log.h"
#include "base/platform.h"
#include "bench_server.h"
#include "quantiles.h"
#include "room_action.h"
#include "support/room_devices.h"
#include "support/venue_server.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace cuewise;
using namespace cuewise::testing;

namespace {

struct Series
{
    std::vector<double> last;     // the slowest display of each action
    std::vector<double> answered; // HTTP only: the 200 answer's arrival
    std::vector<double> carried;  // HTTP only: the console carrying the command out
};

void print(const char *what, const Series &s)
{
    const auto q = quantiles(s.last, {0.5, 0.99});
    std::printf("  %-26s every display applied p50 %7.2f ms  p99 %7.2f ms", what, q[0], q[1]);
    if (!s.answered.empty()) {
        const auto a = quantiles(s.answered, {0.5, 0.99});
        const auto c = quantiles(s.carried, {0.5, 0.99});
        std::printf(" | console carried out p50 %7.2f | answered p50 %7.2f  p99 %7.2f", c[0], a[0],
                    a[1]);
    }
    std::printf("\n");
}

// Waits `ms` in the event loop (QTest's wait would sleep through the devices' traffic).
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool run(const VenueServer &server, int actions, int displayCount)
{
    const std::string room = "show-" + std::to_string(displayCount);
    auto joined = joinRoomOf(server.url().toString().toStdString(), room, displayCount, 60000);
    if (!joined.joined) {
        std::fprintf(stderr, "displays did not all join\n");
        return false;
    }
    auto &console = joined.console;
    pause(200);

    // A raw request on one kept-alive connection, as a button desk sends it: Qt's own HTTP client
    // runs on a thread of its own and would add its hand-over to every figure.
    QTcpSocket http;
    http.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    if (!http.waitForConnected(5000)) {
        std::fprintf(stderr, "cannot connect to the venue server\n");
        return false;
    }
    http.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray request =
        "GET /api/v1/rooms/" + QByteArray::fromStdString(room) +
        "/toggle HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    QByteArray answer;
    std::chrono::steady_clock::time_point askedAt;
    double *answeredAt = nullptr;
    QObject::connect(&http, &QTcpSocket::readyRead, [&] {
        answer += http.readAll();
        // One small JSON answer per request: complete once its body (Content-Length) is in.
        const int head = answer.indexOf("\r\n\r\n");
        if (head < 0)
            return;
        const int at = answer.toLower().indexOf("content-length:");
        if (at < 0 || at > head)
            return;
        const int length =
            answer.mid(at + 15, answer.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        if (answer.size() < head + 4 + length)
            return;
        if (!answer.startsWith("HTTP/1.1 200"))
            std::fprintf(stderr, "command answered: %.200s\n", answer.constData());
        else if (answeredAt)
            *answeredAt = millisSince(askedAt);
        answer.remove(0, head + 4 + length);
    });
    RoomAction action(joined.displays);
    Series own, viaHttp;
    int failed = 0;
    // When the console carried the command out, from the request.
    double carried = -1;
    const int consoleListener = console->vm().addListener([&] {
        if (carried < 0 && answeredAt)
            carried = millisSince(askedAt);
    });
    const int warmUp = 10;
    // The two paths alternate, so both see the same machine; actions are spaced as a person or a
    // button desk would space them (the server bounds commands to 20 a second per address).
    for (int a = 0; a < 2 * (warmUp + actions) && failed == 0; ++a) {
        const bool byHttp = a % 2 == 1;
        double answered = -1;
        answeredAt = &answered;
        bool ok;
        if (byHttp) {
            ok = action.perform(*console, 30000, [&] {
                action.restart();
                askedAt = std::chrono::steady_clock::now();
                carried = -1;
                http.write(request);
                http.flush();
            });
        } else {
            ok = action.toggle(*console, 30000);
        }
        if (!ok) {
            std::fprintf(stderr, "action %d did not reach every display\n", a);
            ++failed;
            break;
        }
        const auto &applied = action.applied();
        const double slowest = *std::max_element(applied.begin(), applied.end());
        // Lets the HTTP answer arrive and keeps the pace under the server's command bound.
        pause(60);
        answeredAt = nullptr;
        if (a < 2 * warmUp)
            continue;
        if (byHttp) {
            viaHttp.last.push_back(slowest);
            if (answered >= 0)
                viaHttp.answered.push_back(answered);
            if (carried >= 0)
                viaHttp.carried.push_back(carried);
        } else {
            own.last.push_back(slowest);
        }
    }
    console->vm().removeListener(consoleListener);
    console->vm().stop(false);
    for (auto &d : joined.displays)
        d->vm().clock.stop();

    std::printf("%d display%s in the room, %zu actions per path\n", displayCount,
                displayCount == 1 ? "" : "s", own.last.size());
    print("console's own action", own);
    print("HTTP command (toggle)", viaHttp);
    const double a = quantiles(viaHttp.last, {0.5})[0], b = quantiles(own.last, {0.5})[0];
    if (b > 0)
        std::printf("  %-26s p50 %.2f\n", "ratio (HTTP / own)", a / b);
    return failed == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int actions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const auto started = startBenchServer();
    if (!started)
        return 1;
    VenueServer &server = *started;
    std::printf(
        "show-control command against the console's own action, venue server on loopback\n");
    bool ok = true;
    for (int displays : {1, 50}) {
        LogCapture quiet; // the devices' diagnostics would swamp the figures
        ok = run(server, actions, displays) && ok;
    }
    server.stop();
    return ok ? 0 : 1;
}
