#pragma once

#include "repo/repo_data.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cuewise {

// A preset: segments as pairs of (duration, reminder) in seconds. Stored as one record under its
// id, and carried between devices in the same map.
class PresetDuration : public RepoData
{
public:
    explicit PresetDuration(std::vector<int> durations = {},
                            std::optional<std::string> id = std::nullopt)
        : id(std::move(id))
        , durations(std::move(durations))
    {}

    std::optional<std::string> id; // creation time in ms since the epoch, in decimal
    std::optional<bool> active;
    std::optional<bool> deleted;
    std::vector<int> durations;

    // "id", "active", "deleted", "durations", then "dirty".
    nlohmann::ordered_json toJson() const override;
    // A null or missing "active" reads as true, a missing "durations" as an empty list; members of
    // the wrong JSON type throw.
    void fromJson(const nlohmann::ordered_json &map) override;
    static PresetDuration createFromJson(const nlohmann::ordered_json &map);

    // "MM:SS/MM:SS" per pair, later pairs prefixed with "+", pairs separated by line breaks.
    std::string transToString() const;
};

// Registers the preset store client for the database directory. The file is opened on first use.
class PresetDurationQuery;
template<class T, class Q>
class DocStoreClient;
using PresetClient = DocStoreClient<PresetDuration, PresetDurationQuery>;

// The preset store ("preset_duration_docstore.db") in `dbDirectory`.
std::shared_ptr<PresetClient> makePresetClient(const std::string &dbDirectory);
// Registers a preset store in `dbDirectory`.
QCoro::Task<void> setupPresetDuration(const std::string &dbDirectory);

} // namespace cuewise
