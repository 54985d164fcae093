#include "app/startup/locator.h"
#include "app/startup/navigation_service.h"
#include "app/startup/platform_helper.h"
#include "support/timer_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

using namespace cuewise;
using StartupTest = test::TimerFixture;

TEST_F(StartupTest, WindowIsPreparedOnTopAtConsoleSize)
{
    waitForTask(PlatformHelper::init());
    EXPECT_EQ(windowManager->calls,
              (std::vector<std::string>{"init", "onTop on", "minimum 500x300", "size 500x300",
                                        "orientations landscape"}));
}

TEST_F(StartupTest, FailingWindowRequestStopsPreparation)
{
    windowManager->failNext = true;
    EXPECT_THROW(waitForTask(PlatformHelper::init()), std::runtime_error);
}

TEST_F(StartupTest, DatabaseDirectoryJoinsTheOptionalHostDirectory)
{
    QTemporaryDir docs;
    const std::string root = docs.path().toStdString();
    nlohmann::ordered_json config = {{"_applicationDocumentsDirectoryPath", root}};
    EXPECT_EQ(waitForTask(_createDbDirectory(config)), root);

    config["hostDirectory"] = "venue/db";
    const std::string nested = waitForTask(_createDbDirectory(config));
    EXPECT_EQ(nested, root + "/venue/db");
    EXPECT_TRUE(QDir(QString::fromStdString(nested)).exists());
}

TEST_F(StartupTest, ViewModelRegistrationsHaveTheirKinds)
{
    waitForTask(_setupService());
    waitForTask(_setupBaseViewMdls());
    waitForTask(setupViewModels());
    EXPECT_EQ(locator().get<RootViewMdl>(), locator().get<RootViewMdl>());
    EXPECT_EQ(locator().get<RootViewMdl>()->navigationService, locator().get<NavigationService>());
    EXPECT_NE(locator().get<EventTimerViewMdl>(), locator().get<EventTimerViewMdl>());
    EXPECT_NE(locator().get<RootLayoutViewMdl>(), locator().get<RootLayoutViewMdl>());
}

TEST_F(StartupTest, ScreenHeightFollowsTheWindow)
{
    QWidget window;
    auto *child = new QWidget(&window);
    window.resize(500, 300);
    EXPECT_DOUBLE_EQ(SizeHelper::getScreenHeight(child), 300.0);
    window.resize(340, 200);
    EXPECT_DOUBLE_EQ(SizeHelper::getScreenHeight(child), 200.0);
}
