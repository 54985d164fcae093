#include "app/startup/locator.h"

#include "app/startup/navigation_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/paths.h"
#include "base/service_registry.h"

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
    const std::string documents = config.at("_applicationDocumentsDirectoryPath").get<std::string>();
    std::string host;
    if (config.contains("hostDirectory") && !config["hostDirectory"].is_null())
        host = config["hostDirectory"].get<std::string>();
    const std::string dir = joinDbDirectory(documents, host);
    if (!QDir().mkpath(QString::fromStdString(dir)))
        throw std::runtime_error("Cannot create the database directory " + dir);
    co_return dir;
}

QCoro::Task<void> _setupAllModels(const std::string &)
{
    // Registrations 3 to 6: event presenter, preset store, wizard and status-bar view-models.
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
    // Registrations 1 and 2 (version service, configuration service) come first.
    nlohmann::ordered_json config = {{"_applicationDocumentsDirectoryPath", documentsDirectory()}};
    const std::string dbDirectory = co_await _createDbDirectory(config);
    co_await _setupAllModels(dbDirectory);
    co_await _setupService();
    co_await _setupBaseViewMdls();
    co_await setupViewModels();
    // Then the default socket URL and device identifier, and registrations 11 to 13.
}

} // namespace cuewise
