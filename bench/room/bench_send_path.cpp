// A console's action reaching 50 displays that live in another process (socket.io-client), through
// one venue server: our console against a plain socket.io-client console sending the same state.
// The relay and the displays are the same for all, so the differences are the consoles' own paths
// from the action to the frame on the wire. Three consoles in one room, acting in turn:
// - cuewise-device in its own process, the action a command line on its standard input;
// - the plain console in its own process, the action likewise a line on its standard input (and,
//   apart, from the moment it emits);
// - a complete device in this process, the action the view-model's start or pause.
// Times are on the monotonic clock all processes read. Printed, never asserted.
//   bench_send_path [actions per console, default 200] [displays, default 50]
#include "base/headless_window_manager.h"
#include "base/log.h"
#include "base/platform.h"
#include "bench_server.h"
#include "quantiles.h"
#include "support/room_devices.h"
#include "support/venue_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace cuewise;
using namespace cuewise::testing;
using Json = nlohmann::ordered_json;

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A node process of send_path_peers.mjs, read line by line.
class Peer
{
public:
    Peer(const QString &program, const QStringList &args)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, args);
    }
    static QStringList script(const QStringList &args)
    {
        return QStringList{qEnvironmentVariable("CUEWISE_SOURCE_DIR") +
                           "/bench/room/send_path_peers.mjs"} +
               args;
    }
    ~Peer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }

    // The next line starting with `prefix`, or nothing within `timeoutMs`.
    std::optional<QByteArray> line(const QByteArray &prefix, int timeoutMs)
    {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        while (true) {
            while (process_.canReadLine()) {
                QByteArray l = process_.readLine().trimmed();
                if (l.startsWith(prefix))
                    return l.mid(prefix.size());
            }
            if (!timeout.isActive() || process_.state() == QProcess::NotRunning)
                return std::nullopt;
            loop.exec();
        }
    }

    void write(const QByteArray &line) { process_.write(line + "\n"); }

private:
    QProcess process_;
};

void print(const char *what, const std::vector<double> &ms)
{
    const auto q = quantiles(ms, {0.5, 0.99});
    std::printf("  %-34s every display received p50 %7.2f ms  p99 %7.2f ms\n", what, q[0], q[1]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int actions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int displays = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const auto started = startBenchServer();
    if (!started)
        return 1;
    VenueServer &server = *started;
    LogCapture quiet; // the device's diagnostics would swamp the figures
    const QString url = server.url().toString();
    const std::string room = "send-path";

    Peer screens("node", Peer::script({"displays", url, QString::fromStdString(room),
                                       QString::number(displays)}));
    if (!screens.line("ready", 60000)) {
        std::fprintf(stderr, "the displays did not join\n");
        return 1;
    }
    auto console = makeTestDevice(url.toStdString());
    console->join(room, "Console");
    if (!waitUntil([&] { return console->vm().displayCount == displays; }, 30000)) {
        std::fprintf(stderr, "our console did not count the displays\n");
        return 1;
    }
    const Json envelope{{"destinations", {room}},
                        {"payload", console->vm().getTimerStatus()},
                        {"socketEvent", "com.larkspire.timer:update"},
                        {"sources", {"js-console"}},
                        {"tenantCode", ""}};
    Peer plain("node", Peer::script({"console", url, QString::fromStdString(room),
                                     QString::fromStdString(envelope.dump())}));
    if (!plain.line("ready", 30000)) {
        std::fprintf(stderr, "the plain console did not join\n");
        return 1;
    }
    QTemporaryDir documents;
    Peer device(CUEWISE_DEVICE_BINARY, {"--room", QString::fromStdString(room), "--role", "Console",
                                        "--url", url, "--documents", documents.path()});
    const QByteArray joinedLine = "\"displays\":" + QByteArray::number(displays) + ",";
    bool deviceJoined = false;
    while (!deviceJoined) {
        const auto l = device.line("{", 30000);
        if (!l) {
            std::fprintf(stderr, "cuewise-device did not count the displays\n");
            return 1;
        }
        deviceJoined = l->contains(joinedLine);
    }
    QTest::qWait(300);
    screens.write("reset");
    QTest::qWait(100);

    enum Who { Device, Plain, InProcess };
    std::vector<double> took[3], plainEmitted;
    const int warmUp = 20;
    bool running = false;
    for (int a = 0; a < 3 * (warmUp + actions); ++a) {
        const Who who = Who(a % 3);
        running = !running;
        long long sent = nowNs();
        if (who == Device) {
            device.write(running ? "start" : "pause");
        } else if (who == Plain) {
            plain.write(running ? "go 1" : "go 0");
        } else if (running) {
            console->vm().start(console->connected());
        } else {
            console->vm().stop(console->connected());
        }
        const auto wave = screens.line("wave ", 10000);
        if (!wave) {
            std::fprintf(stderr, "action %d did not reach every display\n", a);
            return 1;
        }
        const long long last = wave->split(' ').value(1).toLongLong();
        std::optional<QByteArray> emitted;
        if (who == Plain && !(emitted = plain.line("sent ", 10000))) {
            std::fprintf(stderr, "the plain console stopped\n");
            return 1;
        }
        if (a >= 3 * warmUp) {
            took[who].push_back(double(last - sent) / 1e6);
            if (emitted)
                plainEmitted.push_back(double(last - emitted->toLongLong()) / 1e6);
        }
        QTest::qWait(5); // every console applies the others' state meanwhile
    }
    console->vm().stop(false);

    std::printf("console action to %d displays in another process (socket.io-client), %d actions "
                "per console\n",
                displays, actions);
    print("cuewise-device, command on stdin", took[Device]);
    print("plain console, command on stdin", took[Plain]);
    print("  the same from its emit", plainEmitted);
    print("complete device in this process", took[InProcess]);
    const auto a = quantiles(took[Device], {0.5, 0.99}), b = quantiles(took[Plain], {0.5, 0.99});
    if (b[0] > 0 && b[1] > 0)
        std::printf("  %-34s p50 %.2f  p99 %.2f\n", "ratio (cuewise-device / plain)", a[0] / b[0],
                    a[1] / b[1]);
    server.stop();
    return 0;
}
