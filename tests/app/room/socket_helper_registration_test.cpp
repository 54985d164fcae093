// Start-up registers the room connection helper with a live view of the device identifier.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/startup/locator.h"
#include "base/service_registry.h"
#include "base/wait_for.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace cuewise {
namespace {

TEST(SocketHelperRegistrationTest, DeviceIdentifierIsReadAtEachCall)
{
    locator().reset();
    ASSERT_NO_THROW(waitForTask(setupLocator()));

    SocketHelper &helper = *locator().get<SocketHelper>();
    EXPECT_FALSE(helper.socket); // start-up makes no connection

    auto config = locator().get<AppConfigService>();
    EXPECT_EQ(helper.deviceUUIDSource(), config->deviceUUID());
    config->write("_deviceUUID", "set-after-start-up");
    EXPECT_EQ(helper.deviceUUIDSource(), "set-after-start-up");

    locator().reset();
}

} // namespace
} // namespace cuewise
