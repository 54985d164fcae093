/*
 * Checks the two text framings of Engine.IO and Socket.IO: the engine layer is a one-digit type
 * and a payload, and the socket layer inside engine messages is a type digit, an optional
 * namespace ending in a comma, an optional acknowledgement id and a JSON payload. Decoders return
 * either a value or a DecodeError whose message names the fault, and encoders must reproduce the
 * exact input text. decodeFrame chains both layers for text read off a socket.
 */
#include "socketio/packet.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace cuewise::sio;

namespace {

struct EngineCase
{
    const char *text;
    std::optional<EnginePacket> expected; // nullopt = refused
};

TEST(EnginePacketTest, DecodesEachTypeAndRefusesTheRest)
{
    // The message type keeps its payload, itself a socket packet, as text: "42[…]" becomes Message
    // with "2[…]". Empty text, the digit 7, a non-digit type and the b-prefixed binary form are
    // refused.
    const EngineCase cases[] = {
        {R"(0{"sid":"a"})", EnginePacket{EngineType::Open, R"({"sid":"a"})"}},
        {"1", EnginePacket{EngineType::Close, ""}},
        {"2", EnginePacket{EngineType::Ping, ""}},
        {"2probe", EnginePacket{EngineType::Ping, "probe"}},
        {"3", EnginePacket{EngineType::Pong, ""}},
        {R"(42["x"])", EnginePacket{EngineType::Message, R"(2["x"])"}},
        {"6", EnginePacket{EngineType::Noop, ""}},
        {"", std::nullopt},
        {"7", std::nullopt},
        {"x2", std::nullopt},
        {"bAQID", std::nullopt}, // base64 binary
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decodeEnginePacket(c.text);
        if (c.expected) {
            ASSERT_TRUE(std::holds_alternative<EnginePacket>(decoded));
            EXPECT_EQ(std::get<EnginePacket>(decoded), *c.expected);
            // Each accepted case must also encode back to the very text it came from.
            EXPECT_EQ(encodeEnginePacket(*c.expected), c.text);
        } else {
            EXPECT_TRUE(std::holds_alternative<DecodeError>(decoded));
        }
    }
    EXPECT_EQ(std::get<DecodeError>(decodeEnginePacket("bAQID")).message,
              "binary packets are not supported");
}

TEST(EnginePacketTest, OpenHandshakeNeedsSessionAndPingSettings)
{
    // A full handshake keeps sid and both ping settings as given.
    const auto open = decodeOpen(
        R"({"sid":"s1","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    ASSERT_TRUE(std::holds_alternative<OpenInfo>(open));
    EXPECT_EQ(std::get<OpenInfo>(open).sid, "s1");
    EXPECT_EQ(std::get<OpenInfo>(open).pingInterval, 25000);
    EXPECT_EQ(std::get<OpenInfo>(open).pingTimeout, 20000);

    // Values near 2^31 would overflow the dead-connection timer; tiny ones would drop every
    // connection at once. Both are clamped.
    const std::tuple<const char *, int, int> clamped[] = {
        {R"({"sid":"s","pingInterval":2147483647,"pingTimeout":2147483647})", maxPingMs, maxPingMs},
        {R"({"sid":"s","pingInterval":1,"pingTimeout":99})", minPingMs, minPingMs},
        {R"({"sid":"s","pingInterval":600000,"pingTimeout":100})", 600000, 100},
    };
    // Interval and timeout are clamped separately into the minPingMs to maxPingMs range; the third
    // case shows that 600000 and 100 already lie inside it.
    for (const auto &[text, interval, timeout] : clamped) {
        SCOPED_TRACE(text);
        const auto info = std::get<OpenInfo>(decodeOpen(text));
        EXPECT_EQ(info.pingInterval, interval);
        EXPECT_EQ(info.pingTimeout, timeout);
    }

    // Refused: unparsable or non-object text, a missing or empty sid, and a ping value given as
    // text, as zero, as a negative, as a fraction, or too large for an int, whereas 2147483647 is
    // only clamped.
    for (const char *bad : {
             "",
             "[]",
             "{",
             R"({"pingInterval":1,"pingTimeout":1})",
             R"({"sid":"","pingInterval":1,"pingTimeout":1})",
             R"({"sid":"s","pingInterval":"25000","pingTimeout":1})",
             R"({"sid":"s","pingInterval":0,"pingTimeout":1})",
             R"({"sid":"s","pingInterval":1,"pingTimeout":-5})",
             R"({"sid":"s","pingInterval":1,"pingTimeout":99999999999})",
             R"({"sid":"s","pingInterval":1.5,"pingTimeout":1})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(std::holds_alternative<DecodeError>(decodeOpen(bad)));
    }
}

struct PacketCase
{
    const char *text;
    Packet expected;
};

TEST(SocketPacketTest, RoundTripsThePacketsOfBothDirections)
{
    // The root namespace "/" is left out of the text, other namespaces end with a comma even
    // without a payload, and CONNECT_ERROR accepts a bare string as well as an object.
    const PacketCase cases[] = {
        {"0", {PacketType::Connect, "/", std::nullopt, nullptr}},
        {"0/com.larkspire.timer,", {PacketType::Connect, "/com.larkspire.timer", {}, nullptr}},
        {R"(0/ns,{"sid":"abc"})", {PacketType::Connect, "/ns", {}, {{"sid", "abc"}}}},
        {"1/ns,", {PacketType::Disconnect, "/ns", {}, nullptr}},
        {R"(2["hello",{"a":1}])", {PacketType::Event, "/", {}, Json::array({"hello", {{"a", 1}}})}},
        {R"(2/ns,7["ns:room:join",{"rooms":["r"]}])",
         {PacketType::Event, "/ns", 7, Json::array({"ns:room:join", {{"rooms", {"r"}}}})}},
        {R"(3/ns,7[{"data":[],"total":0}])",
         {PacketType::Ack, "/ns", 7, Json::array({{{"data", Json::array()}, {"total", 0}}})}},
        {"3/ns,9007199254740991[]", {PacketType::Ack, "/ns", 9007199254740991ull, Json::array()}},
        {R"(4/ns,{"message":"Invalid namespace"})",
         {PacketType::ConnectError, "/ns", {}, {{"message", "Invalid namespace"}}}},
        {R"(4"refused")", {PacketType::ConnectError, "/", {}, "refused"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decodePacket(c.text);
        ASSERT_TRUE(std::holds_alternative<Packet>(decoded))
            << std::get<DecodeError>(decoded).message;
        EXPECT_EQ(std::get<Packet>(decoded), c.expected);
        EXPECT_EQ(encodePacket(c.expected), c.text);
    }
}

TEST(SocketPacketTest, KeepsKeyOrderOfEventData)
{
    // Object keys keep the order in which they arrived, not sorted order.
    const auto decoded = decodePacket(R"(2["e",{"z":1,"a":2,"m":3}])");
    ASSERT_TRUE(std::holds_alternative<Packet>(decoded));
    EXPECT_EQ(std::get<Packet>(decoded).data[1].dump(), R"({"z":1,"a":2,"m":3})");
}

TEST(SocketPacketTest, RefusesMalformedBinaryAndMisshapenPackets)
{
    // A hundred nested arrays inside an event, refused as invalid JSON rather than parsed.
    const std::string deep = "2[\"e\"," + std::string(100, '[') + std::string(100, ']') + "]";
    // Binary types 5 and 6 are refused by name; trailing text, bytes that are not UTF-8 and deep
    // nesting count as invalid JSON; events need a list starting with a string name and must not
    // use connect, disconnect or error; acks need an id and a list, and an id one above
    // 9007199254740991 is out of range.
    const std::pair<std::string, const char *> cases[] = {
        {"", "empty Socket.IO packet"},
        {"9", "unknown Socket.IO packet type"},
        {"x", "unknown Socket.IO packet type"},
        {R"(51-["e",{"_placeholder":true,"num":0}])", "binary packets are not supported"},
        {"61-/ns,1[{}]", "binary packets are not supported"},
        {R"(2["e",)", "payload is not valid JSON"},
        {R"(2["e"]trailing)", "payload is not valid JSON"},
        {"2[\"\xff\"]", "payload is not valid JSON"},
        {deep, "payload is not valid JSON"},
        {"0[]", "CONNECT payload must be an object"},
        {R"(1/ns,{})", "DISCONNECT carries no payload"},
        {"2", "EVENT payload must be a list starting with the event name"},
        {"2[]", "EVENT payload must be a list starting with the event name"},
        {"2[1,2]", "EVENT payload must be a list starting with the event name"},
        {R"(2{"e":1})", "EVENT payload must be a list starting with the event name"},
        {R"(2["connect","x"])", "EVENT uses the reserved name \"connect\""},
        {R"(2/ns,["disconnect"])", "EVENT uses the reserved name \"disconnect\""},
        {R"(2/ns,["error",{"message":"fake"}])", "EVENT uses the reserved name \"error\""},
        {R"(3/ns,[])", "ACK without an id"},
        {R"(3/ns,1{})", "ACK payload must be a list"},
        {"3/ns,9007199254740992[]", "acknowledgement id out of range"},
        {"3/ns,99999999999999999999999[]", "acknowledgement id out of range"},
        {"4/ns,", "CONNECT_ERROR payload must be an object or a text"},
        {"4/ns,[1]", "CONNECT_ERROR payload must be an object or a text"},
    };
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(text);
        const auto decoded = decodePacket(text);
        ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded));
        EXPECT_EQ(std::get<DecodeError>(decoded).message, message);
    }
}

TEST(SocketPacketTest, EncodesInvalidUtf8WithoutThrowing)
{
    const Packet p{PacketType::Event, "/", std::nullopt, Json::array({"e", "bad \xff text"})};
    // Invalid UTF-8 in a string is written as the replacement character U+FFFD, bytes EF BF BD,
    // instead of throwing.
    EXPECT_EQ(encodePacket(p), "2[\"e\",\"bad \xEF\xBF\xBD text\"]");
}

TEST(SocketPacketTest, AnEventIsWrittenAsTheWholePacketWouldBe)
{
    const Json data = Json::parse(R"({"b":1,"a":["x",{"é":null}],"n":-2.5})");
    // Every mix of root or other namespace, with or without an id, and an object, invalid-UTF-8 or
    // null argument must give the same text as encodePacket.
    for (const std::string nsp : {"/", "/com.larkspire.timer"})
        for (const auto id : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{41}})
            for (const Json &arg : {data, Json("bad \xff"), Json(nullptr)}) {
                std::size_t bytes = 0;
                EXPECT_EQ(encodeEvent(nsp, id, "update", arg, &bytes),
                          encodePacket({PacketType::Event, nsp, id, Json::array({"update", arg})}));
                // The byte count is the length of the argument's JSON alone, with invalid UTF-8
                // replaced, not that of the whole packet.
                EXPECT_EQ(bytes, arg.dump(-1, ' ', false, Json::error_handler_t::replace).size());
            }
}

TEST(FrameTest, DecodesWholeFramesAsTheyComeOffTheSocket)
{
    // An engine message holding a socket event yields a Frame that carries the decoded packet.
    const auto event = decodeFrame(R"(42/ns,["ns:update",{"currentTime":5}])");
    ASSERT_TRUE(std::holds_alternative<Frame>(event));
    ASSERT_TRUE(std::get<Frame>(event).packet);
    EXPECT_EQ(std::get<Frame>(event).packet->data[0], "ns:update");

    const auto ping = decodeFrame("2");
    ASSERT_TRUE(std::holds_alternative<Frame>(ping));
    // Control frames such as a ping yield a Frame with no packet, so packet must be checked before
    // use.
    EXPECT_FALSE(std::get<Frame>(ping).packet);

    // Refused: an engine open, and messages whose socket packet is binary ("45", "451-…") or empty
    // ("4").
    for (const char *bad : {"0{}", "45", "4", R"(451-["e"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(std::holds_alternative<DecodeError>(decodeFrame(bad)));
    }
}

} // namespace
