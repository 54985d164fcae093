/*
 * Builds and keeps the application configuration. At start the bundled asset and then the stored
 * records are merged into memory, and everything is written back; afterwards each write goes to
 * memory and to the store. loadFromWeb overlays a downloaded document after checking its size,
 * depth, keys and types. The setup functions build the service over the documents folder, fill in
 * the device's own keys and register the service.
 */
#include "app/config/app_config_service.h"

#include "app/config/device_info_helper.h"
#include "app/config/file_helper.h"
#include "base/json_depth.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/network_module.h"
#include "base/service_registry.h"

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#ifndef CUEWISE_DEFAULT_SOCKET_HOST
// Build-time defaults, used unless the build defines these macros.
#define CUEWISE_DEFAULT_SOCKET_HOST "127.0.0.1"
#endif
#ifndef CUEWISE_DEFAULT_SOCKET_PORT
#define CUEWISE_DEFAULT_SOCKET_PORT "4000"
#endif

namespace cuewise {

AppConfigService::AppConfigService(std::shared_ptr<AppConfigDocStore> store,
                                   std::optional<std::string> assetText)
    : store(std::move(store))
    , assetText(std::move(assetText))
{}

std::string AppConfigService::builtInSocketUrl()
{
    return std::string("https://") + CUEWISE_DEFAULT_SOCKET_HOST + ":" +
           CUEWISE_DEFAULT_SOCKET_PORT + "/com.larkspire.timer";
}

// Memory is updated first; without a store the value stays in memory only.
void AppConfigService::write(const std::string &key, Json value)
{
    config.write(key, value);
    if (store)
        store->saveAsKeyValue(key, value);
}

// Order matters: the asset fills the empty configuration whole, then stored records are written
// over it so saved values win. The final save gives every asset key a record, including one new in
// the asset.
void AppConfigService::init()
{
    loadStr(assetText);
    loadDb(store);
    saveToDb();
}

void AppConfigService::loadStr(const std::optional<std::string> &text)
{
    if (!text)
        return;
    // Depth is checked on the raw text, so an overly nested document is refused before the parser
    // recurses into it; invalid JSON then throws from parse.
    if (jsonNestsDeeper(*text, maxConfigDepth))
        throw std::runtime_error("The configuration asset nests deeper than " +
                                 std::to_string(maxConfigDepth) + " levels");
    const Json decoded = Json::parse(*text);
    if (!decoded.is_object())
        throw std::runtime_error("The configuration asset is not a JSON object");
    config.merge(decoded);
}

void AppConfigService::loadDb(const std::shared_ptr<AppConfigDocStore> &from)
{
    if (from)
        config.merge(from->getAppConfig());
}

void AppConfigService::saveToDb()
{
    if (!store)
        return;
    for (const auto &[key, value] : config.map.items())
        store->saveAsKeyValue(key, value);
}

namespace {

enum class Kind { text, boolean, integer, object };

// What each known key must hold when a document supplies it; null stands for absent.
std::optional<Kind> knownKind(const std::string &key)
{
    using namespace configkey;
    // Keys are compared by name; a key not listed here has no kind and is accepted as it comes.
    for (const auto *k :
         {&nameSpace, &socketUrl, &urlPrefix, &presenterUrl, &tenantCode, &hostDirectory, &eventId,
          &deviceName, &defaultSocketUrl, &defaultDeviceUUID})
        if (k->name == key)
            return Kind::text;
    if (key == alwaysOnTop.name)
        return Kind::boolean;
    if (key == limitPresetQty.name)
        return Kind::integer;
    if (key == form.name)
        return Kind::object;
    return std::nullopt;
}

bool hasKind(const nlohmann::ordered_json &value, Kind kind)
{
    switch (kind) {
    case Kind::text:
        return value.is_string();
    case Kind::boolean:
        return value.is_boolean();
    case Kind::integer:
        // Must fit an int. Large positive numbers are stored unsigned and checked as such, so
        // 2147483648 and 18446744073709551615 are refused while -5 is accepted.
        return value.is_number_integer() &&
               (value.is_number_unsigned()
                    ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                    : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                          value.get<std::int64_t>() <= std::numeric_limits<int>::max());
    case Kind::object:
        return value.is_object();
    }
    return false;
}

} // namespace

bool AppConfigService::isPlainDirectoryName(const std::string &name)
{
    // Empty passes. "." and "..", names over 255 bytes and names with a slash, backslash, colon or
    // control character fail; for example "event-a" passes and "../x" fails.
    if (name.empty())
        return true;
    if (name == "." || name == ".." || name.size() > 255)
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

nlohmann::ordered_json AppConfigService::checkedDownload(const Json &downloaded)
{
    if (!downloaded.is_object())
        throw std::runtime_error("The downloaded configuration is not a JSON object");
    Json accepted = Json::object();
    // Underscore keys are dropped with a log line rather than refused, so the rest of the document
    // still applies.
    for (const auto &[key, value] : downloaded.items()) {
        // What the device fills in itself (its identity, its directories) is never downloaded.
        if (!key.empty() && key.front() == '_') {
            log("downloaded configuration: \"" + key + "\" ignored");
            continue;
        }
        const std::optional<Kind> kind = knownKind(key);
        // Null is allowed for any known key. A wrong type refuses the whole document, for example
        // "alwaysOnTop": "yes".
        if (kind && !value.is_null() && !hasKind(value, *kind))
            throw std::runtime_error("The downloaded configuration's \"" + key +
                                     "\" has the wrong type");
        if (key == configkey::hostDirectory.name && value.is_string() &&
            !isPlainDirectoryName(value.get<std::string>()))
            throw std::runtime_error(
                "The downloaded configuration's \"hostDirectory\" is not a plain folder name");
        accepted[key] = value;
    }
    return accepted;
}

QCoro::Task<void> AppConfigService::loadFromWeb(std::string url)
{
    // While the configuration holds nothing, no download is made.
    if (config.isEmpty())
        co_return;
    // A client of its own: the configuration download must not depend on the shared one.
    HttpGet request;
    request.url = QUrl(QString::fromStdString(url));
    request.transferTimeoutMs = int(webTimeout.count());
    request.maxBodyBytes = maxWebBytes;
    // Clamped to 1..INT_MAX before the int conversion; for example a deadline of 0 ms becomes 1.
    request.deadlineMs =
        int(std::clamp<long long>(webDeadline.count(), 1, std::numeric_limits<int>::max()));
    const HttpAnswer answer = co_await networkModule().httpClient()->get(std::move(request));
    // Size and deadline are reported first; after them, a missing status means the transfer itself
    // failed.
    if (answer.tooLarge)
        throw std::runtime_error("Configuration download failed: the answer is too large (over " +
                                 std::to_string(maxWebBytes) + " bytes)");
    if (answer.overDeadline)
        throw std::runtime_error("Configuration download failed: not complete within " +
                                 std::to_string(webDeadline.count()) + " ms");
    if (!answer.status)
        throw std::runtime_error("Configuration download failed: " +
                                 answer.errorString.toStdString());
    const int code = *answer.status;
    if (code < 200 || code > 299)
        throw std::runtime_error("Configuration download failed with HTTP status " +
                                 std::to_string(code));
    // A 2xx other than 200, for example 204, leaves the configuration as it is, without error.
    if (code != 200)
        co_return;
    // A failure the client recorded alongside a 200 still refuses the document.
    if (answer.failure != HttpAnswer::Failure::none)
        throw std::runtime_error("Configuration download failed: " +
                                 answer.errorString.toStdString());
    const QByteArray &body = answer.body;
    if (jsonNestsDeeper(std::string_view(body.constData(), std::size_t(body.size())),
                        maxConfigDepth))
        throw std::runtime_error("The downloaded configuration nests deeper than " +
                                 std::to_string(maxConfigDepth) + " levels");
    // Parsed without exceptions: a malformed body becomes a discarded value and is reported as not
    // an object, as checkedDownload does for a non-object document.
    const Json downloaded = Json::parse(body.begin(), body.end(), nullptr, false);
    if (downloaded.is_discarded())
        throw std::runtime_error("The downloaded configuration is not a JSON object");
    // Checked whole before anything changes: a document is taken entirely or not at all.
    const Json accepted = checkedDownload(downloaded);
    // Applied to a copy that is then swapped in, after which every key is saved, downloaded or
    // not.
    Json next = config.map;
    for (const auto &[key, value] : accepted.items())
        next[key] = value;
    config.map = std::move(next);
    saveToDb();
}

namespace {
using ConfigReader = JsonReader<ConfigTypeError>;
} // namespace

std::optional<std::string> AppConfigService::get(const ConfigKey<std::string> &key) const
{
    return ConfigReader::optString(config.map, key.name);
}

std::optional<bool> AppConfigService::get(const ConfigKey<bool> &key) const
{
    return ConfigReader::optBool(config.map, key.name);
}

std::optional<int> AppConfigService::get(const ConfigKey<int> &key) const
{
    return ConfigReader::optInt(config.map, key.name);
}

std::optional<nlohmann::ordered_json> AppConfigService::get(const ConfigKey<Json> &key) const
{
    const Json *object = ConfigReader::optObject(config.map, key.name);
    // Returns a copy of the object, not a reference into the live map.
    return object ? std::optional<Json>(*object) : std::nullopt;
}

std::string AppConfigService::deviceUUID() const
{
    // The device's own identifier comes first, then the default one; with neither, the call
    // throws.
    if (const auto value = get(configkey::deviceUUID))
        return *value;
    if (const auto value = get(configkey::defaultDeviceUUID))
        return *value;
    throw std::runtime_error("The configuration holds no device identifier");
}

QCoro::Task<nlohmann::ordered_json> setupAppConfigWith(std::string documentsDirectory,
                                                       std::optional<std::string> assetText)
{
    auto store = std::make_shared<AppConfigDocStore>(docstore::DatabaseFactory::fileSystem(),
                                                     documentsDirectory);
    auto service = std::make_shared<AppConfigService>(store, std::move(assetText));
    service->init();
    // Runs after init, so these writes go over the merged configuration and into the store.
    initAppConfig(*service, documentsDirectory);
    // Reached only when setup succeeded; a throw above leaves the service unregistered.
    locator().registerSingleton<AppConfigService>(service);
    // A copy: returning the member itself would let the task move the live configuration away.
    nlohmann::ordered_json map = service->appConfigMap();
    co_return map;
}

QCoro::Task<nlohmann::ordered_json> setupAppConfig(std::string documentsDirectory)
{
    // A missing asset stops start-up with an error instead of running with an empty configuration.
    std::optional<std::string> asset = FileHelper::loadAsset("assets/json/app_config.json");
    if (!asset)
        throw std::runtime_error("The configuration asset assets/json/app_config.json is missing");
    co_return co_await setupAppConfigWith(std::move(documentsDirectory), std::move(asset));
}

void initAppConfig(AppConfigService &service, const std::string &documentsDirectory)
{
    service.write(configkey::documentsDirectory, documentsDirectory);
    // The identifier is generated only when none is stored, so it stays the same across starts.
    if (!service.read(std::string(configkey::deviceUUID.name)))
        service.write(configkey::deviceUUID, DeviceInfoHelper::uuid());
}

QCoro::Task<void> setDefaultSocketUrl(AppConfigService &service)
{
    // Captured before any change. When no socket URL existed, setSocketUrl fills it in, but the
    // default stays unset in this run because start is empty.
    const std::optional<std::string> start = service.socketUrl();
    if (!start)
        service.setSocketUrl();
    if (!service.defaultSocketUrl() && start)
        service.setDefaultSocketUrl(*start);
    log("socketUrl:" + textOrNull(service.socketUrl()) +
        " defaultSocketUrl:" + textOrNull(service.defaultSocketUrl()));
    co_return;
}

QCoro::Task<void> setDefaultDeviceUUID(AppConfigService &service)
{
    const std::string uuid = service.deviceUUID();
    // The default is written once and then kept, even when deviceUUID changes later.
    if (!service.defaultDeviceUUID())
        service.setDefaultDeviceUUID(uuid);
    log("deviceUUID:" + uuid + " defaultDeviceUUID:" + textOrNull(service.defaultDeviceUUID()));
    co_return;
}

} // namespace cuewise
