// Two venue servers sharing rooms through Redis, with cuewise-device processes: a console on one
// server and displays on the other stay in step, and when the displays' server dies they come back
// through the venue's proxy to the other one, and the room carries on.
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <vector>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A Redis that saves nothing, on a free loopback port; killed at the end.
class RedisServer
{
public:
    ~RedisServer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool start()
    {
        // Another program may take the probed port before Redis does: try another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port = freePort();
            process.setProgram("redis-server");
            process.setArguments({"--save", "", "--appendonly", "no", "--port",
                                  QString::number(port), "--bind", "127.0.0.1"});
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start();
            if (!process.waitForStarted(5000))
                return false;
            QDeadlineTimer deadline(5000);
            while (!deadline.hasExpired() && process.state() == QProcess::Running) {
                if (answers())
                    return true;
                QTest::qWait(100);
            }
            process.kill();
            process.waitForFinished(5000);
        }
        return false;
    }

    QString url() const { return QString("redis://127.0.0.1:%1").arg(port); }

    QProcess process;
    int port = 0;

private:
    bool answers()
    {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!s.waitForConnected(500))
            return false;
        s.write("PING\r\n");
        return s.waitForReadyRead(500) && s.readAll().startsWith("+PONG");
    }
};

// The venue's load balancer (server/tools/failover-proxy.js): each connection to the first server
// of the list that accepts it.
class FailoverProxy
{
public:
    ~FailoverProxy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool start(const QList<int> &serverPorts)
    {
        QStringList args{qEnvironmentVariable("CUEWISE_SOURCE_DIR") +
                         "/server/tools/failover-proxy.js"};
        for (int p : serverPorts)
            args << QString("127.0.0.1:%1").arg(p);
        process.setProgram(QStandardPaths::findExecutable("node"));
        process.setArguments(args);
        process.start();
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            if (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith("listening on 127.0.0.1:")) {
                    port = line.section(':', -1).toInt();
                    return port > 0;
                }
            }
            process.waitForReadyRead(100);
        }
        return false;
    }

    QString url() const { return QString("http://127.0.0.1:%1/com.larkspire.timer").arg(port); }

    QProcess process;
    int port = 0;
};

TEST(RoomOverRedis, DisplaysOnAKilledServerComeBackThroughTheProxyAndStayInStep)
{
    if (QStandardPaths::findExecutable("redis-server").isEmpty())
        GTEST_SKIP() << "redis-server is not installed (scripts/install-deps)";
    RedisServer redis;
    ASSERT_TRUE(redis.start()) << redis.process.readAll().toStdString();
    VenueServer::Settings settings;
    settings.redisUrl = redis.url();
    VenueServer one(settings);
    VenueServer two(settings);
    ASSERT_TRUE(one.start()) << one.failure().toStdString();
    ASSERT_TRUE(two.start()) << two.failure().toStdString();
    // The proxy prefers the second server, so the displays start there.
    FailoverProxy proxy;
    ASSERT_TRUE(proxy.start({two.port(), one.port()}));

    DeviceProcess console(one.url().toString(), "stage", "Console");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["room"] == "stage"; }));
    console.send("digit 1 +1\n");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["currentTime"] == 60; }));

    DeviceProcess a(proxy.url(), "stage", "Display");
    DeviceProcess b(proxy.url(), "stage", "Display");
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([](const Json &s) {
            return s["room"] == "stage" && s["currentTime"] == 60 && s["consoles"] == 1;
        })) << d->state().dump();
    // Counted together: the console on the first server sees both displays on the second.
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }))
        << console.state().dump();
    ASSERT_GE(two.countLines("join /com.larkspire.timer"), 2) << "the displays are not on two";

    console.send("start\n");
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["running"] == true; }))
            << d->state().dump();

    const std::size_t aFrom = a.lines().size(), bFrom = b.lines().size();
    QElapsedTimer sinceKill;
    sinceKill.start();
    two.kill();
    // What the console does while the displays are away reaches them once they are back.
    console.send("pause\n");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["running"] == false; }));
    const auto lostThenBack = [](DeviceProcess &d, std::size_t from) {
        return d.printedSince(from, [](const Json &s) { return s["connected"] == false; }) &&
               d.state()["connected"] == true && d.state()["room"] == "stage";
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lostThenBack(a, aFrom) && lostThenBack(b, bFrom); }, 20000))
        << a.state().dump() << "\n"
        << b.state().dump();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return one.countLines("join /com.larkspire.timer") >= 3; }, 10000))
        << "the displays did not join the first server";
    const auto failoverMs = sinceKill.elapsed();
    std::printf("displays rejoined on the other server %lld ms after their server was killed\n",
                static_cast<long long>(failoverMs));
    ::testing::Test::RecordProperty("failover_ms", int(failoverMs));

    for (DeviceProcess *d : {&a, &b}) {
        ASSERT_TRUE(d->waitFor([&](const Json &s) {
            return s["running"] == false && s["currentTime"] == console.state()["currentTime"];
        })) << d->state().dump()
            << " console " << console.state().dump();
    }
    // The room carries on: the console counts both again, and its next action reaches them.
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }))
        << console.state().dump();
    const int later = console.state()["currentTime"].get<int>() + 10;
    console.send("digit 2 +1\n");
    ASSERT_TRUE(console.waitFor([&](const Json &s) { return s["currentTime"] == later; }));
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([&](const Json &s) { return s["currentTime"] == later; }))
            << d->state().dump();
}

} // namespace
