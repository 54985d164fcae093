/*
 * Makes fresh random UUIDs as lower-case text without braces.
 */
#include "app/config/device_info_helper.h"

#include <QUuid>

namespace cuewise {

std::string DeviceInfoHelper::uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

} // namespace cuewise
