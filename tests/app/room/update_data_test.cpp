// Encoding and decoding of the timer state devices send each other.
#include "app/room/message_json.h"
#include "app/timer/update_data.h"

#include <gtest/gtest.h>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// keysOf lists keys in the object's stored order. For ordered_json that is insertion order, so it
// shows the order in which toJson wrote them.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Only blinking is set, yet toJson writes all nine keys in a fixed order. The eight unset ones are
// written as null rather than left out, giving eight nulls.
TEST(UpdateDataTest, EncodesAllNineKeysInOrderEvenWhenAbsent)
{
    UpdateData blink;
    blink.blinking = 99;
    const Json j = blink.toJson();
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"currentTime", "reminderTime", "running", "beeping",
                                        "blinking", "member", "payload", "presets", "presenter"}));
    int nulls = 0;
    for (const auto &[key, value] : j.items())
        nulls += value.is_null() ? 1 : 0;
    EXPECT_EQ(nulls, 8);
    EXPECT_EQ(j["blinking"], 99);
}

// A full state must dump byte for byte as expected. A zero beeping stays 0 rather than null, an
// empty member list stays [], and the payload object keeps its own key order.
TEST(UpdateDataTest, EncodesAStateMessage)
{
    UpdateData state;
    state.currentTime = -12;
    state.reminderTime = 60;
    state.running = true;
    state.beeping = 0;
    state.member = std::vector<std::string>{};
    state.payload = Json::parse(
        R"({"destinations":["Hall A"],"socketEvent":"update:receive","tenantCode":""})");
    EXPECT_EQ(state.toJson().dump(),
              R"({"currentTime":-12,"reminderTime":60,"running":true,"beeping":0,)"
              R"("blinking":null,"member":[],"payload":{"destinations":["Hall A"],)"
              R"("socketEvent":"update:receive","tenantCode":""},"presets":null,)"
              R"("presenter":null})");
}

// Missing keys decode to defaults: each optional scalar stays empty, and an empty or null member
// array decodes as no member list. An absent presenter, by contrast, becomes an empty list.
TEST(UpdateDataTest, DecodesAbsentMembersToTheirDefaults)
{
    const UpdateData d = UpdateData::fromJson(Json::parse(R"({"member": []})"));
    EXPECT_FALSE(d.currentTime || d.reminderTime || d.running || d.beeping || d.blinking);
    EXPECT_FALSE(d.member.has_value());
    EXPECT_FALSE(d.payload.has_value());
    EXPECT_FALSE(d.presets.has_value());
    // Absent "presenter" is an empty list, not none.
    ASSERT_TRUE(d.presenter.has_value());
    EXPECT_TRUE(d.presenter->empty());

    EXPECT_FALSE(UpdateData::fromJson(Json::parse(R"({"member": null})")).member.has_value());
}

// Member entries that are not strings become their JSON text, so 42 becomes "42" and true becomes
// "true". Presenter entries stay integers.
TEST(UpdateDataTest, DecodesMembersToTheirTextForm)
{
    const UpdateData d = UpdateData::fromJson(
        Json::parse(R"({"member": ["dev-1", 42, true], "presenter": [300, 600]})"));
    EXPECT_EQ(d.member, (std::vector<std::string>{"dev-1", "42", "true"}));
    EXPECT_EQ(d.presenter, (std::vector<int>{300, 600}));
}

// Presets are encoded with each preset's own toJson and decode back to the same id and durations.
// A string in place of the durations array makes the whole message fail.
TEST(UpdateDataTest, CarriesPresetsInTheirRecordForm)
{
    UpdateData d;
    d.presets = std::vector<PresetDuration>{PresetDuration({300, 60, 120, 30}, "1700000000000")};
    const Json j = d.toJson();
    ASSERT_EQ(j["presets"].size(), 1u);
    EXPECT_EQ(j["presets"][0], d.presets->front().toJson());

    const UpdateData back = UpdateData::fromJson(j);
    ASSERT_TRUE(back.presets.has_value());
    ASSERT_EQ(back.presets->size(), 1u);
    EXPECT_EQ(back.presets->front().id, "1700000000000");
    EXPECT_EQ(back.presets->front().durations, (std::vector<int>{300, 60, 120, 30}));

    // A malformed preset fails the whole message like any other wrong member.
    EXPECT_THROW(UpdateData::fromJson(Json::parse(R"({"presets": [{"durations": "300"}]})")),
                 SocketMessageError);
}

// Each text must throw SocketMessageError. The cases are strings, fractions or booleans where
// integers are wanted, integers too large, wrong container shapes and a top-level null. 60.0 and
// 1e12 are refused even though both are whole values, so no number is rounded or converted.
TEST(UpdateDataTest, RefusesMembersOfTheWrongType)
{
    const char *bad[] = {
        R"({"currentTime": "300"})",
        R"({"currentTime": 300.5})",
        R"({"currentTime": 4294967296})", // does not fit the clock's integer
        R"({"reminderTime": true})",
        R"({"running": 1})",
        R"({"blinking": "99"})",
        R"({"member": "dev-1"})",
        R"({"payload": [1]})",
        R"({"presets": {"id": "1"}})",
        R"({"presets": [1]})",
        R"({"presets": [{"durations": [1.5, true, 300]}]})", // never converted to [1, 1, 300]
        R"({"presets": [{"durations": [1e12]}]})",
        R"({"presets": [{"durations": [300, 4294967296]}]})",
        R"({"presets": [{"durations": [300, 60.0]}]})",
        R"({"presenter": [300, "600"]})",
        R"(null)",
    };
    for (const char *text : bad)
        EXPECT_THROW(UpdateData::fromJson(Json::parse(text)), SocketMessageError) << text;
}

} // namespace
} // namespace cuewise
