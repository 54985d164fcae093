#pragma once

#include "app/config/app_config.h"
#include "app/config/app_config_doc_store.h"
#include "app/config/config_keys.h"
#include "net/network_client.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace cuewise {

// The one configuration of the process. Reads come from memory; every write changes memory at
// once and is saved to the configuration database before it returns.
class AppConfigService
{
public:
    using Json = nlohmann::ordered_json;
    // Deepest nesting taken from the asset or a downloaded document: far beyond any real
    // configuration (a form description nests about 130 levels at most), far below what the
    // recursive copy and write of a value could not take.
    static constexpr int maxConfigDepth = 512;

    explicit AppConfigService(std::shared_ptr<AppConfigDocStore> store = nullptr,
                              std::optional<std::string> assetText = std::nullopt);

    AppConfig config;
    std::shared_ptr<AppConfigDocStore> store; // absent: writes stay in memory
    std::optional<std::string> assetText;
    // Time-out of the configuration download (no progress), its overall deadline and its
    // largest answer (the shared client's); tests shorten them.
    std::chrono::milliseconds webTimeout{30000};
    std::chrono::milliseconds webDeadline{60000};
    static constexpr long long maxWebBytes = NetworkClient::maxBodyBytes;

    // The one way to read a key: nothing when absent or null, ConfigTypeError naming the key when
    // the value has another type (an object key takes objects only).
    std::optional<std::string> get(const ConfigKey<std::string> &key) const;
    std::optional<bool> get(const ConfigKey<bool> &key) const;
    std::optional<int> get(const ConfigKey<int> &key) const;
    std::optional<Json> get(const ConfigKey<Json> &key) const;
    // The value, or the key's default when absent.
    template<class T>
    T value(const ConfigKey<T> &key) const
    {
        return get(key).value_or(key.fallback);
    }
    // The raw value of any key, for copying the configuration about.
    std::optional<Json> read(const std::string &key) const { return config.read(key); }
    void write(const std::string &key, Json value);
    template<class T>
    void write(const ConfigKey<T> &key, Json value)
    {
        write(std::string(key.name), std::move(value));
    }

    // The asset's object, then the saved records over it, then every key saved again.
    void init();
    // Decodes a present text as a JSON object (anything else throws) and merges it.
    void loadStr(const std::optional<std::string> &text);
    void loadDb(const std::shared_ptr<AppConfigDocStore> &from);
    void saveToDb();
    // Downloads a configuration document and merges it over the configuration (200), changes
    // nothing (201 to 299), or throws (other statuses, network failures, a body that is not an
    // object), leaving the configuration as it was.
    // Keys starting with "_" are dropped; a known key of the wrong type or a "hostDirectory"
    // that is not a plain folder name refuses the whole document.
    QCoro::Task<void> loadFromWeb(std::string url);
    static Json checkedDownload(const Json &downloaded);
    // Empty, or one folder name: no separators, no "." or "..".
    static bool isPlainDirectoryName(const std::string &name);

    Json &appConfigMap() { return config.map; }

    // "_deviceUUID", else "defaultDeviceUUID"; throws when neither is text.
    std::string deviceUUID() const;
    std::optional<std::string> defaultDeviceUUID() const
    {
        return get(configkey::defaultDeviceUUID);
    }
    std::optional<std::string> socketUrl() const { return get(configkey::socketUrl); }
    std::optional<std::string> defaultSocketUrl() const { return get(configkey::defaultSocketUrl); }

    void setDefaultDeviceUUID(const std::string &uuid)
    {
        write(configkey::defaultDeviceUUID, uuid);
    }
    void setDefaultSocketUrl(const std::string &url) { write(configkey::defaultSocketUrl, url); }
    // Writes the built-in default socket URL as "socketUrl".
    void setSocketUrl() { write(configkey::socketUrl, builtInSocketUrl()); }

    // https, the build's default host and port, and the timer namespace path.
    static std::string builtInSocketUrl();
};

// Start-up steps of the configuration, in the order start-up calls them.

// Builds the configuration from the asset and the database under the documents directory,
// registers the service and returns the configuration map.
QCoro::Task<nlohmann::ordered_json> setupAppConfig(std::string documentsDirectory);
// Same, with the asset text given (nullopt when the asset is missing).
QCoro::Task<nlohmann::ordered_json> setupAppConfigWith(std::string documentsDirectory,
                                                       std::optional<std::string> assetText);
void initAppConfig(AppConfigService &service, const std::string &documentsDirectory);
QCoro::Task<void> setDefaultSocketUrl(AppConfigService &service);
QCoro::Task<void> setDefaultDeviceUUID(AppConfigService &service);

} // namespace cuewise
