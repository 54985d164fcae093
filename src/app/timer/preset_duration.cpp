/*
 * Converts presets to and from the JSON map used both for storage and for transfer between
 * devices, and formats their durations as "MM:SS" text. makePresetClient builds a file-system
 * document store for presets that rebuilds each record through createFromJson. setupPresetDuration
 * registers that client as the locator's PresetClient singleton.
 */
#include "app/timer/preset_duration.h"

#include "app/timer/preset_duration_query.h"
#include "base/json_read.h"
#include "base/service_registry.h"
#include "docstore/database.h"
#include "repo/doc_store_client.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace cuewise {

namespace {
using Json = nlohmann::ordered_json;

// Stored and received presets read alike: a fraction, a boolean or a number beyond int among the
// durations is refused, not converted.
using presetjson = JsonReader<Json::type_error>;

std::string minutesSeconds(int seconds)
{
    // The sign is dropped and minutes are not wrapped at an hour. For example, -125 gives "02:05"
    // and 6000 gives "100:00".
    const int s = std::abs(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}
} // namespace

Json PresetDuration::toJson() const
{
    Json map = Json::object();
    map["id"] = jsonOrNull(id);
    map["active"] = jsonOrNull(active);
    map["deleted"] = jsonOrNull(deleted);
    map["durations"] = durations;
    const Json base = RepoData::toJson();
    // RepoData's members are added after the preset's own, and a key present in both takes
    // RepoData's value.
    for (const auto &[key, value] : base.items())
        map[key] = value;
    return map;
}

void PresetDuration::fromJson(const Json &map)
{
    id = presetjson::optString(map, "id");
    // A missing or null "active" becomes true, while a missing "deleted" stays none.
    active = presetjson::optBool(map, "active").value_or(true);
    deleted = presetjson::optBool(map, "deleted");
    durations = presetjson::optIntList(map, "durations").value_or(std::vector<int>{});
    RepoData::fromJson(map);
}

PresetDuration PresetDuration::createFromJson(const Json &map)
{
    PresetDuration preset;
    preset.fromJson(map);
    return preset;
}

// Walks the durations two at a time. For example, {300, 60, 120, 30} gives
// "05:00/01:00\n+02:00/00:30". An odd trailing duration prints alone, so {300} gives "05:00", and
// an empty list gives "".
std::string PresetDuration::transToString() const
{
    std::string text;
    for (std::size_t i = 0; i < durations.size(); i += 2) {
        if (i > 0)
            text += "\n+";
        text += minutesSeconds(durations[i]);
        if (i + 1 < durations.size())
            text += "/" + minutesSeconds(durations[i + 1]);
    }
    return text;
}

std::shared_ptr<PresetClient> makePresetClient(const std::string &dbDirectory)
{
    // Records read from the store are rebuilt through createFromJson, so stored presets pass the
    // same type checks as received ones.
    return std::make_shared<PresetClient>(
        docstore::DatabaseFactory::fileSystem(), dbDirectory, "preset_duration_docstore.db",
        [](const Json &map) { return PresetDuration::createFromJson(map); }, "id");
}

QCoro::Task<void> setupPresetDuration(const std::string &dbDirectory)
{
    locator().registerSingleton<PresetClient>(makePresetClient(dbDirectory));
    co_return;
}

} // namespace cuewise
