/*
 * Tests application start-up. In-process tests drive window preparation, the database directory
 * built from a config, locator registrations and screen height against the fixture's recording
 * window manager; its `calls` list holds each request in order, and `failNext` makes the next
 * request fail. Process tests launch the built host and device binaries as children and check
 * their exit codes and output. A test that fails to stop a child kills it and waits for it before
 * asserting.
 */
#include "app/cloud/event_presenter.h"
#include "app/shell/navigation_service.h"
#include "app/shell/platform_helper.h"
#include "app/startup/app_main.h"
#include "app/startup/locator.h"
#include "app/ui/size_helper.h"
#include "net/network_client.h"
#include "support/timer_fixture.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

using namespace cuewise;
using StartupTest = test::TimerFixture;

TEST_F(StartupTest, WindowIsPreparedOnTopAtConsoleSize)
{
    // The task is awaited before the recorded requests are compared, so the whole sequence is
    // checked: on-top first, minimum and size both 500x300, landscape orientation last.
    waitForTask(PlatformHelper::init());
    EXPECT_EQ(windowManager->calls,
              (std::vector<std::string>{"init", "onTop on", "minimum 500x300", "size 500x300",
                                        "orientations landscape"}));
}

TEST_F(StartupTest, FailingWindowRequestStopsPreparation)
{
    // The failure must come out of `waitForTask` as an exception rather than be swallowed, so no
    // later preparation step is checked as having run.
    windowManager->failNext = true;
    EXPECT_THROW(waitForTask(PlatformHelper::init()), std::runtime_error);
}

TEST_F(StartupTest, DatabaseDirectoryJoinsTheOptionalHostDirectory)
{
    using Json = nlohmann::ordered_json;
    QTemporaryDir docs;
    const std::string root = docs.path().toStdString();
    // There are three cases: key absent, key null and a relative path. The first two both give the
    // bare root; "venue/db" is joined with a slash into root + "/venue/db".
    const std::pair<Json, std::string> cases[] = {
        {Json{{"_applicationDocumentsDirectoryPath", root}}, root},
        {Json{{"_applicationDocumentsDirectoryPath", root}, {"hostDirectory", nullptr}}, root},
        {Json{{"_applicationDocumentsDirectoryPath", root}, {"hostDirectory", "venue/db"}},
         root + "/venue/db"},
    };
    for (const auto &[config, expected] : cases) {
        EXPECT_EQ(waitForTask(_createDbDirectory(config)), expected);
        // The function must also create the directory, not only compute its path.
        EXPECT_TRUE(QDir(QString::fromStdString(expected)).exists());
    }
}

TEST_F(StartupTest, ViewModelRegistrationsHaveTheirKinds)
{
    // Setup runs in this order: services, then base view models, then view models. The root view
    // model is then expected to hold the very navigation service the locator returns.
    waitForTask(_setupService());
    waitForTask(_setupBaseViewMdls());
    waitForTask(setupViewModels());
    // Equal pointers show one shared instance; the unequal pairs below show that each `get` builds
    // a new object.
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
    // The height comes from the top-level window, not the child widget, so resizing only the
    // window from 300 to 200 high changes the result.
    EXPECT_DOUBLE_EQ(SizeHelper::getScreenHeight(child), 300.0);
    window.resize(340, 200);
    EXPECT_DOUBLE_EQ(SizeHelper::getScreenHeight(child), 200.0);
    // What the view-model reads through its screen context.
    EXPECT_DOUBLE_EQ(WidgetScreenContext(child).screenHeight(), 200.0);
}

// Start-up registers an empty presenter and the shared client with its ten-second time-outs.
TEST(StartupRegistrations, StartupRegistersAnEmptyPresenterAndTheSharedClient)
{
    // The locator is global, so it is cleared before and after, keeping these registrations out of
    // other tests.
    locator().reset();
    ASSERT_NO_THROW(waitForTask(setupLocator()));
    const auto presenter = locator().get<EventPresenter>();
    EXPECT_EQ(presenter->toJson(), EventPresenter().toJson());
    EXPECT_TRUE(presenter->remarks.empty());
    EXPECT_EQ(locator().get<NetworkClient>(), locator().get<NetworkClient>());
    // The shared client's receive time-out must equal the class constant.
    EXPECT_EQ(locator().get<NetworkClient>()->options.receiveTimeout, NetworkClient::timeout);
    locator().reset();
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
    // The documents directory is placed under a regular file, so creating it must fail.
    env.insert("CUEWISE_DOCUMENTS_DIR", dir.filePath("plain/documents"));
    // The offscreen platform lets the host start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    // Merged channels let `readAll` see the failure report whichever stream it is written to.
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(CUEWISE_HOST_BINARY, {});
    ASSERT_TRUE(host.waitForStarted(10000));
    // On time-out the child is killed and reaped before the assertion, so no process outlives the
    // test.
    const bool ended = host.waitForFinished(30000);
    if (!ended) {
        host.kill();
        host.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program kept running after a failed start-up";
    // A normal exit with code 1 separates a reported failure from a crash.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 1);
    const QByteArray output = host.readAll();
    EXPECT_TRUE(output.contains("start-up failed")) << "no start-up failure reported";
    // The line names the directory the person has to look at.
    EXPECT_TRUE(output.contains(dir.filePath("plain/documents").toUtf8())) << output.toStdString();
}

// What a failed start-up shows on a screen: the problem and the documents directory.
TEST(StartupExit, FailureBoxNamesTheProblemAndThePath)
{
    // The returned box is owned here and never shown, so only its icon and text are inspected.
    std::unique_ptr<QMessageBox> box(startupFailureBox("cannot create /docs/app_config", "/docs"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(box->informativeText().contains("cannot create /docs/app_config"));
    EXPECT_TRUE(box->informativeText().contains("Documents directory: /docs"));
}

// The headless device's command line: asking for help is no error.
TEST(DeviceCommandLine, HelpPrintsTheUsageAndOtherMistakesStillFail)
{
    struct Case
    {
        QStringList args;
        int exitCode;
        const char *out; // expected on standard output, or on standard error when failing
    };
    // Help exits 0 even after a valid `--room r`. A missing value or an unknown option exits 2.
    const Case cases[] = {
        {{"--help"}, 0, "usage: cuewise-device --room R"},
        {{"-h"}, 0, "usage: cuewise-device --room R"},
        {{"--room", "r", "--help"}, 0, "usage: cuewise-device --room R"},
        {{"--room"}, 2, "missing value after --room"},
        {{"--colour", "red"}, 2, "unknown option --colour"},
    };
    for (const auto &c : cases) {
        // Each case's arguments label any failure it produces.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess device;
        device.start(CUEWISE_DEVICE_BINARY, c.args);
        ASSERT_TRUE(device.waitForStarted(10000));
        const bool ended = device.waitForFinished(30000);
        if (!ended) {
            device.kill();
            device.waitForFinished(5000);
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(device.exitCode(), c.exitCode);
        const QByteArray text =
            c.exitCode == 0 ? device.readAllStandardOutput() : device.readAllStandardError();
        EXPECT_TRUE(text.contains(c.out)) << text.toStdString();
    }
}
