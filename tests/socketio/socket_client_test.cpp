// The socket against a scripted in-process server, for what the real server never does: malformed
// frames, refusals, silent servers, connections cut with requests in flight.
#include "base/log.h"
#include "socketio/socket_client.h"

#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using namespace cuewise;
using namespace cuewise::sio;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

class ScriptedServer : public QObject
{
public:
    ScriptedServer()
        : server("scripted", QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, which url() reads back through serverPort(), so
        // each test's server gets its own port.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, this, [this] {
            // Drains every pending connection; the newest becomes `current`, so after a reconnect
            // send() targets the second connection rather than the closed first. `connections`
            // counts accepted attempts, which the reconnect tests compare, e.g. 2 after one drop.
            while (auto *ws = server.nextPendingConnection()) {
                ws->setParent(this);
                ++connections;
                current = ws;
                requestUrl = ws->requestUrl();
                venueHeader = ws->request().rawHeader("X-Venue");
                QObject::connect(ws, &QWebSocket::textMessageReceived, this,
                                 [this, ws](const QString &text) { onText(ws, text); });
                // With sendOpen false this Engine.IO open packet never comes, and the client can
                // only give up on its timeout, as in the "no open packet" case.
                if (sendOpen)
                    ws->sendTextMessage(
                        R"(0{"sid":"e","upgrades":[],"pingInterval":60000,"pingTimeout":60000})");
            }
        });
    }

    // `nsp` is appended as the path and may carry a query, as "/ns?token=t1" in the ping test,
    // where the server then sees path "/socket.io/" with the query kept.
    QUrl url(const QString &nsp = "/ns") const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(nsp));
    }

    // Needs a connection first: `current` stays null until one arrives.
    void send(const std::string &text) { current->sendTextMessage(QString::fromStdString(text)); }

    // Exact match against every text frame received so far, across all connections.
    bool received(const std::string &text) const
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    QWebSocketServer server;
    QWebSocket *current = nullptr;
    QUrl requestUrl;
    QByteArray venueHeader;
    int connections = 0;
    bool sendOpen = true;
    // The answer to the client's namespace CONNECT; the refusal cases overwrite it with an error
    // or a reply lacking "sid".
    std::string connectReply = R"(40/ns,{"sid":"sock-1"})";
    // Every text frame from every connection in arrival order, never cleared, so it spans
    // reconnects.
    std::vector<std::string> texts;

private:
    void onText(QWebSocket *ws, const QString &text)
    {
        texts.push_back(text.toStdString());
        // Only the exact frame "40/ns," is answered; every other frame is just recorded.
        if (text == "40/ns,")
            ws->sendTextMessage(QString::fromStdString(connectReply));
    }
};

// Back-off of 20 to 50ms keeps several reconnects well inside waitFor's 5000ms limit.
ClientOptions fastOptions()
{
    ClientOptions options;
    options.reconnectionDelay = 20ms;
    options.reconnectionDelayMax = 50ms;
    options.timeout = 2000ms;
    return options;
}

// Records every state event as "name data".
std::vector<std::string> *recordStates(Socket &socket)
{
    // Heap-allocated so the listeners can hold a plain pointer; the caller takes ownership in a
    // unique_ptr.
    auto *events = new std::vector<std::string>;
    for (const char *name : {"connect", "connect_error", "error", "disconnect"})
        socket.on(name, [events, name](const Json &data) {
            // The data is dumped as JSON, so a connect with socket id "sock-1" records `connect
            // "sock-1"`.
            events->push_back(std::string(name) + " " + data.dump());
        });
    return events;
}

bool waitFor(const std::function<bool()> &condition)
{
    // Turns the event loop until the condition holds or 5000ms pass; a false result makes the
    // ASSERT_TRUE callers fail.
    return QTest::qWaitFor(condition, 5000);
}

TEST(SocketClientTest, DropsMalformedFramesAndFailingListenersAndStaysConnected)
{
    ScriptedServer server;
    LogCapture capture;
    Socket socket(server.url(), fastOptions());
    std::unique_ptr<std::vector<std::string>> states(recordStates(socket));
    std::vector<Json> updates;
    // This throwing listener comes first; the second one must still receive both updates, so one
    // failing listener does not stop the others.
    socket.on("ns:update", [](const Json &) { throw std::runtime_error("listener bug"); });
    socket.on("ns:update", [&](const Json &data) { updates.push_back(data); });
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    EXPECT_EQ(socket.id(), "sock-1");
    EXPECT_EQ(*states, std::vector<std::string>{R"(connect "sock-1")"});

    // Each frame is wrong in its own way (empty, unknown type, truncated JSON, reserved event
    // name, binary packet, foreign namespace, an ack nobody waits for, and more); none may produce
    // an update or a state event.
    for (const char *bad : {"", "9", "42/ns,[\"ns:update\",", "42/ns,[\"connect\",\"fake\"]",
                            "451-/ns,[\"ns:update\",{\"_placeholder\":true,\"num\":0}]",
                            "42/other,[\"ns:update\",1]", "43/ns,99[{}]", "bAQID"})
        server.send(bad);
    // A binary websocket frame, logged separately as "dropped binary frame from server".
    server.current->sendBinaryMessage(QByteArray("\x04\x01", 2));
    server.send(R"(42/ns,["ns:update",{"currentTime":5}])");
    // An event without data reaches the listener as null, checked as updates[1].
    server.send(R"(42/ns,["ns:update"])");
    // Both valid frames follow the bad ones on the same connection, so two updates mean every bad
    // frame was already handled.
    ASSERT_TRUE(waitFor([&] { return updates.size() == 2; }));

    EXPECT_EQ(updates[0], Json({{"currentTime", 5}}));
    EXPECT_TRUE(updates[1].is_null());
    EXPECT_TRUE(socket.connected());
    // Only the first connect: no bad frame raised connect_error, error or disconnect.
    EXPECT_EQ(states->size(), 1u);
    EXPECT_TRUE(capture.contains("dropped frame from server (binary packets are not supported)"));
    EXPECT_TRUE(capture.contains("dropped frame from server (EVENT uses the reserved name"));
    EXPECT_TRUE(capture.contains("dropped frame from server (packet for another namespace)"));
    EXPECT_TRUE(capture.contains("dropped binary frame from server"));
    EXPECT_TRUE(capture.contains("listener of \"ns:update\" failed: listener bug"));
}

TEST(SocketClientTest, AnswersPingsAndNamesTheNamespaceInEveryPacket)
{
    ScriptedServer server;
    auto options = fastOptions();
    options.extraHeaders = {{"X-Venue", "hall-a"}};
    // The token query must survive; the client appends EIO=4 and transport=websocket after it, as
    // checked below.
    Socket socket(server.url("/ns?token=t1"), options);
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    EXPECT_EQ(server.requestUrl.path(), "/socket.io/");
    EXPECT_EQ(server.requestUrl.query(), "token=t1&EIO=4&transport=websocket");
    EXPECT_EQ(server.venueHeader, "hall-a");
    // An Engine.IO ping from the server, which the client answers with "3".
    server.send("2");
    ASSERT_TRUE(waitFor([&] { return server.received("3"); }));

    Json answer;
    // The first acknowledged emit gets id 0, which appears between the namespace comma and the
    // array.
    socket.emit("ns:room:join", {{"rooms", {"r"}}}, [&](const Json &a) { answer = a; });
    ASSERT_TRUE(
        waitFor([&] { return server.received(R"(42/ns,0["ns:room:join",{"rooms":["r"]}])"); }));
    // Only the first ack argument reaches the callback; "ignored" is dropped.
    server.send(R"(43/ns,0[{"total":1},"ignored"])");
    ASSERT_TRUE(waitFor([&] { return !answer.is_null(); }));
    EXPECT_EQ(answer, Json({{"total", 1}}));
    // The namespace CONNECT is the very first frame the client sent.
    EXPECT_EQ(server.texts.front(), "40/ns,");
}

TEST(SocketClientTest, DropsAcksInFlightOnDisconnectButSendsQueuedEmitsAfterReconnect)
{
    ScriptedServer server;
    LogCapture capture;
    Socket socket(server.url(), fastOptions());
    std::unique_ptr<std::vector<std::string>> states(recordStates(socket));
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));

    int lostAcks = 0;
    socket.emit("ns:a", 1, [&](const Json &) { ++lostAcks; });
    ASSERT_TRUE(waitFor([&] { return server.received(R"(42/ns,0["ns:a",1])"); }));
    server.send("41/ns,"); // server-side disconnect, request 0 unanswered
    ASSERT_TRUE(waitFor([&] { return !socket.connected(); }));
    EXPECT_EQ(states->back(), R"(disconnect "io server disconnect")");
    EXPECT_TRUE(capture.contains("1 pending acknowledgement(s) dropped: io server disconnect"));

    Json queuedAnswer;
    // Emitted while disconnected: both are queued and sent after the reconnect, in emit order, and
    // the ack id goes on to 1 instead of starting again at 0.
    socket.emit("ns:b", 2, [&](const Json &a) { queuedAnswer = a; });
    socket.emit("ns:c", 3);
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    EXPECT_EQ(server.connections, 2);
    ASSERT_TRUE(waitFor([&] { return server.received(R"(42/ns,["ns:c",3])"); }));
    const auto b = std::find(server.texts.begin(), server.texts.end(), R"(42/ns,1["ns:b",2])");
    const auto c = std::find(server.texts.begin(), server.texts.end(), R"(42/ns,["ns:c",3])");
    // `b` found before `c` in `texts` shows the queue kept its order.
    EXPECT_LT(b, c);
    server.send(R"(43/ns,0["late"])"); // answer for the dropped request: nobody waits for it
    server.send(R"(43/ns,1["ok"])");
    ASSERT_TRUE(waitFor([&] { return !queuedAnswer.is_null(); }));
    EXPECT_EQ(queuedAnswer, "ok");
    // The callback for id 0 was dropped at the disconnect, so the late reply to id 0 called
    // nothing.
    EXPECT_EQ(lostAcks, 0);
    EXPECT_EQ(states->back(), R"(connect "sock-1")");
}

TEST(SocketClientTest, RefusalsAndSilentServersGiveConnectErrorsAndNewAttempts)
{
    struct Case
    {
        const char *name;
        bool sendOpen;
        std::string connectReply;
        std::string expectedError;
    };
    const Case cases[] = {
        {"refused", true, R"(44/ns,{"message":"Invalid namespace"})",
         R"(connect_error {"message":"Invalid namespace"})"},
        {"refused with text", true, R"(44/ns,"nope")", R"(connect_error {"message":"nope"})"},
        {"no socket id", true, R"(40/ns,{})",
         R"(connect_error {"message":"CONNECT reply without a socket id"})"},
        {"no open packet", false, "", R"(connect_error {"message":"timeout"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.sendOpen = c.sendOpen;
        server.connectReply = c.connectReply;
        auto options = fastOptions();
        // A short timeout makes the silent server fail quickly enough for a second attempt to come
        // within waitFor.
        options.timeout = 200ms;
        Socket socket(server.url(), options);
        std::unique_ptr<std::vector<std::string>> states(recordStates(socket));
        // Waits for a first error and a new connection, showing each failure leads to another
        // attempt.
        ASSERT_TRUE(waitFor([&] { return server.connections >= 2 && states->size() >= 1; }));
        EXPECT_EQ(states->front(), c.expectedError);
        EXPECT_FALSE(socket.connected());
        EXPECT_FALSE(socket.id());
        // Stops further attempts before this iteration's server is destroyed.
        socket.disconnect();
    }
}

TEST(SocketClientTest, DisconnectStopsReconnectingUntilConnectIsCalled)
{
    ScriptedServer server;
    Socket socket(server.url(), fastOptions());
    std::unique_ptr<std::vector<std::string>> states(recordStates(socket));
    // The automatic start has not run yet at this point, so no connection ever opens.
    socket.disconnect(); // before the automatic start
    QTest::qWait(50);
    EXPECT_EQ(server.connections, 0);

    socket.connect();
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    socket.disconnect();
    EXPECT_FALSE(socket.connected());
    EXPECT_EQ(states->back(), R"(disconnect "io client disconnect")");
    // A client-side disconnect first sends the namespace DISCONNECT "41/ns,".
    ASSERT_TRUE(waitFor([&] { return server.received("41/ns,"); }));
    // 150ms is three times the 50ms maximum delay.
    QTest::qWait(150); // several back-off periods: no new attempt may start
    EXPECT_EQ(server.connections, 1);

    socket.connect();
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    EXPECT_EQ(server.connections, 2);
}

TEST(SocketClientTest, ServerEventNamedErrorNeverReachesTheErrorListeners)
{
    ScriptedServer server;
    Socket socket(server.url(), fastOptions());
    std::unique_ptr<std::vector<std::string>> states(recordStates(socket));
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));
    bool marked = false;
    socket.on("ns:mark", [&](const Json &) { marked = true; });
    // A server event named "error" must not reach the error listeners; the later ns:mark shows the
    // forged frame was already handled and the connection still delivers events.
    server.send(R"(42/ns,["error",{"message":"forged"}])");
    server.send(R"(42/ns,["ns:mark"])");
    ASSERT_TRUE(waitFor([&] { return marked; }));
    EXPECT_EQ(*states, std::vector<std::string>{R"(connect "sock-1")"});
}

TEST(SocketClientTest, OversizeMessageDropsTheConnectionAndANewOneFollows)
{
    ScriptedServer server;
    LogCapture capture;
    Socket socket(server.url(), fastOptions());
    std::unique_ptr<std::vector<std::string>> states(recordStates(socket));
    std::vector<Json> updates;
    socket.on("ns:update", [&](const Json &data) { updates.push_back(data); });
    ASSERT_TRUE(waitFor([&] { return socket.connected(); }));

    // An event and a ping, each beyond the limit: neither is delivered nor echoed.
    const std::string blob(maxIncomingMessageBytes + 1, 'x');
    server.send(R"(42/ns,["ns:update",")" + blob + R"("])");
    // The oversize frame closes the connection and a second one follows; its update is never
    // delivered.
    ASSERT_TRUE(waitFor([&] { return server.connections == 2 && socket.connected(); }));
    // An oversize ping: had it been answered, the server would have received "3" plus the blob,
    // which is checked absent below.
    server.send("2" + blob);
    ASSERT_TRUE(waitFor([&] { return server.connections == 3 && socket.connected(); }));
    server.send(R"(42/ns,["ns:update",1])");
    ASSERT_TRUE(waitFor([&] { return !updates.empty(); }));
    EXPECT_EQ(updates, std::vector<Json>{1});
    EXPECT_FALSE(server.received("3" + blob));
    // Each oversize frame caused exactly one "transport close" disconnect.
    EXPECT_EQ(std::count(states->begin(), states->end(), R"(disconnect "transport close")"), 2);
}

TEST(SocketClientTest, ListenersAreKeptPerNameAndReported)
{
    // autoConnect is off, so no connection is attempted and only the listener bookkeeping is
    // exercised.
    Socket socket(QUrl("http://127.0.0.1:1/ns"), [] {
        ClientOptions o;
        o.autoConnect = false;
        return o;
    }());
    EXPECT_EQ(socket.nsp(), "/ns");
    EXPECT_FALSE(socket.hasListeners("ns:update"));
    socket.on("ns:update", [](const Json &) {});
    EXPECT_TRUE(socket.hasListeners("ns:update"));
    // Names match exactly: "update" does not match "ns:update".
    EXPECT_FALSE(socket.hasListeners("update"));
    socket.off("ns:update");
    EXPECT_FALSE(socket.hasListeners("ns:update"));
    // A URL without a path gives the root namespace "/".
    EXPECT_EQ(Socket(QUrl("http://127.0.0.1:1"), {.autoConnect = false}).nsp(), "/");
}

} // namespace
