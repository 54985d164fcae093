#pragma once

#include "app/config/app_config_service.h"
#include "app/shell/navigation_service.h"
#include "app/timer/preset_duration_query.h"
#include "app/ui/event_timer.h"
#include "app/ui/root.h"
#include "base/service_registry.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <qcoro/qcorotask.h>

namespace cuewise::test {

// What the root and timer screens look up, registered afresh: a preset store in `dbDir`, the
// given configuration, the status bar and the screens' view-models. The timer's view-model
// factory is left to the caller, which may want shorter blink periods.
inline void registerScreenServices(const std::string &dbDir,
                                   std::shared_ptr<AppConfigService> config)
{
    locator().reset();
    QCoro::waitFor(setupPresetDuration(dbDir));
    locator().registerSingleton<AppConfigService>(std::move(config));
    locator().registerSingleton<VeStatusBarHelper>(std::make_shared<VeStatusBarHelper>());
    locator().registerFactory<VeStatusBarViewmdl>(
        [] { return std::make_shared<VeStatusBarViewmdl>(); });
    locator().registerSingleton<NavigationService>(std::make_shared<NavigationService>());
    locator().registerLazySingleton<RootViewMdl>([] { return std::make_shared<RootViewMdl>(); });
    locator().registerFactory<RootLayoutViewMdl>(
        [] { return std::make_shared<RootLayoutViewMdl>(); });
}

} // namespace cuewise::test
