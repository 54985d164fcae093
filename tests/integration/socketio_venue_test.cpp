// The Socket.IO client against the real venue server: nothing mocked at the wire.
#include "base/log.h"
#include "socketio/socket_client.h"
#include "support/venue_server.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace cuewise;
using namespace cuewise::sio;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The raw client takes event names as given, so each one is spelled out with this prefix and a
// colon.
const std::string ns = "com.larkspire.timer";

// Short reconnection delays and a 1 s timeout so reconnects happen well inside waitFor's 10 s
// limit.
ClientOptions fastOptions()
{
    ClientOptions options;
    options.reconnectionDelay = 50ms;
    options.reconnectionDelayMax = 200ms;
    options.timeout = 1000ms;
    return options;
}

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// Records connect, connect_error and disconnect as (name, data) pairs in arrival order, so tests
// can check both the sequence and the counts.
struct StateLog
{
    explicit StateLog(Socket &socket)
    {
        for (const char *name : {"connect", "connect_error", "disconnect"})
            socket.on(name, [this, name](const Json &data) { events.emplace_back(name, data); });
    }
    // For example, after one stop and restart the "connect" count is 2.
    int count(const std::string &name) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const auto &e) { return e.first == name; }));
    }
    std::vector<std::pair<std::string, Json>> events;
};

// Same body shape the helper sends for a join: rooms, device data and sources.
Json joinRequest(const std::string &room)
{
    return {{"rooms", {room}},
            {"data", {{"isConsole", true}, {"deviceUUID", "dev-1"}, {"system", "windows"}}},
            {"sources", {"dev-1"}}};
}

// Sends a request and waits for its acknowledgement.
Json roundTrip(Socket &socket, const std::string &event, const Json &data)
{
    std::optional<Json> answer;
    socket.emit(event, data, [&](const Json &a) { answer = a; });
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); })) << event;
    return answer.value_or(Json());
}

TEST(SocketIoVenueTest, ConnectsWithAnIdAndRoundTripsRequests)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    // No explicit connect call: the test only waits for connected() after construction.
    Socket socket(server.url(), fastOptions());
    StateLog states(socket);
    std::vector<Json> joined;
    socket.on(ns + ":room:join:success", [&](const Json &data) { joined.push_back(data); });
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));

    ASSERT_TRUE(socket.id());
    EXPECT_FALSE(socket.id()->empty());
    // The first recorded event is connect, carrying the socket id as its data.
    EXPECT_EQ(states.events.front(), std::make_pair(std::string("connect"), Json(*socket.id())));
    const QString connectLine = QString("connect /%1 %2 ")
                                    .arg(QString::fromStdString(ns))
                                    .arg(QString::fromStdString(*socket.id()));
    // The server logs one line per namespace connection, holding the namespace and socket id;
    // exactly one must appear.
    EXPECT_TRUE(waitFor([&] { return server.countLines(connectLine) == 1; }));

    const Json join = roundTrip(socket, ns + ":room:join", joinRequest("stage-1"));
    EXPECT_EQ(join["data"], Json::parse(R"([{"room":"stage-1"}])"));
    EXPECT_EQ(join["total"], 1);
    // Key order as the server wrote it.
    EXPECT_EQ(join.begin().key(), "data");
    ASSERT_TRUE(waitFor([&] { return !joined.empty(); }));
    // The join-success broadcast lists this socket among the room members.
    EXPECT_EQ(joined[0]["data"][0]["members"][0]["id"], *socket.id());

    std::vector<Json> relayed;
    socket.on(ns + ":update", [&](const Json &data) { relayed.push_back(data); });
    const Json envelope = {{"destinations", {"stage-1"}},
                           {"payload", {{"currentTime", 300}}},
                           {"socketEvent", ns + ":update"},
                           {"sources", {"dev-1"}},
                           {"tenantCode", nullptr}};
    const Json sent = roundTrip(socket, ns + ":notification", envelope);
    EXPECT_EQ(sent["total"], 1);
    ASSERT_TRUE(waitFor([&] { return !relayed.empty(); }));
    // Comparing the dumps checks the relay is byte for byte the envelope sent, including key order
    // and the null tenantCode.
    EXPECT_EQ(relayed[0].dump(), envelope.dump());

    const Json refused = roundTrip(socket, ns + ":room:join", {{"rooms", Json::array()}});
    EXPECT_TRUE(refused["err"]["hasError"].get<bool>());
}

TEST(SocketIoVenueTest, EmitWhileServerIsDownArrivesOnceAfterItReturns)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Socket socket(server.url(), fastOptions());
    StateLog states(socket);
    int relayed = 0;
    socket.on(ns + ":update", [&](const Json &) { ++relayed; });
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));

    server.stop();
    ASSERT_TRUE(waitFor([&] { return !socket.connected(); }));
    // At least one failed reconnect before emitting, so both requests are sent while the server is
    // unreachable.
    ASSERT_TRUE(waitFor([&] { return states.count("connect_error") >= 1; }));

    std::optional<Json> joinAnswer;
    std::optional<Json> notifyAnswer;
    // Both requests are held while offline and go out in this order after the restart.
    socket.emit(ns + ":room:join", joinRequest("stage-2"), [&](const Json &a) { joinAnswer = a; });
    socket.emit(ns + ":notification",
                {{"destinations", {"stage-2"}},
                 {"payload", nullptr},
                 {"socketEvent", ns + ":update"},
                 {"sources", {"dev-1"}},
                 {"tenantCode", ""}},
                [&](const Json &a) { notifyAnswer = a; });

    ASSERT_TRUE(server.restart()) << server.failure().toStdString();
    ASSERT_TRUE(waitFor([&] { return notifyAnswer.has_value(); }));
    ASSERT_TRUE(joinAnswer.has_value());
    EXPECT_EQ((*joinAnswer)["total"], 1);
    EXPECT_EQ((*notifyAnswer)["total"], 1); // the join went first
    // The server answers one socket's requests in order: after this answer every relay of the
    // queued notification has been delivered.
    roundTrip(socket, ns + ":room:member", {{"rooms", {"stage-2"}}, {"sources", {"dev-1"}}});
    // The notification was relayed once, not repeated on reconnect.
    EXPECT_EQ(relayed, 1);
    EXPECT_EQ(server.countLines("join /" + QString::fromStdString(ns)), 1);
    EXPECT_EQ(states.count("connect"), 2);
}

TEST(SocketIoVenueTest, FrozenServerIsNoticedByPingTimeoutAndReconnectedAfterThaw)
{
    // A 200 ms ping interval and 200 ms timeout let a frozen server be noticed quickly.
    VenueServer server({.pingIntervalMs = 200, .pingTimeoutMs = 200});
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Socket socket(server.url(), fastOptions());
    StateLog states(socket);
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    const auto firstId = socket.id();

    server.freeze();
    ASSERT_TRUE(waitFor([&] { return states.count("disconnect") == 1; }));
    // The last event is the disconnect, and its reason is "ping timeout".
    EXPECT_EQ(states.events.back().second, "ping timeout");
    EXPECT_FALSE(socket.connected());

    server.thaw();
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    // A reconnection gets a new socket id.
    EXPECT_NE(socket.id(), firstId);
    EXPECT_EQ(states.count("connect"), 2);
    EXPECT_EQ(roundTrip(socket, ns + ":room:join", joinRequest("stage-3"))["total"], 1);
}

TEST(SocketIoVenueTest, UnknownNamespaceGivesConnectErrorAndKeepsTrying)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    // Each URL is tried in turn, with its own socket and log.
    for (const QString nsp : {"/no.such.namespace", ""}) {
        SCOPED_TRACE(nsp.toStdString());
        Socket socket(server.url(nsp), fastOptions());
        StateLog states(socket);
        // Two or more connect_errors show the client keeps retrying after the namespace is
        // refused.
        ASSERT_TRUE(waitFor([&] { return states.count("connect_error") >= 2; }));
        EXPECT_EQ(states.events.front().second, Json({{"message", "Invalid namespace"}}));
        EXPECT_FALSE(socket.connected());
        EXPECT_EQ(states.count("connect"), 0);
        // Stops the retries before the socket is destroyed and the next one is made.
        socket.disconnect();
    }
}

} // namespace
