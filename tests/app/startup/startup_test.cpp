#include "app/startup/locator.h"
#include "app/startup/navigation_service.h"
#include "app/startup/platform_helper.h"
#include "support/timer_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

TEST(StartupExit, FailingStepEndsTheProgramWithCodeOne)
{
    // A documents directory below a plain file cannot be created.
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUEWISE_DOCUMENTS_DIR", dir.filePath("plain/documents"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(CUEWISE_HOST_BINARY, {});
    ASSERT_TRUE(host.waitForStarted(10000));
    const bool ended = host.waitForFinished(30000);
    if (!ended) {
        host.kill();
        host.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program kept running after a failed start-up";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(host.readAll().contains("start-up failed")) << "no start-up failure reported";
}
