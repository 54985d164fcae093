/*
 * Converts a room's timer state to and from JSON. toJson writes every field, with null for absent
 * ones, and serialises each preset through its own toJson. fromJson reads the same keys through
 * the msgjson readers and leaves an absent key empty.
 */
#include "app/timer/update_data.h"

#include "app/room/message_json.h"

namespace cuewise {

using Json = nlohmann::ordered_json;

Json UpdateData::toJson() const
{
    Json j = Json::object();
    j["currentTime"] = jsonOrNull(currentTime);
    j["reminderTime"] = jsonOrNull(reminderTime);
    j["running"] = jsonOrNull(running);
    j["beeping"] = jsonOrNull(beeping);
    j["blinking"] = jsonOrNull(blinking);
    j["member"] = jsonOrNull(member);
    // The payload is written as a whole JSON value, not through jsonOrNull.
    j["payload"] = payload ? *payload : Json(nullptr);
    if (presets) {
        Json list = Json::array();
        for (const PresetDuration &p : *presets)
            list.push_back(p.toJson());
        j["presets"] = std::move(list);
    } else {
        j["presets"] = nullptr;
    }
    j["presenter"] = jsonOrNull(presenter);
    return j;
}

UpdateData UpdateData::fromJson(const Json &json)
{
    msgjson::requireObject(json, "UpdateData");
    UpdateData d;
    d.currentTime = msgjson::optInt(json, "currentTime");
    d.reminderTime = msgjson::optInt(json, "reminderTime");
    d.running = msgjson::optBool(json, "running");
    d.beeping = msgjson::optInt(json, "beeping");
    d.blinking = msgjson::optInt(json, "blinking");
    // Other senders put ids of any kind here; each element is kept in its text form.
    if (const auto member = msgjson::optArray(json, "member"); member && !member->empty()) {
        // Only a non-empty array sets member, so an incoming [] is written back as null by toJson.
        std::vector<std::string> texts;
        texts.reserve(member->size());
        for (const Json &e : *member)
            texts.push_back(e.is_string() ? e.get<std::string>() : e.dump());
        d.member = std::move(texts);
    }
    if (const Json *payload = msgjson::optObject(json, "payload"))
        d.payload = *payload;
    if (const auto presets = msgjson::optObjectList(json, "presets")) {
        std::vector<PresetDuration> list;
        list.reserve(presets->size());
        for (const Json &e : *presets) {
            try {
                list.push_back(PresetDuration::createFromJson(e));
            } catch (const std::exception &err) {
                // The key is prefixed so the error names the field; one bad preset rejects the
                // whole message.
                throw SocketMessageError(std::string("\"presets\": ") + err.what());
            }
        }
        d.presets = std::move(list);
    }
    // Unlike the other fields, presenter is never left unset after fromJson: a missing key becomes
    // an empty list.
    d.presenter = msgjson::optIntList(json, "presenter").value_or(std::vector<int>{});
    return d;
}

} // namespace cuewise
