// Encoding and decoding of the notification envelope and the acknowledgement.
#include "app/room/socket_messages.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace cuewise {
namespace {

// Local time five and a half hours east of UTC (a POSIX rule, no time-zone database needed), so
// the acknowledgement's text form shows local time and not UTC. Set before main, before anything
// reads the time zone, so the binary runs alike under ctest and by hand.
struct FixedTimeZone
{
    FixedTimeZone()
    {
        // A running process keeps its old zone until tzset reads TZ again. The 1 lets this value
        // replace any TZ inherited from the shell.
        setenv("TZ", "IST-5:30", 1);
        tzset();
    }
} fixedTimeZone;

using Json = nlohmann::ordered_json;

// --- notification envelope ------------------------------------------------------------------

TEST(SocketNotificationPayloadTest, NamespacePrefixIsAddedOnceAndOnlyWhenMissing)
{
    struct Case
    {
        std::string socketEvent;
        std::optional<std::string> nameSpace;
        std::string expected;
    };
    // The namespace and a colon are put in front only when the event does not already start with
    // them, so "update" becomes "com.larkspire.timer:update" while an event already prefixed, even
    // one with a further ":request", is kept. A missing or empty namespace leaves the event as
    // given.
    const Case cases[] = {
        {"update", "com.larkspire.timer", "com.larkspire.timer:update"},
        {"com.larkspire.timer:update", "com.larkspire.timer", "com.larkspire.timer:update"},
        {"com.larkspire.timer:update:request", "com.larkspire.timer",
         "com.larkspire.timer:update:request"},
        {"update", std::nullopt, "update"},
        {"update", "", "update"},
        {"com.larkspire.timer:update", std::nullopt, "com.larkspire.timer:update"},
    };
    for (const Case &c : cases) {
        // The arguments are destinations, payload, event, sources and tenant code, the same order
        // the encoded keys take in EncodesKeysInOrderWithNullsWritten.
        SocketNotificationPayload p({"Hall A"}, nullptr, c.socketEvent, {"me"}, "T1");
        const Json first = p.toJson(c.nameSpace, "me");
        EXPECT_EQ(first["socketEvent"], c.expected) << c.socketEvent;
        // The prefix is stored back, so a second encoding (a resend) adds nothing.
        EXPECT_EQ(p.socketEvent, c.expected);
        EXPECT_EQ(p.toJson(c.nameSpace, "me"), first) << c.socketEvent;
    }
}

TEST(SocketNotificationPayloadTest, EmptySourcesAreFilledWithTheDeviceIdentifier)
{
    // Encoding changes the payload itself: empty sources are replaced by the identifier passed to
    // toJson and kept.
    SocketNotificationPayload withId({"Hall A"}, nullptr, "update", {}, std::nullopt);
    EXPECT_EQ(withId.toJson(std::nullopt, "X")["sources"], Json({"X"}));
    EXPECT_EQ(withId.sources, std::vector<std::string>{"X"});
    // Once filled, another identifier no longer changes it.
    EXPECT_EQ(withId.toJson(std::nullopt, "Y")["sources"], Json({"X"}));

    SocketNotificationPayload withoutId({"Hall A"}, nullptr, "update", {}, std::nullopt);
    // With no identifier, sources become a list holding one empty string, not an empty list.
    EXPECT_EQ(withoutId.toJson()["sources"], Json({""}));

    SocketNotificationPayload given({"Hall A"}, nullptr, "update", {"a", "b"}, std::nullopt);
    EXPECT_EQ(given.toJson(std::nullopt, "X")["sources"], Json({"a", "b"}));
}

TEST(SocketNotificationPayloadTest, EncodesKeysInOrderWithNullsWritten)
{
    SocketNotificationPayload p({"Hall A"}, nullptr, "blink", {"me"}, std::nullopt);
    // Both a null payload and an absent tenant code are written out as null, so the receiver
    // always sees all five keys in this order.
    const Json j = p.toJson("ns", "me");
    EXPECT_EQ(j.dump(), R"({"destinations":["Hall A"],"payload":null,"socketEvent":"ns:blink",)"
                        R"("sources":["me"],"tenantCode":null})");
}

TEST(SocketNotificationPayloadTest, DecodesWithDefaultsAndRoundTrips)
{
    // A missing member and an explicit null decode alike to the empty default.
    for (const Json &empty : {Json::parse("{}"), Json::parse(R"({"destinations":null,"payload":null,
                                  "socketEvent":null,"sources":null,"tenantCode":null})")}) {
        const auto p = SocketNotificationPayload::fromJson(empty);
        EXPECT_TRUE(p.destinations.empty());
        EXPECT_TRUE(p.payload.is_null());
        EXPECT_EQ(p.socketEvent, "");
        EXPECT_TRUE(p.sources.empty());
        EXPECT_FALSE(p.tenantCode.has_value());
    }

    const Json wire = Json::parse(R"({"destinations":["Hall A","Hall B"],
        "payload":{"currentTime":300,"nested":{"k":[1,2]}},"socketEvent":"ns:update",
        "sources":["dev-1"],"tenantCode":"T1"})");
    auto p = SocketNotificationPayload::fromJson(wire);
    // The wire event already carries "ns:" and its sources are not empty, so encoding with another
    // identifier adds and replaces nothing. The decoded message, nested payload included, encodes
    // back to exactly the wire object.
    EXPECT_EQ(p.toJson("ns", "other"), wire);
}

TEST(SocketNotificationPayloadTest, RefusesMembersOfTheWrongType)
{
    // Refusals come as SocketMessageError, not as nlohmann's own error. The payload may be an
    // object or null but not a list or text, and the whole message must be an object.
    const char *bad[] = {
        R"({"socketEvent": 5})",
        R"({"sources": "dev-1"})",
        R"({"sources": ["dev-1", 2]})",
        R"({"destinations": {"room": "Hall A"}})",
        R"({"payload": [1, 2]})",
        R"({"payload": "text"})",
        R"({"tenantCode": 7})",
        R"([])",
        R"("notification")",
    };
    for (const char *text : bad)
        EXPECT_THROW(SocketNotificationPayload::fromJson(Json::parse(text)), SocketMessageError)
            << text;
}

// --- acknowledgement ------------------------------------------------------------------------

TEST(SocketApiResponseTest, OnlyAnErrorObjectGivesAnErrorAndDefaults)
{
    // An error object without hasError counts as an error. Every member the answer leaves out
    // takes its empty default, and a missing timestamp gives no date-time.
    const auto r = SocketApiResponse::fromJson(
        Json::parse(R"({"err": {"message": "rooms must be a non-empty list"}})"));
    ASSERT_TRUE(r.err.has_value());
    EXPECT_TRUE(r.err->hasError); // "hasError" absent counts as an error
    EXPECT_EQ(r.err->message, "rooms must be a non-empty list");
    EXPECT_TRUE(r.data.empty());
    EXPECT_FALSE(r.isNew);
    EXPECT_EQ(r.total, 0);
    EXPECT_FALSE(r.message.has_value());
    EXPECT_FALSE(r.timestampBegin().has_value());

    // Even an empty error object encodes both keys, with hasError true and an empty message.
    const auto empty = SocketApiError::fromJson(Json::object());
    EXPECT_TRUE(empty.hasError);
    EXPECT_EQ(empty.message, "");
    EXPECT_EQ(empty.toJson().dump(), R"({"hasError":true,"message":""})");
}

TEST(SocketApiResponseTest, DecodesAServerAnswer)
{
    const auto r = SocketApiResponse::fromJson(Json::parse(
        R"({"data":[{"room":"Hall A","members":[]}],"isNew":false,"message":"ok","total":1,
            "version":"1","timestampBegin":0,"timestampEnd":1700000000001})"));
    ASSERT_EQ(r.data.size(), 1u);
    EXPECT_EQ(r.data[0]["room"], "Hall A");
    EXPECT_EQ(r.message, "ok");
    EXPECT_EQ(r.total, 1);
    EXPECT_EQ(r.version, "1");
    EXPECT_FALSE(r.err.has_value());
    ASSERT_TRUE(r.timestampBegin().has_value());
    // Timestamps are milliseconds since the epoch, held as local time: 0 is the epoch, which
    // converted back to UTC is midnight on 1970-01-01.
    EXPECT_EQ(r.timestampBegin()->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(r.timestampBegin()->toUTC(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    // Milliseconds are kept exactly; the final 1 survives the round trip through QDateTime.
    EXPECT_EQ(r.timestampEnd()->toMSecsSinceEpoch(), 1700000000001);
}

// The test runs five and a half hours east of UTC (FixedTimeZone above), so the epoch shows as
// 05:30 local time.
TEST(SocketApiResponseTest, TextForm)
{
    // The text form writes data and err as compact JSON, absent optional members as null, and
    // timestamps as local time to the millisecond. The epoch therefore shows as 05:30:00.000 here,
    // and an err with hasError false is still printed.
    const auto r = SocketApiResponse::fromJson(Json::parse(
        R"({"data":[{"room":"Hall A"}],"total":2,"err":{"hasError":false,"message":"m"},
            "timestampBegin":0})"));
    EXPECT_EQ(r.toString(),
              R"(SocketApiResponse{data: [{"room":"Hall A"}], isNew: false, message: null, )"
              R"(total: 2, version: null, err: {"hasError":false,"message":"m"}, )"
              R"(timestampBegin: 1970-01-01 05:30:00.000, timestampEnd: null})");
}

TEST(SocketApiResponseTest, RefusesMembersOfTheWrongType)
{
    // total must be an integer, not text or 2.5. A timestamp must be an integer that a date-time
    // can hold, so 1e300 and the largest 64-bit value are refused, and so is a list at the top.
    const char *bad[] = {
        R"({"data": {"room": "Hall A"}})",
        R"({"data": [1]})",
        R"({"isNew": "false"})",
        R"({"message": 404})",
        R"({"total": "3"})",
        R"({"total": 2.5})",
        R"({"version": 1})",
        R"({"err": "boom"})",
        R"({"err": {"hasError": "yes"}})",
        R"({"err": {"message": 3}})",
        R"({"timestampBegin": "1970-01-01"})",
        R"({"timestampEnd": 1e300})",
        R"({"timestampEnd": 9223372036854775807})", // beyond any date-time
        R"([{"data": []}])",
    };
    for (const char *text : bad)
        EXPECT_THROW(SocketApiResponse::fromJson(Json::parse(text)), SocketMessageError) << text;
}

} // namespace
} // namespace cuewise
