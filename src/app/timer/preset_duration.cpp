#include "app/timer/preset_duration.h"

#include "app/timer/preset_duration_query.h"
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

template<class V>
Json optionalJson(const std::optional<V> &value)
{
    return value ? Json(*value) : Json();
}

bool present(const Json &map, const char *key)
{
    return map.contains(key) && !map[key].is_null();
}

// Whole seconds only: a fraction, a boolean or a number beyond int is refused, not converted.
std::vector<int> wholeSeconds(const Json &list)
{
    if (!list.is_array())
        throw Json::type_error::create(
            302, "\"durations\" is not a list but " + std::string(list.type_name()), &list);
    std::vector<int> out;
    out.reserve(list.size());
    for (const Json &e : list) {
        const bool fits = e.is_number_unsigned()
                              ? e.get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                              : e.is_number_integer() && e.get<std::int64_t>() >= INT_MIN &&
                                    e.get<std::int64_t>() <= INT_MAX;
        if (!fits)
            throw Json::type_error::create(
                302, "\"durations\" holds " + e.dump() + ", not a whole number of seconds", &e);
        out.push_back(int(e.get<std::int64_t>()));
    }
    return out;
}

std::string minutesSeconds(int seconds)
{
    const int s = std::abs(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}
} // namespace

Json PresetDuration::toJson() const
{
    Json map = Json::object();
    map["id"] = optionalJson(id);
    map["active"] = optionalJson(active);
    map["deleted"] = optionalJson(deleted);
    map["durations"] = durations;
    const Json base = RepoData::toJson();
    for (const auto &[key, value] : base.items())
        map[key] = value;
    return map;
}

void PresetDuration::fromJson(const Json &map)
{
    id = present(map, "id") ? std::optional(map["id"].get<std::string>()) : std::nullopt;
    active = present(map, "active") ? map["active"].get<bool>() : true;
    deleted = present(map, "deleted") ? std::optional(map["deleted"].get<bool>()) : std::nullopt;
    durations = present(map, "durations") ? wholeSeconds(map["durations"]) : std::vector<int>{};
    RepoData::fromJson(map);
}

PresetDuration PresetDuration::createFromJson(const Json &map)
{
    PresetDuration preset;
    preset.fromJson(map);
    return preset;
}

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

QCoro::Task<void> setupPresetDuration(const std::string &dbDirectory)
{
    using Client = DocStoreClient<PresetDuration, PresetDurationQuery>;
    locator().registerSingleton<Client>(std::make_shared<Client>(
        docstore::DatabaseFactory::fileSystem(), dbDirectory, "preset_duration_docstore.db",
        [](const Json &map) { return PresetDuration::createFromJson(map); }, "id"));
    co_return;
}

} // namespace cuewise
