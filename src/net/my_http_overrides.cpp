/*
 * Records in a file-local flag that install has made the network module insist on verified TLS
 * peers.
 */
#include "net/my_http_overrides.h"

#include "base/network_module.h"

namespace cuewise {

namespace {
bool installedFlag = false;
}

void MyHttpOverrides::install()
{
    networkModule().insistOnVerifiedPeers();
    installedFlag = true;
}

bool MyHttpOverrides::installed()
{
    return installedFlag;
}

} // namespace cuewise
