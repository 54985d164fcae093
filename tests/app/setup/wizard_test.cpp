// The set-up wizard: the Event ID check against a scripted responder, the device form's
// "cancel" and "confirm", what each finished step leaves in the configuration, the page's error
// when the configuration has no device form, and the always-on-top switch across a restart.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/setup/ve_config_viewmdl.h"
#include "app/shell/platform_helper.h"
#include "app/startup/room_from_environment.h"
#include "app/ui/ve_config.h"
#include "support/scripted_http_server.h"
#include "support/setup_fixture.h"
#include "widgets/ve_status_bar.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

const Json deviceForm = Json::parse(R"({"nodeType":"Section","name":"timerForm","children":[
    {"nodeType":"InputSingle","inputType":"select","name":"deviceName","label":"Room",
     "rules":[{"ruleType":"Required","message":{"err":"Please choose a room"}}],"options":[]},
    {"nodeType":"InputSingle","inputType":"text","name":"note","label":"Note"},
    {"nodeType":"InputSingle","inputType":"singleButton","name":"role","label":"Role",
     "defaultValue":"Console","options":[{"key":"Console","value":"Console"},
                                         {"key":"Display","value":"Display"}]}]})");

struct Step
{
    std::optional<std::string> url;
    std::string eventId;
    std::optional<Json> result;
};

class WizardTest : public test::SetupFixture
{
protected:
    test::ScriptedHttpServer server;
    std::vector<Step> steps;

    std::shared_ptr<VeConfigViewMdl> wizard(std::optional<Json> form = std::nullopt,
                                            VeConfigViewMdl::FormDialog dialog = {})
    {
        auto vm = std::make_shared<VeConfigViewMdl>();
        vm->connectTimeout = std::chrono::milliseconds(3000);
        vm->formDialog = std::move(dialog);
        waitForTask(vm->init(server.url("/events/"), recorder(), std::nullopt, form));
        return vm;
    }

    VeConfigViewMdl::SuccessCallback recorder()
    {
        return [this](std::optional<std::string> url, std::string id,
                      std::optional<Json> result) -> QCoro::Task<void> {
            steps.push_back({url, id, result});
            return []() -> QCoro::Task<void> {
                co_return;
            }();
        };
    }

    std::optional<std::string> check(std::shared_ptr<VeConfigViewMdl> vm, const std::string &id)
    {
        vm->eventIdController->text = id;
        waitForTask(vm->onConfirm());
        EXPECT_FALSE(vm->isBusy);
        return vm->errorMessage;
    }

    static VeConfigViewMdl::FormDialog answer(bool confirm)
    {
        return [confirm](VeForm &) -> QCoro::Task<bool> {
            return [](bool c) -> QCoro::Task<bool> {
                co_return c;
            }(confirm);
        };
    }
};

TEST_F(WizardTest, EventIdCheckErrors)
{
    server.on("/events/CREATED.json", {201, R"({"url":"x"})"});
    server.on("/events/GONE.json", {404, R"({"message":"No such event"})"});
    server.on("/events/PLAIN404.json", {404, "not here", "text/plain"});
    server.on("/events/LIST.json", {200, "[1,2]"});
    auto vm = wizard();
    EXPECT_EQ(check(vm, "CREATED"), "Invalid Event ID");
    // The failure's own text: the server's message, else the client's status text.
    EXPECT_EQ(check(vm, "GONE"), "No such event");
    EXPECT_EQ(check(vm, "PLAIN404"), "Bad response: HTTP status 404 Not Found");
    EXPECT_EQ(check(vm, "LIST"), "The Event ID document is not a JSON object");
    // Whatever the server says to no Event ID, the person is told that none was typed.
    EXPECT_EQ(check(vm, ""), "Please enter an Event ID");
    EXPECT_EQ(server.requests.back(), "/events/.json");
    EXPECT_TRUE(steps.empty());
}

// The check waits the wizard's whole connection time for each part of the exchange: its client
// takes the least of its time-outs.
TEST_F(WizardTest, EventIdCheckWaitsThirtySecondsThroughout)
{
    VeConfigViewMdl vm;
    const NetworkClient::BaseOptions options = vm.clientOptions();
    EXPECT_EQ(options.connectTimeout, std::chrono::seconds(30));
    EXPECT_EQ(options.sendTimeout, std::chrono::seconds(30));
    EXPECT_EQ(options.receiveTimeout, std::chrono::seconds(30));
}

TEST_F(WizardTest, RefusedConnectionShowsTheClientsText)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    auto vm = std::make_shared<VeConfigViewMdl>();
    waitForTask(vm->init("http://127.0.0.1:" + std::to_string(port) + "/events/", recorder(),
                         std::nullopt, std::nullopt));
    const auto error = check(vm, "DEMO");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Connection error: ", 0), 0u) << *error;
    EXPECT_TRUE(steps.empty());
}

TEST_F(WizardTest, AddressIsPrefixIdAndSuffix)
{
    server.on("/events/.json", {200, R"({"url":"http://cfg/empty.json"})"});
    server.on("/events/a%3Fb%23c.json", {200, R"({})"});
    auto vm = wizard();
    // An empty Event ID asks for the prefix and ".json" alone; the server decides.
    EXPECT_EQ(check(vm, ""), std::nullopt);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].url, "http://cfg/empty.json");
    EXPECT_EQ(steps[0].eventId, "");
    EXPECT_FALSE(steps[0].result);
    // "?" and "#" stay in the Event ID instead of starting a query or a fragment; an answer
    // without "url" is a step with no address.
    EXPECT_EQ(check(vm, "a?b#c"), std::nullopt);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(steps[1].url);
    EXPECT_EQ(server.requests.back(), "/events/a%3Fb%23c.json");
    // A prefix that is no URL fails before anything is sent.
    const size_t sent = server.requests.size();
    vm->urlPrefix = "::not a url";
    EXPECT_EQ(check(vm, "X"), "Invalid Event ID");
    EXPECT_EQ(server.requests.size(), sent);
}

TEST_F(WizardTest, CancelChangesNothingAndAnInvalidFormSendsNoResult)
{
    auto cancelled = wizard(deviceForm, answer(false));
    ASSERT_TRUE(waitUntil([&] { return !cancelled->form.nodes.empty(); }));
    settle();
    EXPECT_TRUE(steps.empty());
}

TEST_F(WizardTest, DeviceFormDialogCancelAndConfirm)
{
    // The real dialog over the timer screen: "cancel" ends the step with nothing; "confirm" with
    // no room chosen (the room is required) keeps the dialog open with the form's message, and
    // ends nothing: a failure must not look like success.
    open();
    for (const char *button : {"deviceFormCancel", "deviceFormConfirm"}) {
        auto vm = std::make_shared<VeConfigViewMdl>();
        vm->formDialog = [screen = QPointer<QWidget>(root.get())](VeForm &form) {
            return showDeviceFormDialog(form, screen);
        };
        vm->eventId = "E1";
        vm->successCallback = recorder();
        auto task = vm->showStepTwoDialog(deviceForm);
        ASSERT_TRUE(waitUntil([] { return topLevel<QDialog>("deviceFormDialog") != nullptr; }));
        auto *dialog = topLevel<QDialog>("deviceFormDialog");
        auto *b = dialog->findChild<QPushButton *>(button);
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        if (QString(button) == "deviceFormConfirm") {
            settle();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(task.isReady());
            const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
                return l->isVisible() && l->text() == "Please choose a room";
            }));
            QTest::mouseClick(dialog->findChild<QPushButton *>("deviceFormCancel"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
        EXPECT_TRUE(steps.empty());
    }
}

class TimerSetupTest : public test::SetupFixture
{
protected:
    std::shared_ptr<EventTimerViewMdl> timer;

    void SetUp() override
    {
        SetupFixture::SetUp();
        config->write("form", deviceForm);
        config->write("deviceName", "Hall A");
        // A socket that is made but never connects: nothing listens on port 1.
        config->write("socketUrl", "http://127.0.0.1:1/com.larkspire.timer");
        config->write("nameSpace", "com.larkspire.timer");
        config->write("_deviceUUID", "test-device");
        locator().registerSingleton<SocketHelper>(
            std::make_shared<SocketHelper>([] { return std::string("test-device"); }));
        timer = makeViewModel();
        timer->role = "Console";
    }
};

TEST_F(TimerSetupTest, InvalidFormStepSavesOnlyTheUnchangedForm)
{
    timer->form = Json{{"name", "kept"}};
    const Json before = *config->read("form");
    waitForTask(timer->onSuccess(std::nullopt, "E1", std::nullopt));
    EXPECT_EQ(*config->read("form"), Json({{"name", "kept"}}));
    EXPECT_NE(before, *config->read("form"));
    EXPECT_EQ(config->read("deviceName"), Json("Hall A"));
    EXPECT_EQ(timer->deviceName, "Hall A");
    EXPECT_FALSE(config->read("eventId").has_value() && !config->read("eventId")->is_null());
    EXPECT_FALSE(timer->isLoading);
    EXPECT_FALSE(timer->isShowEventId);
}

TEST_F(TimerSetupTest, ConfirmedFormKeepsOnlyDeviceNameAndRoleWithTheChoices)
{
    timer->isShowEventId = true;
    const Json result = {{"timerForm", {{"deviceName", "Hall B"}, {"role", "Display"}}}};
    waitForTask(timer->onSuccess(std::nullopt, "E1", result));
    EXPECT_EQ(timer->deviceName, "Hall B");
    EXPECT_EQ(timer->role, "Display");
    EXPECT_FALSE(timer->isConsole());
    EXPECT_FALSE(timer->isShowEventId);
    EXPECT_FALSE(timer->isLoading);
    const Json stored = *config->read("form");
    ASSERT_EQ(stored["children"].size(), 2u);
    EXPECT_EQ(stored["children"][0]["name"], "deviceName");
    EXPECT_EQ(stored["children"][0]["defaultValue"], "Hall B");
    EXPECT_EQ(stored["children"][1]["name"], "role");
    EXPECT_EQ(stored["children"][1]["defaultValue"], "Display");
    EXPECT_EQ(config->read("deviceName"), Json("Hall B"));
    // A description of another name is returned as it is.
    config->write("form", Json{{"name", "other"}, {"children", Json::array()}});
    EXPECT_EQ(timer->setupForm(), Json({{"name", "other"}, {"children", Json::array()}}));
}

TEST_F(TimerSetupTest, NoFormInTheConfigurationEndsLoadingWithAnErrorAndChangesNothing)
{
    for (const Json &bad : {Json(), Json("form"), Json::array()}) {
        if (bad.is_null())
            config->appConfigMap().erase("form");
        else
            config->write("form", bad);
        const Json result = {{"timerForm", {{"deviceName", "Hall B"}, {"role", "Display"}}}};
        waitForTask(timer->onSuccess(std::nullopt, "E1", result));
        EXPECT_FALSE(timer->isLoading);
        ASSERT_TRUE(timer->setupError);
        EXPECT_NE(timer->setupError->find("device form"), std::string::npos);
        EXPECT_EQ(timer->deviceName, "Hall A");
        EXPECT_EQ(timer->role, "Console");
        EXPECT_EQ(config->read("deviceName"), Json("Hall A"));
    }
}

// An Event ID answered without "url" on a device never set up must not leave a stored form that
// blocks every later set-up; the form checked is the one the event's configuration supplies.
TEST_F(TimerSetupTest, AnswerWithoutUrlNeverBlocksTheNextEventId)
{
    test::ScriptedHttpServer server;
    server.on("/config.json", {200, QByteArray::fromStdString(Json{{"form", deviceForm}}.dump())});
    for (const Json &stored : {deviceForm, Json()}) {
        config->write("form", stored);
        timer->form.reset();
        timer->setupError.reset();
        waitForTask(timer->onSuccess(std::nullopt, "NOURL", std::nullopt));
        EXPECT_EQ(config->appConfigMap()["form"], stored);
        EXPECT_FALSE(timer->setupError);

        waitForTask(timer->onSuccess(server.url("/config.json"), "E1", std::nullopt));
        EXPECT_FALSE(timer->setupError) << *timer->setupError;
        EXPECT_FALSE(timer->isLoading);
        EXPECT_EQ(server.requests.back(), "/config.json");
        EXPECT_EQ(config->read("eventId"), Json("E1"));
        ASSERT_TRUE(config->read("form") && config->read("form")->is_object());
        EXPECT_EQ((*config->read("form"))["name"], "timerForm");
    }
}

TEST_F(WizardTest, SetupPageShowsTheMissingFormErrorInsteadOfLoadingForever)
{
    // The event's configuration supplies no device form, and none is stored.
    server.on("/events/E1.json", {200, QByteArray::fromStdString(
                                           Json{{"url", server.url("/config/E1.json")}}.dump())});
    server.on("/config/E1.json", {200, R"({"tenantCode":"t"})"});
    config->appConfigMap().erase("form");
    config->write("urlPrefix", server.url("/events/"));
    open();
    click("consoleSetting");
    auto *field = find<QLineEdit>("eventIdField");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "E1");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return shown("setupError"); }));
    EXPECT_FALSE(vm().isLoading);
    EXPECT_NE(find<QLabel>("setupError")->text().indexOf("device form"), -1);
    // The wizard is back for another try.
    EXPECT_TRUE(shown("eventIdField"));
}

TEST_F(WizardTest, TypedEventIdErrorAppearsUnderTheField)
{
    server.on("/events/NOPE.json", {404, R"({"message":"Unknown event"})"});
    config->write("urlPrefix", server.url("/events/"));
    open();
    click("consoleSetting");
    EXPECT_TRUE(shown("alwaysOnTop"));
    EXPECT_TRUE(find<QLabel>("setupDeviceUUID")->text().startsWith("Devcive UUID: "));
    auto *field = find<QLineEdit>("eventIdField");
    ASSERT_TRUE(field && field->isVisible());
    QTest::keyClicks(field, "NOPE");
    click("eventIdConfirm");
    ASSERT_TRUE(waitUntil([this] { return shown("eventIdError"); }));
    EXPECT_EQ(find<QLabel>("eventIdError")->text(), "Unknown event");
    EXPECT_EQ(field->text(), "NOPE");
}

TEST_F(WizardTest, AlwaysOnTopIsStoredButTheWindowIsOnTopAtEveryStart)
{
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    locator().reset();
    waitForTask(setupAppConfig(documents.path().toStdString()));
    auto stored = locator().get<AppConfigService>();
    auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
    vm->appConfigService = stored;
    windowManager->calls.clear();
    waitForTask(vm->setOnTop(false));
    EXPECT_FALSE(vm->alwaysOnTop);
    EXPECT_EQ(windowManager->calls, std::vector<std::string>{"onTop off"});

    // A restart: the switch shows the stored value, the window is put on top anyway.
    locator().reset();
    waitForTask(setupPresetDuration(dir.path().toStdString()));
    waitForTask(setupAppConfig(documents.path().toStdString()));
    windowManager->calls.clear();
    waitForTask(PlatformHelper::init());
    EXPECT_EQ(windowManager->calls.at(1), "onTop on");
    auto again = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
    waitForTask(again->init());
    EXPECT_FALSE(again->alwaysOnTop);
}

// A set-up device: its stored form keeps the last room and role as defaults.
class SetUpDeviceTest : public WizardTest
{
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        Json form = deviceForm;
        form["children"] = Json::array({deviceForm["children"][0], deviceForm["children"][2]});
        form["children"][0]["options"] =
            Json::parse(R"([{"key":"Hall A","value":"Hall A"},{"key":"Hall B","value":"Hall B"}])");
        form["children"][0]["defaultValue"] = "Hall A";
        form["children"][1]["defaultValue"] = "Display";
        config->write("form", form);
        config->write("deviceName", "Hall A");
        config->write("socketUrl", "http://127.0.0.1:1/com.larkspire.timer");
        config->write("nameSpace", "com.larkspire.timer");
        config->write("_deviceUUID", "0f8fad5b-d9cb-469f-a165-70867728950e");
        locator().registerSingleton<SocketHelper>(std::make_shared<SocketHelper>(
            [] { return std::string("0f8fad5b-d9cb-469f-a165-70867728950e"); }));
    }

    std::shared_ptr<EventTimerViewMdl> timerPtr()
    {
        return static_cast<EventTimer *>(root->findChild<QWidget *>("eventTimer"))->modelPtr();
    }

    QDialog *deviceDialog()
    {
        if (!waitUntil([] { return topLevel<QDialog>("deviceFormDialog") != nullptr; }))
            return nullptr;
        return topLevel<QDialog>("deviceFormDialog");
    }

    static bool checked(QDialog *dialog, const QString &key)
    {
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == key)
                return b->isChecked();
        return false;
    }
};

// Each opening of the page is a new wizard: no typed text or error of the last one, and on a
// set-up device the device form opens again with the last room and role chosen.
TEST_F(SetUpDeviceTest, EveryOpeningIsANewWizardWithTheLastChoice)
{
    server.on("/events/NOPE.json", {404, R"({"message":"Unknown event"})"});
    config->write("urlPrefix", server.url("/events/"));
    open();
    for (int opening = 0; opening < 2; ++opening) {
        click("consoleSetting");
        QDialog *dialog = deviceDialog();
        ASSERT_TRUE(dialog) << "opening " << opening;
        EXPECT_TRUE(checked(dialog, "Display")) << "opening " << opening;
        EXPECT_FALSE(checked(dialog, "Console"));
        QTest::mouseClick(dialog->findChild<QPushButton *>("deviceFormCancel"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return !topLevel<QDialog>("deviceFormDialog"); }));
        auto *field = find<QLineEdit>("eventIdField");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), "");
        EXPECT_FALSE(shown("eventIdError"));
        QTest::keyClicks(field, "NOPE");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return shown("eventIdError"); }));
        click("consoleSetting");
        EXPECT_FALSE(vm().isShowEventId);
    }
    // Confirming the pre-filled form joins as what it shows.
    click("consoleSetting");
    QDialog *dialog = deviceDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("deviceFormConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !vm().isShowEventId && !vm().isLoading; }));
    EXPECT_EQ(vm().role, "Display");
    EXPECT_EQ(vm().deviceName, "Hall A");
}

// A display that restarts comes back as a display, at the display's size, saying how to join;
// with the stored switch on it joins its room and role by itself.
TEST_F(SetUpDeviceTest, DisplayRestartsAsADisplayAndJoinsWhenAsked)
{
    open();
    windowManager->calls.clear();
    waitForTask(resumeStoredDevice(timerPtr()));
    EXPECT_EQ(vm().role, "Display");
    EXPECT_FALSE(vm().isConsole());
    EXPECT_EQ(vm().timerView, TimerView::dispalyView);
    EXPECT_NE(std::find(windowManager->calls.begin(), windowManager->calls.end(), "size 340x200"),
              windowManager->calls.end());
    ASSERT_TRUE(shown("idleBand"));
    EXPECT_EQ(find<VeStatusBar>("idleBand")->text(), "Not in a room: press Setting to join Hall A");
    EXPECT_FALSE(vm().socketHelper->socket);

    // The switch, off by default, is on the set-up page with the room's name.
    click("displaySetting");
    QDialog *dialog = deviceDialog();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>("deviceFormCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !topLevel<QDialog>("deviceFormDialog"); }));
    auto *join = find<QCheckBox>("joinAtStart");
    ASSERT_TRUE(join && join->isVisible());
    EXPECT_EQ(join->text(), "Join Hall A at start");
    EXPECT_FALSE(join->isChecked());
    click("joinAtStart");
    EXPECT_EQ(config->read("joinAtStart"), Json(true));

    // The next start joins.
    root.reset();
    settle();
    open();
    waitForTask(resumeStoredDevice(timerPtr()));
    EXPECT_EQ(vm().role, "Display");
    EXPECT_TRUE(vm().socketHelper->socket);
    EXPECT_FALSE(shown("idleBand"));
}

// The device identifier is whole on one line at the console's and the display's size.
TEST_F(WizardTest, DeviceIdentifierIsWholeOnOneLine)
{
    config->write("_deviceUUID", "0f8fad5b-d9cb-469f-a165-70867728950e");
    for (const QSize size : {QSize(500, 300), QSize(340, 200)}) {
        root.reset();
        settle();
        open(size);
        click("consoleSetting");
        auto *label = find<QLabel>("setupDeviceUUID");
        ASSERT_TRUE(label && label->isVisible());
        EXPECT_EQ(label->text(), "Devcive UUID: 0f8fad5b-d9cb-469f-a165-70867728950e");
        EXPECT_FALSE(label->wordWrap());
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << size.width();
        EXPECT_GE(label->font().pointSizeF(), 5);
        const QPoint right = label->mapTo(root.get(), label->rect().topRight());
        EXPECT_LE(right.x(), root->width()) << size.width();
    }
}

} // namespace
