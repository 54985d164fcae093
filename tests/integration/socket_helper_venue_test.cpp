// SocketHelper against the real venue server: event names on the wire, listener registration,
// repeated set-up and emits across a lost connection.
#include "app/room/socket_helper.h"
#include "base/log.h"
#include "socketio/socket_client.h"
#include "support/venue_server.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace cuewise;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const std::string ns = "com.larkspire.timer";

// QTest::qWaitFor processes Qt events between checks, so socket callbacks delivered through the
// event loop can run while the test waits; it returns false if the condition still fails after 10
// seconds.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// The helper takes the URL as a std::string, and the log expectations below build their text from
// this same conversion, so both sides always match.
std::string urlOf(const VenueServer &server)
{
    return server.url().toString().toStdString();
}

// A helper whose client retries quickly, so a restarted server is found again at once.
std::unique_ptr<SocketHelper> makeHelper(std::function<std::string()> deviceUUID)
{
    // The device identifier is passed as a function rather than a value; the first test changes
    // the captured string between sends and expects the new one on the next send.
    auto helper = std::make_unique<SocketHelper>(std::move(deviceUUID));
    // Reconnection delays of 50 to 200 ms and a 1 s timeout keep each reconnect well inside
    // waitFor's 10 s limit.
    helper->tuneClientOptions = [](sio::ClientOptions &options) {
        options.reconnectionDelay = 50ms;
        options.reconnectionDelayMax = 200ms;
        options.timeout = 1000ms;
    };
    return helper;
}

// Joins a room and waits for the acknowledgement.
SocketApiResponse join(SocketHelper &helper, const std::vector<std::string> &rooms)
{
    // Stays empty until the acknowledgement callback runs, so has_value() is the signal waitFor
    // polls.
    std::optional<SocketApiResponse> answer;
    helper.roomJoin([&](const SocketApiResponse &r) { answer = r; },
                    {{"isConsole", true}, {"deviceUUID", "dev-1"}, {"system", "windows"}}, rooms);
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    // On a timeout the EXPECT above has already failed; value_or returns a default response so the
    // caller's checks fail normally instead of throwing bad_optional_access.
    return answer.value_or(SocketApiResponse{});
}

// The server answers one socket's requests in order, so once this answer is back every relay
// caused by an earlier request of the same socket has been delivered.
SocketApiResponse settle(SocketHelper &helper, const std::string &room)
{
    std::optional<SocketApiResponse> answer;
    // The member list is used both as an ordering barrier and, in the first test, to check who is
    // in the room.
    helper.roomMember([&](const SocketApiResponse &r) { answer = r; }, {room});
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
    return answer.value_or(SocketApiResponse{});
}

// One server for the tests that never stop it; each uses rooms of its own.
class SocketHelperVenueTest : public ::testing::Test
{
protected:
    // A start failure is stored rather than asserted, so SetUp can fail each test with the
    // server's own message instead of running against a server that never came up.
    static void SetUpTestSuite()
    {
        shared = new VenueServer;
        if (!shared->start())
            failure = shared->failure().toStdString();
    }
    // Deletes the server made in SetUpTestSuite and clears the pointer so nothing later holds a
    // dangling one.
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(failure.empty()) << failure; }

    static VenueServer *shared;
    static std::string failure;
    // Bound when each fixture is built, which is after SetUpTestSuite has set shared.
    VenueServer &server = *shared;
};
VenueServer *SocketHelperVenueTest::shared = nullptr;
std::string SocketHelperVenueTest::failure;

TEST_F(SocketHelperVenueTest, NamespacedEventNamesReachTheServer)
{
    std::string deviceUUID = "dev-1";
    // The lambda captures deviceUUID by reference, so the later assignment to "dev-2" is seen by
    // the next send.
    auto helper = makeHelper([&] { return deviceUUID; });
    helper->initSocket(ns, {}, urlOf(server));
    helper->connect();

    // Sent before the connection is up: queued by the client, answered after connect.
    ASSERT_FALSE(helper->connected());
    // Started before the join so it records the "room:join" entry written when the request goes
    // out.
    LogCapture capture;
    const SocketApiResponse joined = join(*helper, {"Hall A"});
    EXPECT_TRUE(helper->connected());
    EXPECT_FALSE(joined.err.has_value());
    EXPECT_EQ(joined.total, 1);
    ASSERT_EQ(joined.data.size(), 1u);
    EXPECT_EQ(joined.data[0]["room"], "Hall A");

    // The entry's text shows connect:false because the request was made before the connection
    // existed; the payload has the rooms, the data given to join and sources filled from the
    // device identifier, in insertion order.
    const auto entry = std::find_if(capture.entries.begin(), capture.entries.end(),
                                    [](const LogEntry &e) { return e.name == "room:join"; });
    ASSERT_NE(entry, capture.entries.end());
    EXPECT_EQ(entry->text, "deviceUUID:dev-1\nsocketUrl:" + urlOf(server) +
                               "\nconnect:false\ntoServerEvent:com.larkspire.timer:room:join\n"
                               "payload:{\"rooms\":[\"Hall A\"],\"data\":{\"isConsole\":true,"
                               "\"deviceUUID\":\"dev-1\",\"system\":\"windows\"},"
                               "\"sources\":[\"dev-1\"]}");

    const SocketApiResponse members = settle(*helper, "Hall A");
    ASSERT_EQ(members.data.size(), 1u);
    EXPECT_EQ(members.data[0]["members"].size(), 1u);
    EXPECT_EQ(members.data[0]["members"][0]["data"]["isConsole"], true);

    // Registration uses the prefixed name, ns + ":update", so a listener for the bare name is
    // never added.
    helper->on("update", [&](const Json &) {});
    EXPECT_TRUE(helper->socket->hasListeners(ns + ":update"));
    EXPECT_FALSE(helper->socket->hasListeners("update"));

    // The device identifier is asked for on each send, not remembered from the first.
    deviceUUID = "dev-2";
    std::vector<Json> relayed;
    helper->on("blink", [&](const Json &data) { relayed.push_back(data); });
    SocketNotificationPayload blink({"Hall A"}, {{"blinking", 99}}, "blink", {}, "T1");
    // notification fills in the payload object itself: after the call socketEvent is "blink"
    // prefixed with ns, and sources is {"dev-2"}, read from the changed identifier.
    helper->notification(blink);
    EXPECT_EQ(blink.socketEvent, ns + ":blink");
    EXPECT_EQ(blink.sources, std::vector<std::string>{"dev-2"});
    // The server relays the notification to every member of "Hall A", this socket included, so the
    // listener above receives it.
    ASSERT_TRUE(waitFor([&] { return !relayed.empty(); }));
    EXPECT_EQ(relayed[0]["socketEvent"], ns + ":blink");
    EXPECT_EQ(relayed[0]["sources"], Json({"dev-2"}));

    // A refused request comes back as an error response.
    const SocketApiResponse refused = join(*helper, {});
    ASSERT_TRUE(refused.err.has_value());
    EXPECT_TRUE(refused.err->hasError);
    EXPECT_FALSE(refused.err->message.empty());
    EXPECT_TRUE(refused.data.empty());
    EXPECT_EQ(refused.total, 0);
}

TEST_F(SocketHelperVenueTest, WithoutANamespaceNamesGoOutBare)
{
    auto helper = makeHelper([] { return "dev-1"; });
    // With no namespace the listener and the request both keep their bare names.
    helper->initSocket(std::nullopt, {}, urlOf(server));

    helper->on("update", [](const Json &) {});
    EXPECT_TRUE(helper->socket->hasListeners("update"));
    // The venue server only knows the namespaced request, so the bare one is refused by name.
    const SocketApiResponse answer = join(*helper, {"Hall A"});
    ASSERT_TRUE(answer.err.has_value());
    EXPECT_EQ(answer.err->message, "unknown event \"room:join\"");
}

TEST_F(SocketHelperVenueTest, TheFirstListenerForAnEventStays)
{
    auto helper = makeHelper([] { return "dev-1"; });
    helper->initSocket(ns, {}, urlOf(server));
    int first = 0;
    int second = 0;
    // The second registration for the same event is ignored, so only the first lambda ever counts.
    helper->on("update", [&](const Json &) { ++first; });
    helper->on("update", [&](const Json &) { ++second; });
    join(*helper, {"Hall C"});

    helper->notification(SocketNotificationPayload({"Hall C"}, nullptr, "update", {}, ""));
    // Once this answer is back the relayed "update" has been delivered, so the counts are final.
    settle(*helper, "Hall C");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(SocketHelperVenueTest, AFailingListenerEndsOnlyThatEvent)
{
    auto helper = makeHelper([] { return "dev-1"; });
    helper->initSocket(ns, {}, urlOf(server));
    int calls = 0;
    // Each throw is caught and logged; the connection stays up, and the next "update" still
    // reaches this listener, giving calls == 2 and two matching log entries.
    helper->on("update", [&](const Json &) {
        ++calls;
        throw SocketMessageError("\"sources\" is not a list");
    });
    join(*helper, {"Hall D"});

    LogCapture capture;
    for (int i = 0; i < 2; ++i)
        helper->notification(SocketNotificationPayload({"Hall D"}, nullptr, "update", {}, ""));
    settle(*helper, "Hall D");
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(helper->connected());
    const auto logged =
        std::count_if(capture.entries.begin(), capture.entries.end(), [](const LogEntry &e) {
            return e.level == 100 && e.text.find("\"sources\" is not a list") != std::string::npos;
        });
    EXPECT_EQ(logged, 2);
}

TEST_F(SocketHelperVenueTest, ASecondInitSocketChangesNothing)
{
    auto helper = makeHelper([] { return "dev-1"; });
    std::vector<std::string> firstConnects;
    int secondConnects = 0;

    LogCapture capture;
    helper->initSocket(
        ns, [&](const Json &id) { firstConnects.push_back(id); }, urlOf(server));
    // Kept as a raw pointer only to compare identity after the second call.
    const sio::Socket *socket = helper->socket.get();
    // Another namespace, connect handler and an unreachable URL; none of them replace what the
    // first call set.
    helper->initSocket(
        "other", [&](const Json &) { ++secondConnects; }, "http://127.0.0.1:1/x");

    EXPECT_EQ(helper->socket.get(), socket);
    EXPECT_EQ(helper->url, urlOf(server));
    EXPECT_EQ(helper->nameSpace, ns);
    // Only the first call's connect handler is registered.
    EXPECT_EQ(helper->onConnectHandlers.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return !firstConnects.empty(); }));
    // The connect handler receives the socket id as Json, which equals the optional id once
    // connected.
    EXPECT_EQ(firstConnects[0], helper->socket->id());
    EXPECT_EQ(secondConnects, 0);
    EXPECT_TRUE(capture.contains("create socket: " + urlOf(server) + " " + ns));
    EXPECT_TRUE(
        capture.contains("Connection established: " + *helper->socket->id() + " " + urlOf(server)));
}

// Uses its own server, not the shared one, because it stops and restarts it.
TEST(SocketHelperVenueReconnectTest, AnEmitWhileDisconnectedArrivesAfterTheReconnect)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    auto helper = makeHelper([] { return "dev-1"; });
    int connects = 0;
    helper->initSocket(
        ns, [&](const Json &) { ++connects; }, urlOf(server));
    std::vector<Json> disconnects;
    int connectErrors = 0;
    helper->addHandler(helper->onDisconnectHandlers, "probe",
                       [&](const Json &reason) { disconnects.push_back(reason); });
    helper->addHandler(helper->onConnectErrorHandlers, "probe",
                       [&](const Json &) { ++connectErrors; });
    ASSERT_TRUE(waitFor([&] { return helper->connected(); }));

    LogCapture capture;
    server.stop();
    // Waits for both a disconnect and at least one failed reconnect attempt, so the emit below is
    // made while really offline.
    ASSERT_TRUE(waitFor([&] { return !disconnects.empty() && connectErrors > 0; }));
    EXPECT_FALSE(helper->connected());
    EXPECT_TRUE(capture.contains("Connection Disconnection"));
    EXPECT_TRUE(capture.contains("onConnectError "));

    std::optional<SocketApiResponse> answer;
    // Made while disconnected; the request is held and sent after the restart, and its answer
    // arrives then.
    helper->roomJoin([&](const SocketApiResponse &r) { answer = r; }, Json::object(), {"Hall B"});
    ASSERT_TRUE(server.restart()) << server.failure().toStdString();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->err.has_value());
    EXPECT_EQ(answer->total, 1);
    // The connect handler runs again on every reconnection.
    EXPECT_EQ(connects, 2);
}

} // namespace
