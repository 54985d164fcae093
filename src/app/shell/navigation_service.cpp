/*
 * Builds the root view-model around the registry's navigation service, which must already be
 * registered.
 */
#include "app/shell/navigation_service.h"

#include "base/service_registry.h"

namespace cuewise {

RootViewMdl::RootViewMdl()
    : navigationService(locator().get<NavigationService>())
{}

} // namespace cuewise
