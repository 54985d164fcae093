// Faults a venue meets, with separate processes: the venue server and cuewise-device consoles
// and displays. The server killed and started again, the server unreachable for 30 seconds, the
// console killed and started again on its documents directory. Each recovery's duration is
// printed; only the server restart has a bound (every device back within 6 s of it).
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

const QString room = "stage";
const char *const remoteMessage = "This timer is being remote controlled by stage.";
const char *const disconnectedMessage = "Disconnected from stage, please check your network.";

bool joined(const Json &s)
{
    return s["connected"] == true && s["room"] == room.toStdString();
}

// A display shows the console's state: same running state and colour, time within a second
// (the two clocks tick on their own, so a line may fall between two ticks).
bool follows(const Json &display, const Json &console)
{
    return joined(display) && display["running"] == console["running"] &&
           display["color"] == console["color"] &&
           std::abs(display["currentTime"].get<int>() - console["currentTime"].get<int>()) <= 1;
}

// Waits until every display follows the console and the console counts them; bounded by `ms`.
bool roomInStep(DeviceProcess &console, const std::vector<DeviceProcess *> &displays, int ms)
{
    return QTest::qWaitFor(
        [&] {
            const Json &c = console.state();
            if (c.is_null() || !joined(c) || c["displays"] != int(displays.size()))
                return false;
            for (DeviceProcess *d : displays)
                if (d->state().is_null() || !follows(d->state(), c))
                    return false;
            return true;
        },
        ms);
}

std::string dump(DeviceProcess &console, const std::vector<DeviceProcess *> &displays)
{
    std::string text = "console " + console.state().dump();
    for (DeviceProcess *d : displays)
        text += "\ndisplay " + d->state().dump();
    return text;
}

// A console counting down from ten minutes and two displays following it.
struct CountingRoom
{
    explicit CountingRoom(VenueServer &server)
        : url(server.url().toString())
    {}

    void start()
    {
        ASSERT_TRUE(console->waitFor(joined)) << console->last.dump();
        console->send("digit 0 +1\nstart\n");
        ASSERT_TRUE(console->waitFor([](const Json &s) { return s["running"] == true; }));
        a = std::make_unique<DeviceProcess>(url, room, "Display");
        b = std::make_unique<DeviceProcess>(url, room, "Display");
        ASSERT_TRUE(roomInStep(*console, displays(), 15000)) << dump(*console, displays());
    }
    std::vector<DeviceProcess *> displays() { return {a.get(), b.get()}; }

    QString url;
    std::unique_ptr<DeviceProcess> console = std::make_unique<DeviceProcess>(url, room, "Console");
    std::unique_ptr<DeviceProcess> a, b;
};

TEST(FaultRecovery, EveryDeviceIsBackInStepWithinSixSecondsOfAServerRestartAfterAKill)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    CountingRoom room_(server);
    room_.start();
    if (HasFatalFailure())
        return;
    DeviceProcess &console = *room_.console;

    server.kill();
    for (DeviceProcess *d : {&console, room_.a.get(), room_.b.get()})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["connected"] == false; }));
    // The operator pauses while the server is away: nothing can be sent, so the displays, still
    // counting, learn it only once the room meets again.
    console.send("pause\n");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["running"] == false; }));
    QTest::qWait(1500);
    ASSERT_EQ(room_.a->state()["running"], true);

    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    QElapsedTimer since;
    since.start();
    // The devices' back-off waits at most 5 s between attempts, so 6 s holds on an idle machine;
    // the wait goes on to 20 s so that a loaded machine reports the time it took rather than a
    // bare timeout.
    const bool inStep = roomInStep(console, room_.displays(), 20000);
    const auto took = since.elapsed();
    std::printf("after a kill, the room was back in step %lld ms after the server's restart\n",
                static_cast<long long>(took));
    ::testing::Test::RecordProperty("server_restart_to_in_step_ms", int(took));
    ASSERT_TRUE(inStep) << dump(console, room_.displays());
    EXPECT_LE(took, 6000) << "the room must be back in step within 6 s of the restart";
    EXPECT_EQ(room_.a->state()["running"], false);
    EXPECT_EQ(console.state()["message"], "room: stage, console: 1, dispaly: 2");
}

TEST(FaultRecovery, ADisplayCutOffForThirtySecondsSaysSoThenResyncs)
{
    // Pings every second, one second's grace: a dead connection is noticed within about 2 s,
    // where the default heartbeat (25 s + 20 s) would outlast the cut.
    VenueServer server({.pingIntervalMs = 1000, .pingTimeoutMs = 1000, .namespaces = {}});
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    DeviceProcess console(server.url().toString(), room, "Console");
    ASSERT_TRUE(console.waitFor(joined)) << console.last.dump();
    console.send("digit 1 +1\nstart\n");
    DeviceProcess display(server.url().toString(), room, "Display");
    ASSERT_TRUE(roomInStep(console, {&display}, 15000)) << dump(console, {&display});
    EXPECT_EQ(display.state()["message"], remoteMessage);
    EXPECT_EQ(display.state()["status"], "NORMAL");

    // A frozen server answers nothing, not even pings: to the display it is a cut network.
    server.freeze();
    QElapsedTimer cut;
    cut.start();
    ASSERT_TRUE(display.waitFor([](const Json &s) {
        return s["connected"] == false && s["status"] == "ABNOMAL";
    })) << display.last.dump();
    std::printf("the display noticed the cut after %lld ms\n",
                static_cast<long long>(cut.elapsed()));
    EXPECT_EQ(display.state()["message"], disconnectedMessage);
    // It keeps counting on its own meanwhile.
    EXPECT_EQ(display.state()["running"], true);
    console.send("pause\ndigit 1 +1\n");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["running"] == false; }));
    QTest::qWait(int(std::max<qint64>(0, 30000 - cut.elapsed())));
    EXPECT_EQ(display.state()["message"], disconnectedMessage) << "still cut off";

    server.thaw();
    QElapsedTimer since;
    since.start();
    const bool inStep = roomInStep(console, {&display}, 20000);
    std::printf(
        "after a 30 s cut the display was back in step %lld ms after the network returned\n",
        static_cast<long long>(since.elapsed()));
    ::testing::Test::RecordProperty("cut_restored_to_in_step_ms", int(since.elapsed()));
    ASSERT_TRUE(inStep) << dump(console, {&display});
    EXPECT_EQ(display.state()["running"], false);
    EXPECT_EQ(display.state()["message"], remoteMessage);
    EXPECT_EQ(display.state()["status"], "NORMAL");
}

TEST(FaultRecovery, AConsoleKilledMidCountComesBackWithItsPresetsAndDrivesTheRoomAgain)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    CountingRoom room_(server);
    const QString documents = room_.console->ownDir.path();
    room_.console->send("preset add 300 60\npreset add 1200 300\n");
    const Json presets = Json::array({Json::array({300, 60}), Json::array({1200, 300})});
    ASSERT_TRUE(room_.console->waitFor([&](const Json &s) { return s["presets"] == presets; }))
        << room_.console->last.dump();
    room_.start();
    if (HasFatalFailure())
        return;

    // The killed console's directory outlives its process: the restarted one opens it again.
    room_.console->ownDir.setAutoRemove(false);
    room_.console->kill();
    QElapsedTimer since;
    since.start();
    QTest::qWait(1000);
    for (DeviceProcess *d : room_.displays())
        EXPECT_TRUE(d->state()["running"] == true && d->state()["connected"] == true)
            << "a display keeps counting without its console: " << d->state().dump();

    DeviceProcess console(room_.url, room, "Console", documents);
    ASSERT_TRUE(console.waitFor([&](const Json &s) {
        return joined(s) && s["presets"] == presets && s["displays"] == 2;
    })) << console.last.dump();
    std::printf("the console was back in its room, counting both displays, %lld ms after its "
                "kill\n",
                static_cast<long long>(since.elapsed()));
    EXPECT_EQ(console.state()["message"], "room: stage, console: 1, dispaly: 2");

    // The operator picks the second preset and starts: the room follows the console again.
    console.send("preset apply 1\nstart\n");
    ASSERT_TRUE(console.waitFor(
        [](const Json &s) { return s["running"] == true && s["currentTime"] >= 1198; }));
    ASSERT_TRUE(roomInStep(console, room_.displays(), 10000)) << dump(console, room_.displays());
    EXPECT_GE(room_.a->state()["currentTime"].get<int>(), 1190);
    QDir(documents).removeRecursively();
}

} // namespace
