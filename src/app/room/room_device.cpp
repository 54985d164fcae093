/*
 * Builds one self-contained device in the same order start-up follows. First the configuration is
 * loaded from the asset and the documents database, then default socket URL and device identifier
 * are filled in. The preset database is then opened under a directory chosen by the configured
 * host directory. Finally the status-bar and socket helpers and the view-model are wired together,
 * and the view-model's init runs last, once every collaborator is set.
 */
#include "app/room/room_device.h"

#include "app/config/app_config_service.h"
#include "app/config/file_helper.h"
#include "app/room/socket_helper.h"
#include "app/startup/locator.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/preset_duration_query.h"
#include "repo/repo_service.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <stdexcept>

namespace cuewise {

QCoro::Task<RoomDevice> makeRoomDevice(std::string documents,
                                       std::function<void(sio::ClientOptions &)> tune)
{
    // A missing asset is fatal here: no device is built without it.
    const auto asset = FileHelper::loadAsset("assets/json/app_config.json");
    if (!asset)
        throw std::runtime_error("The configuration asset assets/json/app_config.json is missing");
    RoomDevice device;
    auto store =
        std::make_shared<AppConfigDocStore>(docstore::DatabaseFactory::fileSystem(), documents);
    device.config = std::make_shared<AppConfigService>(store, *asset);
    device.config->init();
    initAppConfig(*device.config, documents);
    co_await setDefaultSocketUrl(*device.config);
    co_await setDefaultDeviceUUID(*device.config);

    std::string host;
    // Only a text value is used as the host directory. An absent or differently typed value leaves
    // it empty.
    if (const auto value = device.config->read("hostDirectory"); value && value->is_string())
        host = value->get<std::string>();
    const std::string dbDirectory = FileHelper::createDirectory(joinDbDirectory(documents, host));
    using PresetClient = DocStoreClient<PresetDuration, PresetDurationQuery>;
    auto presets = std::make_shared<PresetClient>(
        docstore::DatabaseFactory::fileSystem(), dbDirectory, "preset_duration_docstore.db",
        [](const nlohmann::ordered_json &map) { return PresetDuration::createFromJson(map); },
        "id");

    device.statusBar = std::make_shared<VeStatusBarHelper>();
    std::weak_ptr<AppConfigService> config = device.config;
    // The socket asks for the identifier on each call through a weak pointer, so it does not keep
    // the configuration alive. Once the configuration is gone it gets an empty string.
    device.socket = std::make_shared<SocketHelper>([config] {
        auto c = config.lock();
        return c ? c->deviceUUID() : std::string();
    });
    device.socket->tuneClientOptions = std::move(tune);

    device.viewMdl = std::make_shared<EventTimerViewMdl>();
    device.viewMdl->presetRepo = std::make_shared<PresetRepoService>(presets);
    device.viewMdl->appConfigService = device.config;
    device.viewMdl->statusBarHelper = device.statusBar;
    device.viewMdl->socketHelper = device.socket;
    // Awaited after every member is assigned, because init works through those collaborators.
    co_await device.viewMdl->init();
    co_return device;
}

} // namespace cuewise
