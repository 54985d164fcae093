/*
 * Fills the service registry at start-up. setupLocator registers the version service and awaits
 * its init, then builds the device's services once through makeDeviceServices. It then registers,
 * in sequence, the presenter, the stores, the per-use factories, the navigation service and the
 * root view-model, and finally the network client, socket helper and status-bar helper. Factories
 * make a new view-model on each request, while singletons share one instance. The root view-model
 * is built lazily on first request, from the navigation service registered before it.
 */
#include "app/startup/locator.h"

#include "app/cloud/event_presenter.h"
#include "app/config/app_config_service.h"
#include "app/config/file_helper.h"
#include "app/config/version_service.h"
#include "app/room/socket_helper.h"
#include "app/setup/ve_config_viewmdl.h"
#include "app/shell/navigation_service.h"
#include "app/startup/device_services.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/preset_duration_query.h"
#include "app/timer/speaker_message.h"
#include "base/paths.h"
#include "base/service_registry.h"
#include "net/network_client.h"
#include "repo/repo_service.h"
#include "widgets/ve_status_bar_viewmdl.h"

namespace cuewise {

QCoro::Task<std::string> _createDbDirectory(const nlohmann::ordered_json &config)
{
    // A throwaway reader over the given JSON, used only to read the two directory keys.
    AppConfigService reader;
    reader.config.map = config;
    const auto documents = reader.get(configkey::documentsDirectory);
    if (!documents)
        throw std::runtime_error("The configuration has no documents directory");
    co_return FileHelper::createDirectory(
        joinDbDirectory(*documents, reader.value(configkey::hostDirectory)));
}

QCoro::Task<void> _setupAllModels(const TimerServices &device)
{
    // The event presenter, the preset store, the wizard's and the status bar's view-models.
    // The presenter starts empty; every successful download overwrites it.
    locator().registerSingleton<EventPresenter>(std::make_shared<EventPresenter>());
    // The preset store is required here, since presetRepo is used without a check; the
    // saved-message store is optional.
    locator().registerSingleton<PresetClient>(device.presetRepo->client);
    if (device.savedMessageRepo)
        locator().registerSingleton<SavedMessageClient>(device.savedMessageRepo->client);
    // Every set-up wizard and every status bar gets a view-model of its own.
    locator().registerFactory<VeConfigViewMdl>([] { return std::make_shared<VeConfigViewMdl>(); });
    locator().registerFactory<VeStatusBarViewmdl>(
        [] { return std::make_shared<VeStatusBarViewmdl>(); });
    co_return;
}

QCoro::Task<void> _setupService()
{
    locator().registerSingleton<NavigationService>(std::make_shared<NavigationService>());
    co_return;
}

QCoro::Task<void> _setupBaseViewMdls()
{
    locator().registerLazySingleton<RootViewMdl>([] { return std::make_shared<RootViewMdl>(); });
    co_return;
}

QCoro::Task<void> setupViewModels()
{
    locator().registerFactory<RootLayoutViewMdl>(
        [] { return std::make_shared<RootLayoutViewMdl>(); });
    // Each timer screen's view-model is given the device's services, registered below.
    locator().registerFactory<EventTimerViewMdl>(
        [] { return std::make_shared<EventTimerViewMdl>(TimerServices::registered()); });
    co_return;
}

QCoro::Task<void> setupLocator()
{
    auto versionService = std::make_shared<VersionService>();
    locator().registerSingleton<VersionService>(versionService);
    co_await versionService->init();
    // The documents directory is fixed here for the process, and this one services object feeds
    // every registration below.
    const TimerServices device = co_await makeDeviceServices(documentsDirectory());
    locator().registerSingleton<AppConfigService>(device.appConfigService);
    co_await _setupAllModels(device);
    co_await _setupService();
    co_await _setupBaseViewMdls();
    co_await setupViewModels();
    locator().registerSingleton<NetworkClient>(std::make_shared<NetworkClient>());
    locator().registerSingleton<SocketHelper>(device.socketHelper);
    locator().registerSingleton<VeStatusBarHelper>(device.statusBarHelper);
}

} // namespace cuewise
