// The cloud records and the reduction of sessions to rooms.
#include "app/cloud/event_presenter.h"
#include "app/cloud/reduce_unique_session_room.h"
#include "app/cloud/session.h"

#include <gtest/gtest.h>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// toJson writes the members in a fixed order and drops the unknown key. The nested remark values
// are kept as given, "created" keeps its milliseconds in local time, and a second fromJson of the
// output gives the same JSON.
TEST(EventPresenterTest, ToJsonThenFromJsonCopies)
{
    EventPresenter source;
    source.fromJson(Json::parse(R"({
        "id": "p1", "active": true, "created": 1767225600123, "deleted": false,
        "endpoint": {"sessionUrl": "http://s", "socketUrl": "ws://x", "topicUrl": null},
        "eventShortCode": "C1", "eventPresenterCode": "PC", "mode": "m",
        "modified": -1000, "remarks": [{"key": "k", "value": [1, {"a": null}]}],
        "tenantCode": "T", "unknown": 5})"));
    const Json json = source.toJson();
    EXPECT_EQ(json.dump(),
              R"({"id":"p1","active":true,"created":1767225600123,"deleted":false,)"
              R"("endpoint":{"sessionUrl":"http://s","socketUrl":"ws://x","topicUrl":null},)"
              R"("eventShortCode":"C1","eventPresenterCode":"PC","mode":"m","modified":-1000,)"
              R"("remarks":[{"key":"k","value":[1,{"a":null}]}],"tenantCode":"T"})");
    EXPECT_EQ(source.created->toMSecsSinceEpoch(), 1767225600123);
    EXPECT_EQ(source.created->timeSpec(), Qt::LocalTime);

    EventPresenter copy;
    copy.fromJson(json);
    EXPECT_EQ(copy.toJson(), json);
}

// A later fromJson clears members it does not contain, and a null endpoint clears the endpoint.
// Absent remarks, however, keep the earlier list; only an explicit empty list clears them.
TEST(EventPresenterTest, AbsentMembersClearAllButRemarks)
{
    EventPresenter presenter;
    presenter.fromJson(Json::parse(
        R"({"id":"p","tenantCode":"T","endpoint":{"sessionUrl":"s"},"remarks":[{"key":"a"}]})"));
    presenter.fromJson(Json::parse(R"({"eventShortCode":"C","endpoint":null})"));
    EXPECT_FALSE(presenter.id);
    EXPECT_FALSE(presenter.tenantCode);
    EXPECT_FALSE(presenter.endpoint);
    EXPECT_EQ(presenter.eventShortCode, "C");
    ASSERT_EQ(presenter.remarks.size(), 1u);
    EXPECT_EQ(presenter.remarks[0].key, "a");
    presenter.fromJson(Json::parse(R"({"remarks":[]})"));
    EXPECT_TRUE(presenter.remarks.empty());
}

// Every bad document throws, and the presenter is left exactly as before. In the last-but-one
// case, the valid "id" is not applied even though the bad tenantCode comes after it.
TEST(EventPresenterTest, WrongTypesThrowAndChangeNothing)
{
    EventPresenter presenter;
    presenter.fromJson(Json::parse(R"({"id":"p","eventShortCode":"C"})"));
    const Json before = presenter.toJson();
    for (const char *bad :
         {R"({"id":5})", R"({"active":"yes"})", R"({"created":1.5})", R"({"created":"2026-01-01"})",
          R"({"endpoint":"http://s"})", R"({"endpoint":{"sessionUrl":1}})", R"({"remarks":{}})",
          R"({"remarks":[{"value":1}]})", R"({"id":"q","tenantCode":false})", R"([])"}) {
        EXPECT_ANY_THROW(presenter.fromJson(Json::parse(bad))) << bad;
        EXPECT_EQ(presenter.toJson(), before) << bad;
    }
}

TEST(SessionTest, ReadsIdFallbackRemarksAndVenue)
{
    struct Case
    {
        const char *json;
        std::optional<std::string> id;
    };
    // "id" wins when it is present and not null; otherwise "_id" is used; with neither, the id is
    // empty.
    for (const Case &c : {Case{R"({"_id":"u"})", "u"}, Case{R"({"id":null,"_id":"u"})", "u"},
                          Case{R"({"id":"i","_id":"u"})", "i"}, Case{R"({})", std::nullopt}}) {
        Session session;
        session.fromJson(Json::parse(c.json));
        EXPECT_EQ(session.id, c.id) << c.json;
    }

    Session session;
    // The preset remarks are replaced by the document's list.
    session.remarks = {"old"};
    session.fromJson(Json::parse(R"({"id":"s","code":"K","eventShortCode":"E","remark":"r",
        "remarks":["a","b"],"venueId":"v","venue":"Hall","dirty":true})"));
    EXPECT_EQ(session.toJson().dump(),
              R"({"id":"s","code":"K","eventShortCode":"E","remark":"r","remarks":["a","b"],)"
              R"("venueId":"v","venue":"Hall","dirty":true})");
    session.fromJson(Json::parse(R"({"id":"s"})"));
    // Unlike EventPresenter, a Session loses its remarks, and its venue, when the document lacks
    // them.
    EXPECT_TRUE(session.remarks.empty());
    EXPECT_FALSE(session.venue.venueId);

    // The venue must be a plain string; an object with a name is refused.
    for (const char *bad : {R"({"remarks":[1]})", R"({"venue":{"name":"x"}})", R"({"venueId":3})",
                            R"({"_id":7})", R"({"dirty":"no"})"})
        EXPECT_ANY_THROW(Session().fromJson(Json::parse(bad))) << bad;
}

// Equality and the hash use only venueId, so two venues with no id are equal whatever their names.
TEST(SessionTest, VenuesAreEqualByIdAndQueryGivesTheCode)
{
    const SessionVenue a{"v1", "A"}, b{"v1", "B"}, c{"v2", "A"}, none1{std::nullopt, "x"},
        none2{std::nullopt, "y"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_FALSE(a == c);
    EXPECT_EQ(none1, none2);
    // The map holds the short code unencoded; the "%20" seen in requests is not produced here.
    EXPECT_EQ(SessionQuery("E 1").toUrlParam(),
              (std::map<std::string, std::string>{{"eventShortCode", "E 1"}}));
}

// Parses each element into a Session in order; any parse exception is passed on to the test.
std::vector<Session> sessions(const Json &list)
{
    std::vector<Session> out;
    for (const Json &json : list) {
        Session s;
        s.fromJson(json);
        out.push_back(std::move(s));
    }
    return out;
}

// Keeps the venue names in the order the reducer returned them.
std::vector<std::optional<std::string>> names(const std::vector<SessionVenue> &venues)
{
    std::vector<std::optional<std::string>> out;
    for (const auto &v : venues)
        out.push_back(v.name);
    return out;
}

TEST(ReduceUniqueSessionRoomTest, DistinctNamedVenuesSortedByName)
{
    using Names = std::vector<std::optional<std::string>>;
    struct Case
    {
        const char *what;
        Json sessions;
        Names expected;
    };
    const Case cases[] = {
        {"B, A, B sharing a venue",
         Json::parse(R"([{"venueId":"b","venue":"B"},{"venueId":"a","venue":"A"},
                         {"venueId":"b","venue":"B"}])"),
         {"A", "B"}},
        {"one name under two venue ids",
         Json::parse(R"([{"venueId":"1","venue":"Hall"},{"venueId":"2","venue":"Hall"}])"),
         {"Hall", "Hall"}},
        {"the first name of a venue id wins",
         Json::parse(R"([{"venueId":"1","venue":"Old"},{"venueId":"1","venue":"New"}])"),
         {"Old"}},
        {"empty, null and absent names are not rooms",
         Json::parse(R"([{"venueId":"1","venue":""},{"venueId":"2","venue":null},
                         {"venueId":"3"},{"venueId":"4","venue":"Z"}])"),
         {"Z"}},
        {"an empty name does not hide a later named session of its venue",
         Json::parse(R"([{"venueId":"1","venue":""},{"venueId":"1","venue":"Named"}])"),
         {"Named"}},
        {"venues without id are one venue", Json::parse(R"([{"venue":"Q"},{"venue":"P"}])"), {"Q"}},
        // Character codes one by one: a prefix first, upper case before lower case, and UTF-16
        // order (a character beyond U+FFFF sorts before U+FFFD, unlike in UTF-8 bytes).
        {"code unit order",
         Json::parse(R"([{"venueId":"1","venue":"room"},{"venueId":"2","venue":"Room 1"},
                         {"venueId":"3","venue":"Room"},{"venueId":"4","venue":"\ufffd"},
                         {"venueId":"5","venue":"\ud83d\ude00"},{"venueId":"6","venue":"Éa"}])"),
         {"Room", "Room 1", "room", "Éa", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}},
        {"no sessions", Json::array(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(ReduceUniqueSessionRoom::reduceUniqueVenues(sessions(c.sessions))),
                  c.expected)
            << c.what;
}

} // namespace
} // namespace cuewise
