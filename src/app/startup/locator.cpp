#include "app/startup/locator.h"

#include "app/cloud/event_presenter.h"
#include "app/config/app_config_service.h"
#include "app/config/file_helper.h"
#include "app/config/version_service.h"
#include "app/room/socket_helper.h"
#include "app/setup/ve_config_viewmdl.h"
#include "app/startup/navigation_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/paths.h"
#include "base/service_registry.h"
#include "net/network_client.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QDir>
#include <stdexcept>

namespace cuewise {

std::string joinDbDirectory(const std::string &documents, const std::string &hostDirectory)
{
    if (hostDirectory.empty())
        return documents;
    return QDir(QString::fromStdString(documents))
        .filePath(QString::fromStdString(hostDirectory))
        .toStdString();
}

QCoro::Task<std::string> _createDbDirectory(const nlohmann::ordered_json &config)
{
    const std::string documents =
        config.at("_applicationDocumentsDirectoryPath").get<std::string>();
    std::string host;
    if (config.contains("hostDirectory") && !config["hostDirectory"].is_null())
        host = config["hostDirectory"].get<std::string>();
    co_return FileHelper::createDirectory(joinDbDirectory(documents, host));
}

QCoro::Task<void> _setupAllModels(const std::string &dbDirectory)
{
    // Registrations 3 to 6: event presenter, preset store, wizard and status-bar view-models.
    // The presenter starts empty; every successful download overwrites it.
    locator().registerSingleton<EventPresenter>(std::make_shared<EventPresenter>());
    co_await setupPresetDuration(dbDirectory);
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
    locator().registerFactory<EventTimerViewMdl>(
        [] { return std::make_shared<EventTimerViewMdl>(); });
    co_return;
}

QCoro::Task<void> setupLocator()
{
    auto versionService = std::make_shared<VersionService>();
    locator().registerSingleton<VersionService>(versionService);
    co_await versionService->init();
    const nlohmann::ordered_json config = co_await setupAppConfig(documentsDirectory());
    const std::string dbDirectory = co_await _createDbDirectory(config);
    co_await _setupAllModels(dbDirectory);
    co_await _setupService();
    co_await _setupBaseViewMdls();
    co_await setupViewModels();
    auto appConfig = locator().get<AppConfigService>();
    co_await setDefaultSocketUrl(*appConfig);
    co_await setDefaultDeviceUUID(*appConfig);
    // Then registrations 11 to 13.
    locator().registerSingleton<NetworkClient>(std::make_shared<NetworkClient>());
    // The device identifier is looked up on every call: set-up may change it after start-up.
    locator().registerSingleton<SocketHelper>(std::make_shared<SocketHelper>(
        [] { return locator().get<AppConfigService>()->deviceUUID(); }));
    locator().registerSingleton<VeStatusBarHelper>(std::make_shared<VeStatusBarHelper>());
}

} // namespace cuewise
