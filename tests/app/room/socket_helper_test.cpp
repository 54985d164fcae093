// SocketHelper without a server: handler lists, failures before a socket exists, and the
// decoding of acknowledgements.
#include "app/room/socket_helper.h"
#include "base/log.h"
#include "base/service_registry.h"
#include "net/my_http_overrides.h"
#include "socketio/socket_client.h"
#include "support/notice_recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// failureOf runs f and returns the message of any std::exception it throws, or "no failure" when
// it returns normally. This lets an expected failure be compared as a plain string, including
// inside a table of cases.
std::string failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no failure";
}

// Handlers "a", "b" and "c" share the disconnect list, and callHandler gives each the same payload
// in the order they were added. The throw in "b" must not stop "c". So the run list holds only a
// and c, and exactly one log entry carries b's message at level 100.
TEST(SocketHelperTest, AThrowingHandlerIsLoggedAndTheOthersStillRun)
{
    SocketHelper helper([] { return "dev-1"; });
    std::vector<std::string> ran;
    helper.addHandler(helper.onDisconnectHandlers, "a",
                      [&](const Json &d) { ran.push_back("a:" + d.get<std::string>()); });
    helper.addHandler(helper.onDisconnectHandlers, "b",
                      [](const Json &) { throw std::runtime_error("handler b failed"); });
    helper.addHandler(helper.onDisconnectHandlers, "c",
                      [&](const Json &d) { ran.push_back("c:" + d.get<std::string>()); });

    LogCapture capture;
    SocketHelper::callHandler(helper.onDisconnectHandlers, "transport close");
    EXPECT_EQ(ran, (std::vector<std::string>{"a:transport close", "c:transport close"}));
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].text, "handler b failed");
    EXPECT_EQ(capture.entries[0].level, 100);
}

// Adding ".onConnect" a second time replaces the entry in its first slot instead of appending, so
// the list stays at two. Calling the list then sets seen to "new", which shows the old lambda no
// longer runs.
TEST(SocketHelperTest, AddHandlerReplacesAnEntryOfTheSameName)
{
    SocketHelper helper([] { return "dev-1"; });
    std::string seen;
    helper.addHandler(helper.onConnectHandlers, ".onConnect", [&](const Json &) { seen = "old"; });
    helper.addHandler(helper.onConnectHandlers, "other", [](const Json &) {});
    helper.addHandler(helper.onConnectHandlers, ".onConnect", [&](const Json &) { seen = "new"; });

    ASSERT_EQ(helper.onConnectHandlers.size(), 2u);
    EXPECT_EQ(helper.onConnectHandlers[0].name, ".onConnect");
    SocketHelper::callHandler(helper.onConnectHandlers, "id");
    EXPECT_EQ(seen, "new");
    // Adding an entry puts the process-wide HTTP settings in force before any connection.
    EXPECT_TRUE(MyHttpOverrides::installed());
}

// The helper's socket was never created, and each case pairs a call with the exact message it must
// throw. roomMember and notification report the emitWithAck message, which shows both pass through
// emitWithAck. After all the failures, connected() is still false.
TEST(SocketHelperTest, OperationsThatNeedASocketFailWithoutOne)
{
    SocketHelper helper([] { return "dev-1"; });
    helper.nameSpace = "com.larkspire.timer";
    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *failure;
    };
    const Case cases[] = {
        {"connect", [&] { helper.connect(); }, "SocketHelper.connect: socket is null"},
        {"on", [&] { helper.on("update", [](const Json &) {}); }, "SocketHelper: socket is null"},
        {"emitWithAck",
         [&] { helper.emitWithAck("room:join", Json::object(), {}, true, "room:join"); },
         "SocketHelper.emitWithAck: socket is null"},
        {"roomMember", [&] { helper.roomMember({}, {"Hall A"}); },
         "SocketHelper.emitWithAck: socket is null"},
        {"notification",
         [&] {
             helper.notification(SocketNotificationPayload({"Hall A"}, nullptr, "update", {}, {}));
         },
         "SocketHelper.emitWithAck: socket is null"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failureOf(c.call), c.failure) << c.name;
    EXPECT_FALSE(helper.connected());
}

// The size limit is checked on the encoded notification. sized measures the dumped message with an
// empty "pad" and then fills pad with the difference. For example, if the empty form dumps to 120
// bytes, then sized(kMaxMessageBytes) gets kMaxMessageBytes - 120 'x' characters and dumps to
// exactly the limit.
TEST(SocketHelperTest, ANotificationOverTheRelaysLimitIsRefusedWithANotice)
{
    SocketHelper helper([] { return "dev-1"; });
    helper.nameSpace = "com.larkspire.timer";
    auto sized = [](std::size_t bytes) {
        SocketNotificationPayload p({"Hall A"}, Json{{"pad", ""}}, "update", {"dev-1"}, "T");
        const std::size_t empty =
            p.toJson(std::string("com.larkspire.timer"), "dev-1").dump().size();
        // Each 'x' adds exactly one byte to the dump, since it needs no escaping. The size_t
        // subtraction assumes bytes is at least the empty size.
        p.payload["pad"] = std::string(bytes - empty, 'x');
        return p;
    };
    // Never connected: what it sends waits in its buffer.
    helper.socket = std::make_unique<sio::Socket>(QUrl("http://127.0.0.1:9"));
    test::NoticeRecorder notices;
    LogCapture capture;
    // At the limit it goes on to the socket; one byte over, it stops with a notice.
    EXPECT_EQ(failureOf([&] { helper.notification(sized(SocketHelper::kMaxMessageBytes)); }),
              "no failure");
    EXPECT_TRUE(notices.notices.empty());
    // One byte over the limit still throws nothing. The refusal shows only as the single notice
    // the recorder collects, while at the limit no notice was raised.
    EXPECT_EQ(failureOf([&] { helper.notification(sized(SocketHelper::kMaxMessageBytes + 1)); }),
              "no failure");
    EXPECT_EQ(notices.texts(),
              std::vector<std::string>{"Not sent: the message is larger than the server accepts."});
}

// With no URL, initSocket still stores the namespace. It creates no socket, adds no connect
// handler and writes one log line, so a later connect fails the same way as on a fresh helper.
TEST(SocketHelperTest, InitSocketWithoutAUrlCreatesNothing)
{
    SocketHelper helper([] { return "dev-1"; });
    LogCapture capture;
    helper.initSocket(
        "com.larkspire.timer", [](const Json &) {}, std::nullopt);

    EXPECT_FALSE(helper.socket);
    EXPECT_EQ(helper.nameSpace, "com.larkspire.timer");
    EXPECT_TRUE(helper.onConnectHandlers.empty());
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].text, "try init socket, but url is null");
    EXPECT_EQ(failureOf([&] { helper.connect(); }), "SocketHelper.connect: socket is null");
}

// eventName puts the namespace and a colon in front of the event only when the namespace is
// non-empty. A fresh helper and an explicitly empty namespace both give the bare name.
TEST(SocketHelperTest, EventNamesCarryTheNamespace)
{
    SocketHelper helper([] { return "dev-1"; });
    EXPECT_EQ(helper.eventName("room:join"), "room:join");
    helper.nameSpace = "";
    EXPECT_EQ(helper.eventName("room:join"), "room:join");
    helper.nameSpace = "com.larkspire.timer";
    EXPECT_EQ(helper.eventName("room:join"), "com.larkspire.timer:room:join");
}

// Null, array, string and number acknowledgements each throw "apiResponse is not Map". An object
// whose "total" is a string passes that check but is refused by the decoder with
// SocketMessageError. The callback runs in none of these cases.
TEST(SocketHelperTest, AckHandlerRefusesAnythingButAnObject)
{
    SocketHelper helper([] { return "dev-1"; });
    bool called = false;
    for (const Json &ack : {Json(nullptr), Json::array(), Json("ok"), Json(1)}) {
        EXPECT_EQ(failureOf([&] {
                      helper._ackHandler(
                          ack, [&](const SocketApiResponse &) { called = true; }, true,
                          "room:join");
                  }),
                  "apiResponse is not Map")
            << ack.dump();
    }
    // A malformed object is refused by the decoder, also without calling back.
    EXPECT_THROW(helper._ackHandler(
                     Json::parse(R"({"total":"3"})"),
                     [&](const SocketApiResponse &) { called = true; }, false, "x"),
                 SocketMessageError);
    EXPECT_FALSE(called);
}

// An acknowledgement holding only "err" decodes to a response with hasError set and the server's
// message. It also has empty data, isNew false and total 0. With the log flag on, one entry
// records the dumped acknowledgement under the event name passed in.
TEST(SocketHelperTest, AckHandlerDecodesLogsAndCallsBack)
{
    SocketHelper helper([] { return "dev-1"; });
    const Json ack = Json::parse(R"({"err":{"message":"unknown event"}})");
    std::optional<SocketApiResponse> got;

    LogCapture capture;
    helper._ackHandler(
        ack, [&](const SocketApiResponse &r) { got = r; }, true, "room:join");
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->err.has_value());
    EXPECT_TRUE(got->err->hasError);
    EXPECT_EQ(got->err->message, "unknown event");
    EXPECT_TRUE(got->data.empty());
    EXPECT_FALSE(got->isNew);
    EXPECT_EQ(got->total, 0);
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].text, "apiResponse: " + ack.dump());
    EXPECT_EQ(capture.entries[0].name, "room:join");

    // Without the log flag nothing is written; without a callback the response is dropped.
    capture.clear();
    // An empty callback is accepted: the response is decoded and dropped without a throw, and with
    // the flag off nothing is logged.
    helper._ackHandler(ack, {}, false, "notification");
    EXPECT_TRUE(capture.entries.empty());
}

} // namespace
} // namespace cuewise
