// Round-trip latency (emit to acknowledgement) of our Socket.IO client against the JavaScript
// socket.io-client, both on one venue server in the same run. Printed, never asserted.
//   bench_socketio_latency [round trips, default 1000]
#include "quantiles.h"
#include "socketio/socket_client.h"
#include "support/venue_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

const std::string ns = "com.larkspire.timer";

// Milliseconds; both stay 0 when Figures is default-built.
struct Figures
{
    double median = 0;
    double p95 = 0;
};

// The vector is taken by value and moved on to quantiles; results come back in the order the
// fractions were asked, so q[0] is the median and q[1] the 95th percentile.
Figures figures(std::vector<double> samples)
{
    const auto q = quantiles(std::move(samples), {0.5, 0.95});
    return {q[0], q[1]};
}

// Sequential round trips: the next request leaves when the previous answer is in.
std::vector<double> ourSamples(const QUrl &url, int count)
{
    sio::Socket socket(url);
    QEventLoop loop;
    std::vector<double> samples;
    const Json request = {{"rooms", {"bench"}}, {"sources", {"bench-cpp"}}};
    // The first 20 answers are timed but dropped, keeping connection setup out of the figures;
    // with the default count the run makes 1020 round trips.
    const int warmUp = 20;
    int done = 0;
    QElapsedTimer clock;
    // A std::function lets the acknowledgement handler call next again, so each request leaves
    // from the previous answer's callback rather than from a loop.
    std::function<void()> next = [&] {
        clock.start();
        socket.emit(ns + ":room:member", request, [&](const Json &) {
            // Nanoseconds over 1e6 give milliseconds with sub-millisecond detail, e.g. 250000 ns
            // becomes 0.25.
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (++done > warmUp)
                samples.push_back(ms);
            if (done < warmUp + count)
                next();
            else
                loop.quit();
        });
    };
    // The done == 0 check stops a reconnect, after the first answer, from starting a second chain
    // beside the running one.
    socket.on("connect", [&](const Json &) {
        if (done == 0)
            next();
    });
    // A failed connection ends the loop at once, so the returned samples may be empty.
    socket.on("connect_error", [&](const Json &e) {
        std::fprintf(stderr, "connect error: %s\n", e.dump().c_str());
        loop.quit();
    });
    // A two-minute ceiling: if answers stop coming, the loop quits and only the samples gathered
    // so far come back.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return samples;
}

// Runs the JavaScript client under node with the URL and count, and expects a JSON object with a
// samples_ms array on standard output. A timeout, nonzero exit or unusable output gives an empty
// vector.
std::vector<double> jsSamples(const QUrl &url, int count)
{
    QProcess node;
    node.start("node",
               {qEnvironmentVariable("CUEWISE_SOURCE_DIR") + "/bench/socketio/js_latency.mjs",
                url.toString(), QString::number(count)});
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
        std::fprintf(stderr, "js client failed: %s\n", node.readAllStandardError().constData());
        return {};
    }
    const QByteArray out = node.readAllStandardOutput();
    // Parsing without exceptions yields a discarded value on bad output, which then fails
    // is_object.
    const Json result = Json::parse(out.constData(), nullptr, false);
    if (!result.is_object() || !result.contains("samples_ms"))
        return {};
    return result["samples_ms"].get<std::vector<double>>();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The count comes from the first argument, at least 1; a non-numeric argument parses as 0 and
    // is raised to 1.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    if (qEnvironmentVariableIsEmpty("CUEWISE_SOURCE_DIR"))
        qputenv("CUEWISE_SOURCE_DIR", CUEWISE_SOURCE_DIR_DEFAULT);

    testing::VenueServer server;
    if (!server.start()) {
        std::fprintf(stderr, "venue server: %s\n", server.failure().toUtf8().constData());
        return 1;
    }
    const QUrl url = server.url();
    // The two clients run one after the other on the same server, so they never compete.
    const Figures ours = figures(ourSamples(url, count));
    const Figures js = figures(jsSamples(url, count));
    server.stop();

    std::printf("socket.io round trip, emit to acknowledgement, %d sequential requests\n", count);
    std::printf("  cuewise client      median %8.3f ms   p95 %8.3f ms\n", ours.median, ours.p95);
    std::printf("  socket.io-client    median %8.3f ms   p95 %8.3f ms\n", js.median, js.p95);
    // The ratios print only when the JavaScript median is above 0; a zero p95 gives a ratio of 0
    // rather than a division by zero.
    if (js.median > 0)
        std::printf("  ratio (ours / js)   median %8.2f      p95 %8.2f\n", ours.median / js.median,
                    js.p95 > 0 ? ours.p95 / js.p95 : 0.0);
    return 0;
}
