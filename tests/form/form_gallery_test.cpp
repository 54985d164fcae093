// The gallery with the device form of the configuration asset, filled by keyboard alone.
#include "form/views/ve_form_view.h"
#include "form_gallery.h"
#include "form_views_support.h"

#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace cuewise;
using namespace cuewise::test;

TEST(FormGallery, DeviceFormFilledByKeyboardAloneGivesTheResult)
{
    QFile file(QString(CUEWISE_SOURCE_ROOT) + "/assets/json/app_config.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Json description = FormGallery::descriptionOf(Json::parse(file.readAll().toStdString()));
    ASSERT_TRUE(FormGallery::fillOptions(description, "deviceName", {"Hall A", "Hall B"}));
    FormGallery gallery(description);
    std::vector<std::string> printed;
    gallery.print = [&](const std::string &text) {
        printed.push_back(text);
    };
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    QTest::qWait(20);

    // Enter at the start validates: the room is missing, the role has its default.
    gallery.view()->focusChain().first()->setFocus();
    key(Qt::Key_Return);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "errors:\n  deviceName: Please choose a room");

    // Open the room list, type to search, Enter chooses; Tab to the role, Space picks "Display".
    key(Qt::Key_Space);
    type("hall b");
    key(Qt::Key_Return);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(Json::parse(printed[1]),
              j(R"({"timerForm":{"deviceName":"Hall B","role":"Display"}})"));
}

TEST(FormGallery, DescriptionsOfEveryKindOpen)
{
    QFile file(QString(CUEWISE_GALLERY_DIR) + "/all_kinds.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    FormGallery gallery(Json::parse(file.readAll().toStdString()));
    gallery.print = [](const std::string &) {
    };
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    // Every node of the description has a view.
    EXPECT_EQ(gallery.view()->allNodeViews().size(), 19);
    const std::string report = gallery.validateAndReport();
    EXPECT_NE(report.find("day: Pick the day"), std::string::npos) << report;
}
