// The host with the real application library, in this process: the window stays hidden until
// the application has put its first screen in it, and then shows at console size, on top.
#include "host.h"

#include <QTest>

#include <gtest/gtest.h>

namespace cuewise {
namespace {

TEST(HostWindow, HiddenUntilTheFirstFrameThenConsoleSizedOnTop)
{
    Host host;
    ASSERT_EQ(host.start(QStringLiteral(CUEWISE_APP_LIBRARY_FILE), {}), 0);
    HostWindow &window = host.window();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("cuewise"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 20000));
    EXPECT_FALSE(window.findChildren<QWidget *>().isEmpty()); // the first screen is in it
    EXPECT_EQ(window.size(), QSize(500, 300));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
} // namespace cuewise
