/*
 * Builds one device's services in a fixed order. First comes the configuration, from the bundled
 * asset and its store under the documents directory, with the default socket URL and device
 * identifier filled in. Then come the preset and saved-message stores in the database directory
 * that the configuration names. Last come the status-bar and socket helpers. makeRoomDevice wraps
 * the same services in a timer view-model and awaits its init before handing the device back.
 */
#include "app/startup/device_services.h"

#include "app/config/app_config_service.h"
#include "app/config/file_helper.h"
#include "app/room/socket_helper.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/preset_duration_query.h"
#include "app/timer/speaker_message.h"
#include "repo/doc_store_client.h"
#include "repo/repo_service.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QDir>
#include <stdexcept>

namespace cuewise {

std::string joinDbDirectory(const std::string &documents, const std::string &hostDirectory)
{
    // An empty host directory puts the database in the documents directory itself; documents /d
    // with "host1" gives /d/host1.
    if (hostDirectory.empty())
        return documents;
    return QDir(QString::fromStdString(documents))
        .filePath(QString::fromStdString(hostDirectory))
        .toStdString();
}

QCoro::Task<TimerServices> makeDeviceServices(std::string documents,
                                              std::function<void(sio::ClientOptions &)> tune)
{
    const auto asset = FileHelper::loadAsset("assets/json/app_config.json");
    // A missing asset ends the recipe with an exception before any store is opened.
    if (!asset)
        throw std::runtime_error("The configuration asset assets/json/app_config.json is missing");
    TimerServices services;
    auto store =
        std::make_shared<AppConfigDocStore>(docstore::DatabaseFactory::fileSystem(), documents);
    auto config = std::make_shared<AppConfigService>(store, *asset);
    config->init();
    initAppConfig(*config, documents);
    co_await setDefaultSocketUrl(*config);
    co_await setDefaultDeviceUUID(*config);
    services.appConfigService = config;

    // Read only after the configuration is initialised, because the host directory comes from it.
    const std::string dbDirectory = FileHelper::createDirectory(
        joinDbDirectory(documents, config->value(configkey::hostDirectory)));
    services.presetRepo = std::make_shared<PresetRepoService>(makePresetClient(dbDirectory));
    services.savedMessageRepo =
        std::make_shared<SavedMessageRepoService>(makeSavedMessageClient(dbDirectory));

    services.statusBarHelper = std::make_shared<VeStatusBarHelper>();
    // The device identifier is read on every use: set-up may change it after start-up.
    std::weak_ptr<AppConfigService> weakConfig = config;
    // The weak reference means the socket helper does not keep the configuration alive; once the
    // configuration is gone, the identifier reads as an empty string.
    services.socketHelper = std::make_shared<SocketHelper>([weakConfig] {
        auto c = weakConfig.lock();
        return c ? c->deviceUUID() : std::string();
    });
    services.socketHelper->tuneClientOptions = std::move(tune);
    co_return services;
}

QCoro::Task<RoomDevice> makeRoomDevice(std::string documents,
                                       std::function<void(sio::ClientOptions &)> tune)
{
    const TimerServices services =
        co_await makeDeviceServices(std::move(documents), std::move(tune));
    RoomDevice device;
    device.config = services.appConfigService;
    device.statusBar = services.statusBarHelper;
    device.socket = services.socketHelper;
    device.viewMdl = std::make_shared<EventTimerViewMdl>(services);
    // Awaited here so that callers receive a device whose view-model has finished init and is
    // ready to join a room.
    co_await device.viewMdl->init();
    co_return device;
}

} // namespace cuewise
