/*
 * Answers whether the platform reports any network, either at once or as a task that awaits
 * nothing.
 */
#include "net/connectivity_helper.h"

#include "base/platform.h"

namespace cuewise {

bool ConnectivityHelper::hasConnectivityNow()
{
    return !hasNoNetwork(Platform::networkState().connectionKinds());
}

QCoro::Task<bool> ConnectivityHelper::hasConnectivity()
{
    co_return hasConnectivityNow();
}

} // namespace cuewise
