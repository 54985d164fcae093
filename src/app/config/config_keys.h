#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace cuewise {

// A configuration key: its name in the configuration map, the type its value must have, and the
// value a reader takes when the key is absent. Read through AppConfigService::get and value.
// A configuration value of another type than its key's.
class ConfigTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

template<class T>
struct ConfigKey
{
    std::string_view name;
    T fallback{};
};

// Every key of the configuration, in one place. Text keys default to "" unless noted; an object
// key (the device form) has no default.
namespace configkey {
using Json = nlohmann::ordered_json;
// The asset's and the event's keys.
inline const ConfigKey<bool> alwaysOnTop{"alwaysOnTop", true};
inline const ConfigKey<int> limitPresetQty{"limitPresetQty", 1};
inline const ConfigKey<std::string> nameSpace{"nameSpace"};
inline const ConfigKey<std::string> socketUrl{"socketUrl"};
inline const ConfigKey<std::string> urlPrefix{"urlPrefix"};
inline const ConfigKey<std::string> presenterUrl{"presenterUrl"};
inline const ConfigKey<std::string> tenantCode{"tenantCode"};
inline const ConfigKey<std::string> hostDirectory{"hostDirectory"};
inline const ConfigKey<Json> form{"form"};
// What set-up stores.
inline const ConfigKey<std::string> eventId{"eventId"};
inline const ConfigKey<std::string> deviceName{"deviceName"};
// Whether the device joins its stored room and role once started (the set-up page's switch).
inline const ConfigKey<bool> joinAtStart{"joinAtStart", false};
// How a console's time-of-day line reads on the room's screens: "24h", "12h", or "" for the
// system's own way.
inline const ConfigKey<std::string> clockFormat{"clockFormat"};
// What start-up fills in.
inline const ConfigKey<std::string> defaultSocketUrl{"defaultSocketUrl"};
inline const ConfigKey<std::string> deviceUUID{"_deviceUUID"};
inline const ConfigKey<std::string> defaultDeviceUUID{"defaultDeviceUUID"};
inline const ConfigKey<std::string> documentsDirectory{"_applicationDocumentsDirectoryPath"};
} // namespace configkey

} // namespace cuewise
