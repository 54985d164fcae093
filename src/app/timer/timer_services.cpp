/*
 * Builds a TimerServices from what the process's service locator holds, looking each service up
 * only when it is registered, so a missing one stays a null pointer instead of failing. Each call
 * makes two new repository services around the registered preset and saved-message clients. The
 * config, status-bar and socket services are taken from the registry as they are.
 */
#include "app/timer/timer_services.h"

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/timer/preset_duration.h"
#include "app/timer/preset_duration_query.h"
#include "app/timer/speaker_message.h"
#include "base/service_registry.h"
#include "repo/doc_store_client.h"
#include "repo/repo_service.h"
#include "widgets/ve_status_bar_viewmdl.h"

namespace cuewise {

TimerServices TimerServices::registered()
{
    TimerServices services;
    if (locator().isRegistered<PresetClient>())
        services.presetRepo = std::make_shared<PresetRepoService>(locator().get<PresetClient>());
    if (locator().isRegistered<SavedMessageClient>())
        services.savedMessageRepo =
            std::make_shared<SavedMessageRepoService>(locator().get<SavedMessageClient>());
    if (locator().isRegistered<AppConfigService>())
        services.appConfigService = locator().get<AppConfigService>();
    if (locator().isRegistered<VeStatusBarHelper>())
        services.statusBarHelper = locator().get<VeStatusBarHelper>();
    if (locator().isRegistered<SocketHelper>())
        services.socketHelper = locator().get<SocketHelper>();
    return services;
}

} // namespace cuewise
