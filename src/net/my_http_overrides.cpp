#include "net/my_http_overrides.h"

#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace cuewise {

namespace {
bool installedFlag = false;
}

void MyHttpOverrides::install()
{
#if QT_CONFIG(ssl)
    // Start from the platform defaults and insist on peer verification, so that an earlier
    // change to the default configuration cannot leave verification switched off. The trusted
    // authorities stay the platform's own.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(config);
#endif
    installedFlag = true;
}

bool MyHttpOverrides::installed()
{
    return installedFlag;
}

} // namespace cuewise
