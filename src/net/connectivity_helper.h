#pragma once

#include <qcoro/qcorotask.h>

namespace cuewise {

// Asks the platform's network-state service (the same one the room connection watches).
class ConnectivityHelper
{
public:
    // True unless the platform reports no network.
    static QCoro::Task<bool> hasConnectivity();
    static bool hasConnectivityNow();
};

} // namespace cuewise
