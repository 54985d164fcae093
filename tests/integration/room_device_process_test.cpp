// Separate processes: the venue server, one cuewise-device console and two cuewise-device
// displays. What one process's operator does shows on the others.
#include "venue_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

// One cuewise-device process and the state lines it printed.
class DeviceProcess
{
public:
    DeviceProcess(const QString &url, const QString &room, const QString &role)
    {
        process.setProgram(qEnvironmentVariable("CUEWISE_BINARY_DIR") + "/bin/cuewise-device");
        process.setArguments(
            {"--room", room, "--role", role, "--url", url, "--documents", dir.path()});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
    }
    ~DeviceProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }

    void send(const char *command) { process.write(command); }

    // The latest state line, reading whatever has arrived.
    const Json &state()
    {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            Json parsed = Json::parse(line.constData(), nullptr, false);
            if (parsed.is_object())
                last = std::move(parsed);
        }
        return last;
    }
    bool waitFor(const std::function<bool(const Json &)> &condition, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return !state().is_null() && condition(state()); }, ms);
    }

    QTemporaryDir dir;
    QProcess process;
    Json last;
};

TEST(RoomDeviceProcesses, TheConsolesStartAndBlinkReachBothDisplays)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    const QString url = server.url().toString();
    DeviceProcess console(url, "stage", "Console");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["room"] == "stage"; }))
        << console.last.dump();
    console.send("digit 1 +1\n");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["currentTime"] == 60; }));

    DeviceProcess a(url, "stage", "Display");
    DeviceProcess b(url, "stage", "Display");
    for (DeviceProcess *d : {&a, &b}) {
        ASSERT_TRUE(d->waitFor([](const Json &s) {
            return s["room"] == "stage" && s["currentTime"] == 60 && !s["stateOwner"].get<bool>();
        })) << d->last.dump();
        EXPECT_EQ(d->last["view"], "display");
    }
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }));

    // Both displays run after the console's start. How long it took is printed, not asserted
    // (the machine is shared); bench/room measures it properly.
    console.send("start\n");
    QElapsedTimer since;
    since.start();
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["running"] == true; }))
            << d->last.dump();
    std::printf("both displays running %lld ms after the console's start\n",
                static_cast<long long>(since.elapsed()));
    ::testing::Test::RecordProperty("start_to_displays_ms", int(since.elapsed()));

    console.send("blink\n");
    for (DeviceProcess *d : {&a, &b})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["blinking"] == true; }));
    console.send("unblink\n");
    console.send("pause\n");
    for (DeviceProcess *d : {&a, &b}) {
        ASSERT_TRUE(d->waitFor(
            [](const Json &s) { return s["blinking"] == false && s["running"] == false; }));
        EXPECT_EQ(d->last["currentTime"], console.state()["currentTime"]);
    }
}

} // namespace
