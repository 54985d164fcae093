// Speaker messages between separate processes: the venue server, a cuewise-device console and
// displays, and a bare Socket.IO peer that speaks only the original room protocol (or sends what
// no device would).
#include "socketio/socket_client.h"
#include "support/device_process.h"
#include "support/venue_server.h"

#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using cuewise::testing::DeviceProcess;
using cuewise::testing::VenueServer;
using Json = nlohmann::ordered_json;

namespace {

const QString room = "stage";
const std::string ns = "com.larkspire.timer";

bool joined(const Json &s)
{
    return s["connected"] == true && s["room"] == room.toStdString();
}

// The message a state line shows: text, visible, focus, blackout (colour checked apart).
bool shows(const Json &s, const std::string &text, bool focus = false, bool blackout = false)
{
    const Json &m = s["speakerMessage"];
    return m.is_object() && m["text"] == text && m["visible"] == true && m["focus"] == focus &&
           m["blackout"] == blackout;
}

// A member of the state line's message; null when there is none.
Json messageMember(const Json &s, const char *key)
{
    const Json &m = s["speakerMessage"];
    return m.is_object() ? m[key] : Json(nullptr);
}

struct Room
{
    explicit Room(const VenueServer &server)
        : console(server.url().toString(), room, "Console")
        , a(server.url().toString(), room, "Display")
        , b(server.url().toString(), room, "Display")
    {}
    void waitJoined()
    {
        for (DeviceProcess *d : {&console, &a, &b})
            ASSERT_TRUE(d->waitFor(joined)) << d->last.dump();
        ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }))
            << console.last.dump();
    }
    // The console's message is on both displays and both receipts are counted.
    void waitEverywhere(const std::function<bool(const Json &)> &condition, int seen = 2)
    {
        for (DeviceProcess *d : {&a, &b})
            ASSERT_TRUE(d->waitFor(condition)) << d->last.dump();
        ASSERT_TRUE(console.waitFor([&](const Json &s) {
            return condition(s) && s["messageSeen"] == seen;
        })) << console.last.dump();
    }
    DeviceProcess console, a, b;
};

// A peer that knows nothing of messages: it joins as a display and keeps what it is sent.
struct OldPeer
{
    explicit OldPeer(const VenueServer &server)
        : socket(server.url(), options())
    {
        for (const char *event : {"update", "message"})
            socket.on(ns + ":" + event, [this, event](const Json &data) {
                received.push_back({event, data});
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.connected(); }, 10000));
        ack(ns + ":room:join",
            {{"rooms", {room.toStdString()}},
             {"data", {{"isConsole", false}, {"deviceUUID", "old-peer"}, {"system", "x"}}},
             {"sources", {"old-peer"}}});
        // As a display of the original protocol does on joining: ask the consoles for the state.
        notify("update:request", {{"destinations", room.toStdString()},
                                  {"socketEvent", ns + ":update"},
                                  {"tenantCode", ""}});
    }
    static cuewise::sio::ClientOptions options()
    {
        cuewise::sio::ClientOptions o;
        o.reconnection = false;
        return o;
    }
    Json ack(const std::string &event, const Json &data)
    {
        Json answer;
        bool acked = false;
        socket.emit(event, data, [&](const Json &a) {
            answer = a;
            acked = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return acked; }, 10000));
        return answer;
    }
    Json notify(const std::string &event, const Json &payload)
    {
        return ack(ns + ":notification", {{"destinations", {room.toStdString()}},
                                          {"payload", payload},
                                          {"socketEvent", ns + ":" + event},
                                          {"sources", {"old-peer"}},
                                          {"tenantCode", ""}});
    }
    std::vector<Json> states() const
    {
        std::vector<Json> out;
        for (const auto &[event, data] : received)
            if (event == "update" && data["payload"].contains("currentTime"))
                out.push_back(data["payload"]);
        return out;
    }
    cuewise::sio::Socket socket;
    std::vector<std::pair<std::string, Json>> received;
};

TEST(SpeakerMessages, ShownHiddenFocusedAndBlackedOutOnEveryDisplayWithTheReceiptsCounted)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Room r(server);
    r.waitJoined();

    r.console.send("message   Wrap up, please  \n");
    r.waitEverywhere([](const Json &s) { return shows(s, "Wrap up, please"); });
    EXPECT_EQ(r.a.state()["speakerMessage"]["color"], "white");

    r.console.send("message-color #FF8800\n");
    r.waitEverywhere([](const Json &s) { return messageMember(s, "color") == "#FF8800"; });
    r.console.send("focus on\n");
    r.waitEverywhere([](const Json &s) { return shows(s, "Wrap up, please", true); });
    r.console.send("blackout on\n");
    r.waitEverywhere([](const Json &s) { return shows(s, "Wrap up, please", true, true); });
    r.console.send("focus off\n");
    r.console.send("blackout off\n");
    r.waitEverywhere([](const Json &s) { return shows(s, "Wrap up, please"); });
    r.console.send("message\n");
    r.waitEverywhere([](const Json &s) { return messageMember(s, "visible") == false; });

    // A display joining later gets the state and then the message the console holds.
    r.console.send("digit 1 +1\n");
    r.console.send("message Interview now\n");
    r.waitEverywhere([](const Json &s) { return shows(s, "Interview now"); });
    DeviceProcess late(server.url().toString(), room, "Display");
    ASSERT_TRUE(late.waitFor([](const Json &s) {
        return joined(s) && s["currentTime"] == 60 && shows(s, "Interview now");
    })) << late.last.dump();
    EXPECT_FALSE(late.state().contains("messageSeen")) << "a display counts nothing";
    ASSERT_TRUE(r.console.waitFor([](const Json &s) {
        return s["displays"] == 3 && s["messageSeen"] == 3;
    })) << r.console.last.dump();
}

TEST(SpeakerMessages, TextsTooLongOrWithControlCharactersAreRefusedAtTheConsoleAndIgnoredFromAPeer)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    Room r(server);
    r.waitJoined();
    r.console.send("message Mic off\n");
    r.waitEverywhere([](const Json &s) { return shows(s, "Mic off"); });

    const std::string tooLong(281, 'x');
    r.console.send(("message " + tooLong + "\n").c_str());
    r.console.send("message bell\x07 here\n");
    r.console.send("message escape \x1b[2J\n");
    r.console.send("message-color blue\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.console.errors().size() == 4; }, 10000));
    const auto errors = r.console.errors();
    EXPECT_NE(errors[0].find("281 characters; at most 280"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("control characters"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("control characters"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("#RRGGBB"), std::string::npos) << errors[3];
    // Exactly 280 characters after trimming go out.
    const std::string longest(280, 'y');
    r.console.send(("message  " + longest + "  \n").c_str());
    r.waitEverywhere([&](const Json &s) { return shows(s, longest); });

    // The same sent raw by a peer: the server refuses each, and nothing reaches a display.
    OldPeer peer(server);
    const Json good = {{"id", "p1"}, {"text", "fine"}, {"color", "red"}, {"visible", true}};
    const std::vector<Json> bad = {
        {{"id", "p2"}, {"text", tooLong}, {"visible", true}},
        {{"id", "p3"}, {"text", "bell\x07"}, {"visible", true}},
        {{"id", "p4"}, {"text", "fine"}, {"visible", "yes"}},
        {{"id", 4}, {"text", "fine"}, {"visible", true}},
        {{"id", "p5"}, {"text", "fine"}, {"color", "#12"}, {"visible", true}},
    };
    for (const Json &payload : bad) {
        const Json answer = peer.notify("message", payload);
        EXPECT_TRUE(answer["err"].is_object()) << payload.dump().substr(0, 80);
    }
    // Ordered after the refused ones, a valid message from the peer shows: none of them did.
    const std::size_t from = r.a.lines().size();
    EXPECT_FALSE(peer.notify("message", good)["err"].is_object());
    ASSERT_TRUE(r.a.waitFor([](const Json &s) { return shows(s, "fine"); }));
    EXPECT_FALSE(r.a.printedSince(from, [&](const Json &s) {
        return messageMember(s, "text") != longest && messageMember(s, "text") != "fine";
    }));
}

TEST(SpeakerMessages, ADisplayOfTheOldProtocolStillGetsEveryStateBesideTheMessages)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    DeviceProcess console(server.url().toString(), room, "Console");
    DeviceProcess display(server.url().toString(), room, "Display");
    for (DeviceProcess *d : {&console, &display})
        ASSERT_TRUE(d->waitFor(joined)) << d->last.dump();
    OldPeer peer(server);
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["displays"] == 2; }));

    console.send("digit 1 +1\n");
    console.send("message Five minutes\n");
    console.send("start\n");
    console.send("focus on\n");
    console.send("pause\n");
    console.send("message\n");
    console.send("reset\n");
    ASSERT_TRUE(display.waitFor([](const Json &s) {
        return s["running"] == false && messageMember(s, "visible") == false;
    }));
    // The peer got each of the three states in the original keys and order, messages or not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.states().size() >= 4; }, 10000));
    std::vector<bool> running;
    for (const Json &state : peer.states()) {
        std::vector<std::string> keys;
        for (const auto &[key, value] : state.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"currentTime", "reminderTime", "running",
                                                  "beeping", "blinking", "member", "payload",
                                                  "presets", "presenter"}))
            << state.dump();
        running.push_back(state["running"].get<bool>());
    }
    // Its own join's answer, the digit, start, pause, reset.
    EXPECT_EQ(running, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(peer.states().back()["currentTime"], 60);
    // The console counted the real display's receipts only: the peer sends none.
    ASSERT_TRUE(console.waitFor([](const Json &s) { return s["messageSeen"] == 1; }))
        << console.last.dump();
}

} // namespace
