// The room under racing consoles, hostile peers and members that go: separate processes (the
// venue server, cuewise-device consoles and displays) and, where a peer must misbehave, a bare
// Socket.IO client speaking for it.
#include "socketio/socket_client.h"
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const QString room = "stage";
const std::string ns = "com.larkspire.timer";

bool joined(const Json &s)
{
    return s["connected"] == true && s["room"] == room.toStdString();
}

bool paused(const Json &s)
{
    return s["running"] == false;
}

// A peer that speaks the room's messages with nothing checked: what a hostile device could send.
struct RawPeer
{
    explicit RawPeer(const VenueServer &server)
        : socket(server.url(), options())
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.connected(); }, 10000));
        bool acked = false;
        socket.emit(ns + ":room:join",
                    {{"rooms", {room.toStdString()}},
                     {"data", {{"isConsole", false}, {"deviceUUID", "peer"}, {"system", "x"}}},
                     {"sources", {"peer"}}},
                    [&](const Json &) { acked = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return acked; }, 10000));
    }
    static cuewise::sio::ClientOptions options()
    {
        cuewise::sio::ClientOptions o;
        o.reconnection = false;
        return o;
    }
    // Sends an "update" carrying `state` to the room and waits for the relay's answer.
    void update(const Json &state)
    {
        bool acked = false;
        socket.emit(ns + ":notification",
                    {{"destinations", {room.toStdString()}},
                     {"payload", state},
                     {"socketEvent", ns + ":update"},
                     {"sources", {"peer"}},
                     {"tenantCode", ""}},
                    [&](const Json &) { acked = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return acked; }, 10000));
    }
    cuewise::sio::Socket socket;
};

// Two consoles and a display in one room.
struct TwoConsoles
{
    explicit TwoConsoles(const VenueServer &server)
        : c1(server.url().toString(), room, "Console")
        , c2(server.url().toString(), room, "Console")
        , display(server.url().toString(), room, "Display")
    {}
    void waitJoined()
    {
        for (DeviceProcess *d : {&c1, &c2, &display})
            ASSERT_TRUE(d->waitFor(joined)) << d->last.dump();
        // Both consoles answer the display's request for the state: those answers settle before
        // a test speaks, or one ordered after the test's own state would win.
        for (DeviceProcess *c : {&c1, &c2})
            ASSERT_TRUE(c->waitFor([](const Json &s) { return s["displays"] == 1; }))
                << c->last.dump();
        QTest::qWait(500);
    }
    DeviceProcess c1, c2, display;
};

// A console and a display joined, and a bare peer in their room.
struct PeeredRoom
{
    explicit PeeredRoom(const VenueServer &server)
        : console(server.url().toString(), room, "Console")
        , display(server.url().toString(), room, "Display")
        , peer(server)
    {}
    void waitJoined()
    {
        for (DeviceProcess *d : {&console, &display})
            ASSERT_TRUE(d->waitFor(joined)) << d->last.dump();
        // The display and the peer asked for the state on joining: the console's answers settle
        // before a test speaks, or one ordered after the test's own state would win.
        ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }))
            << console.last.dump();
        QTest::qWait(500);
    }
    DeviceProcess console;
    DeviceProcess display;
    RawPeer peer;
};

std::string dump(const std::vector<DeviceProcess *> &devices)
{
    std::string text;
    for (DeviceProcess *d : devices)
        text += d->state().dump() + "\n";
    return text;
}

// Every device shows the same paused time.
bool converged(const std::vector<DeviceProcess *> &devices, int ms)
{
    return QTest::qWaitFor(
        [&] {
            const Json &first = devices.front()->state();
            for (DeviceProcess *d : devices) {
                const Json &s = d->state();
                if (s.is_null() || !paused(s) || s["currentTime"] != first["currentTime"])
                    return false;
            }
            return true;
        },
        ms);
}

TEST(RoomFaults, AConsoleBackFromItsOwnLostConnectionTakesTheRoomsStateInsteadOfPushingItsOwn)
{
    // A dead connection is noticed within about 2 s.
    VenueServer server(
        {.pingIntervalMs = 1000, .pingTimeoutMs = 1000, .namespaces = {}, .redisUrl = {}});
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    TwoConsoles r(server);
    ASSERT_NO_FATAL_FAILURE(r.waitJoined());
    DeviceProcess &c1 = r.c1, &c2 = r.c2, &display = r.display;
    c1.send("digit 1 +1\nstart\n");
    for (DeviceProcess *d : {&c2, &display})
        ASSERT_TRUE(d->waitFor([](const Json &s) { return s["running"] == true; }))
            << d->last.dump();

    // C1's network goes (the process stands still; to the server its connection died).
    c1.suspend();
    ASSERT_TRUE(c2.waitFor([](const Json &s) { return s["consoles"] == 1; })) << c2.last.dump();
    c2.send("pause\ndigit 0 +1\ndigit 0 +1\n");
    ASSERT_TRUE(display.waitFor([](const Json &s) {
        return paused(s) && s["currentTime"].get<int>() > 1200;
    })) << display.last.dump();
    const Json set = c2.state()["currentTime"];

    c1.resume();
    ASSERT_TRUE(c1.waitFor([&](const Json &s) {
        return joined(s) && paused(s) && s["currentTime"] == set;
    })) << c1.last.dump();
    // Long enough for a push after the rejoin to have arrived.
    QTest::qWait(2000);
    for (DeviceProcess *d : {&c1, &c2, &display})
        EXPECT_TRUE(paused(d->state()) && d->state()["currentTime"] == set)
            << dump({&c1, &c2, &display});
    EXPECT_EQ(c2.state()["stateOwner"], true);
}

TEST(RoomFaults, TwoConsolesPressingTogetherLeaveEveryDeviceInOneState)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    TwoConsoles r(server);
    ASSERT_NO_FATAL_FAILURE(r.waitJoined());
    DeviceProcess &c1 = r.c1, &c2 = r.c2, &display = r.display;
    const std::vector<DeviceProcess *> all = {&c1, &c2, &display};

    // Each trial both operators press at once, several times over, each a different digit.
    const char *const presses[][2] = {
        {"digit 1 +1\n", "digit 3 +1\n"},
        {"digit 0 +1\ndigit 1 +1\n", "digit 2 +1\ndigit 3 +1\n"},
        {"digit 3 +1\ndigit 3 +1\ndigit 3 +1\n", "digit 1 +1\ndigit 1 +1\ndigit 1 +1\n"},
        {"digit 1 -1\n", "digit 2 +1\n"},
        {"digit 2 +1\ndigit 1 +1\n", "digit 0 +1\ndigit 3 +1\n"},
        {"digit 0 +1\n", "digit 0 +1\n"},
    };
    int trial = 0;
    for (const auto &pair : presses) {
        ++trial;
        c1.send(pair[0]);
        c2.send(pair[1]);
        EXPECT_TRUE(converged(all, 5000)) << "trial " << trial << ":\n" << dump(all);
        QTest::qWait(300);
        EXPECT_TRUE(converged(all, 100)) << "trial " << trial << " after settling:\n" << dump(all);
    }
}

// A venue server with a console, a display and a bare peer joined in one room.
class PeeredRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.failure().toStdString();
        r = std::make_unique<PeeredRoom>(server);
        ASSERT_NO_FATAL_FAILURE(r->waitJoined());
    }
    VenueServer server;
    std::unique_ptr<PeeredRoom> r;
};

TEST_F(PeeredRoomTest, AForgedTimeStaysWithinWhatTheClockShows)
{
    DeviceProcess &console = r->console, &display = r->display;
    RawPeer &peer = r->peer;

    const int limit = 99 * 60 + 59;
    const struct
    {
        int sent;
        int shown;
    } cases[] = {{INT_MIN, -limit}, {INT_MAX, limit}, {-limit - 1, -limit}};
    for (const auto &c : cases) {
        peer.update({{"currentTime", c.sent}, {"reminderTime", c.sent}, {"running", true}});
        for (DeviceProcess *d : {&console, &display}) {
            ASSERT_TRUE(d->waitFor([&](const Json &s) {
                return s["running"] == true && std::abs(s["currentTime"].get<int>() - c.shown) <= 1;
            })) << c.sent
                << ": " << d->last.dump();
        }
    }
    // Past the last case's tick the overrun stays at the clock's end, never wrapping around.
    peer.update({{"currentTime", -limit}, {"running", true}});
    QTest::qWait(2500);
    for (DeviceProcess *d : {&console, &display}) {
        for (const Json &line : d->lines())
            EXPECT_GE(line["currentTime"].get<int>(), -limit) << line.dump();
        EXPECT_EQ(d->state()["currentTime"], -limit);
    }
}

TEST_F(PeeredRoomTest, AFloodOfPresetsIsKeptToTheLimitAndTheConsolesSyncStillGoesOut)
{
    DeviceProcess &console = r->console, &display = r->display;
    RawPeer &peer = r->peer;

    for (int batch = 0; batch < 5; ++batch) {
        Json presets = Json::array();
        for (int i = 0; i < 800; ++i)
            presets.push_back({{"id", "flood-" + std::to_string(batch) + "-" + std::to_string(i)},
                               {"active", true},
                               {"deleted", nullptr},
                               {"durations", {60 + i, 30}}});
        peer.update({{"presets", presets}});
    }
    // The configured limit (5): the first five of the last list.
    const Json kept = Json::array({{60, 30}, {61, 30}, {62, 30}, {63, 30}, {64, 30}});
    for (DeviceProcess *d : {&console, &display})
        ASSERT_TRUE(d->waitFor([&](const Json &s) { return s["presets"] == kept; }))
            << d->last.dump();

    // The console's sync, presets included, still reaches the display.
    console.send("digit 1 +1\nsync\n");
    ASSERT_TRUE(display.waitFor([](const Json &s) { return s["currentTime"] == 60; }))
        << display.last.dump();
    EXPECT_EQ(display.state()["presets"], kept);
}

TEST(RoomFaults, TheConsoleCountsADisplayThatLeaves)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    const QString url = server.url().toString();
    DeviceProcess console(url, room, "Console");
    ASSERT_TRUE(console.waitFor(joined)) << console.last.dump();
    auto a = std::make_unique<DeviceProcess>(url, room, "Display");
    auto b = std::make_unique<DeviceProcess>(url, room, "Display");
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }))
        << console.last.dump();
    a.reset(); // quits
    ASSERT_TRUE(console.waitFor([](const Json &s) {
        return s["displays"] == 1 && s["message"] == "room: stage, console: 1, dispaly: 1";
    })) << console.last.dump();
    b->kill(); // no goodbye: the server notices the connection close
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 0; }))
        << console.last.dump();
}

} // namespace
