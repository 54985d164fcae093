// The whole set-up chain against the venue server's example event: Event ID document, event
// configuration merged, presenter, sessions, and the sorted room names as the device form's
// options, with the tenant code stored.
#include "app/cloud/event_presenter.h"
#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/ui/notices_as_toasts.h"
#include "base/notices.h"
#include "base/service_registry.h"
#include "base/wait_for.h"
#include "form/model/ve_form.h"
#include "form/model/ve_form_node.h"
#include "net/network_client.h"
#include "support/fake_network_state.h"
#include "support/room_devices.h"
#include "support/venue_server.h"
#include "widgets/show_toast.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;

// The set-up wizard's own first step: the Event ID document's "url", or its HTTP status.
QCoro::Task<std::pair<int, Json>> fetchEventIdDocument(std::string address)
{
    // The manager is declared before the reply, so the reply is destroyed first while its manager
    // still exists.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(QString::fromStdString(address)))));
    // Through qcoro, this resumes once the reply finishes, whether it succeeded or failed.
    co_await reply.get();
    // The status is 0 when no HTTP response arrived, because the attribute is then invalid.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing, so
    // the status still reaches the caller.
    co_return std::pair<int, Json>{status, Json::parse(body.begin(), body.end(), nullptr, false)};
}

class EventSetupVenueTest : public ::testing::Test
{
protected:
    testing::VenueServer server;
    std::shared_ptr<test::FakeNetworkState> network = std::make_shared<test::FakeNetworkState>();
    std::shared_ptr<AppConfigService> config;
    QWidget toastHost;

    // The server starts first, because its port is needed to rewrite the configuration below.
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.failure().toStdString();
        // Reset before anything is registered, so no service from an earlier test reaches this
        // one.
        locator().reset();
        Platform::setNetworkState(network);
        ShowToast::setHost(&toastHost);
        showNoticesAsToasts();
        // The shipped configuration asset, with its venue server moved to the test's port.
        QFile asset(qEnvironmentVariable("CUEWISE_SOURCE_DIR") + "/assets/json/app_config.json");
        // Fails when CUEWISE_SOURCE_DIR is unset or the asset is absent.
        ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
        config = std::make_shared<AppConfigService>(nullptr, asset.readAll().toStdString());
        config->init();
        const std::string port = ":" + std::to_string(server.port()) + "/";
        for (const char *key : {"urlPrefix", "socketUrl"}) {
            std::string value = config->read(key)->get<std::string>();
            ASSERT_NE(value.find("127.0.0.1:4000/"), std::string::npos) << key;
            value.replace(value.find(":4000/"), 6, port);
            config->write(key, value);
        }
        // Registered only after the URLs are rewritten, so every reader of the service sees the
        // test's port.
        locator().registerSingleton<AppConfigService>(config);
        locator().registerSingleton<EventPresenter>(std::make_shared<EventPresenter>());
        locator().registerSingleton<NetworkClient>(std::make_shared<NetworkClient>());
    }

    // Undoes SetUp: the toast host, the notice sink, the registered services and the network
    // state.
    void TearDown() override
    {
        ShowToast::setHost(nullptr);
        setNoticeSink({});
        locator().reset();
        Platform::setNetworkState(nullptr);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
};

TEST_F(EventSetupVenueTest, EventIdLeadsToTheSortedRoomsOfTheExampleEvent)
{
    // Built after SetUp has registered the services it takes from the locator.
    auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
    // The Event ID document is the urlPrefix followed by the ID and ".json"; its "url" field names
    // the configuration fetched next.
    const auto [status, idDoc] = waitForTask(
        fetchEventIdDocument(config->read("urlPrefix")->get<std::string>() + "DEMO2026" + ".json"));
    ASSERT_EQ(status, 200);
    const std::string configUrl = idDoc.at("url").get<std::string>();
    EXPECT_EQ(configUrl, base() + "/events/DEMO2026/config");

    // getConfig merges the fetched configuration into the registered AppConfigService, which the
    // checks below read back.
    waitForTask(vm->getConfig(configUrl));
    EXPECT_EQ(config->read("presenterUrl"), Json(base() + "/events/DEMO2026/presenter"));
    EXPECT_EQ(config->socketUrl(), base() + "/com.larkspire.timer");
    EXPECT_EQ(config->read("nameSpace"), Json("com.larkspire.timer"));

    // The result is stored on the model before updateFormOptions is called below.
    vm->deviceNameOptions = waitForTask(vm->getDeviceNames());
    ASSERT_TRUE(vm->deviceNameOptions);
    // Listed already sorted; in each option the key and the value are both the room name.
    const std::vector<std::string> rooms = {"Atelier", "Breakout 1", "Breakout 2", "Main Hall"};
    Json expected = Json::array();
    for (const auto &room : rooms)
        expected.push_back(Json{{"key", room}, {"value", room}});
    EXPECT_EQ(*vm->deviceNameOptions, expected);
    EXPECT_EQ(config->read("tenantCode"), Json("demo-tenant"));
    EXPECT_EQ(locator().get<EventPresenter>()->eventShortCode, "DEMO26");
    // No toast shows that the success path raised no notice.
    EXPECT_TRUE(toastHost.findChildren<QLabel *>("toastMessage").isEmpty());

    // The form engine reads the new description and offers exactly those rooms.
    const Json form = vm->updateFormOptions();
    VeForm built;
    built.create(form);
    ASSERT_EQ(built.nodes.size(), 1u);
    // The form is expected to have one container whose child named deviceName is a select.
    auto root = std::dynamic_pointer_cast<VeFormConatiner>(built.nodes[0]);
    ASSERT_TRUE(root);
    std::shared_ptr<VeFormItemSelect> deviceName;
    for (const auto &child : root->children)
        if (child->name == "deviceName")
            deviceName = std::dynamic_pointer_cast<VeFormItemSelect>(child);
    ASSERT_TRUE(deviceName);
    std::vector<std::string> offered;
    for (const auto &option : deviceName->options)
        offered.push_back(option.key);
    EXPECT_EQ(offered, rooms);

    waitForTask(
        vm->updateForm(Json{{"timerForm", {{"deviceName", "Breakout 1"}, {"role", "Display"}}}}));
    EXPECT_EQ(config->read("deviceName"), Json("Breakout 1"));
}

TEST_F(EventSetupVenueTest, UnknownEventAndUnreachableServerEndInTheirMessages)
{
    const auto [status, body] = waitForTask(
        fetchEventIdDocument(config->read("urlPrefix")->get<std::string>() + "NOPE.json"));
    EXPECT_EQ(status, 404);
    // A non-success status still carries a JSON body with the reason.
    EXPECT_EQ(body, (Json{{"message", "Unknown Event ID \"NOPE\""}}));

    auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
    // Set beforehand so the test shows getConfig clears isLoading even when the configuration is
    // not found.
    vm->isLoading = true;
    waitForTask(vm->getConfig(base() + "/events/NOPE/config"));
    EXPECT_FALSE(vm->isLoading);

    // The presenter URL is written directly, then the server is stopped, so getDeviceNames meets a
    // network failure and returns an empty array.
    config->write("presenterUrl", base() + "/events/DEMO2026/presenter");
    server.stop();
    vm->isLoading = true;
    EXPECT_EQ(waitForTask(vm->getDeviceNames()), Json::array());
    EXPECT_FALSE(vm->isLoading);
    std::vector<QString> toasts;
    for (const QLabel *label : toastHost.findChildren<QLabel *>("toastMessage"))
        toasts.push_back(label->text());
    // Both failures appear as toasts, in this order, found by their objectName.
    EXPECT_EQ(toasts,
              (std::vector<QString>{"get new config fail, please check network", "network error"}));
}

// A room the relay refuses (its own rooms start with NUL) is said in the status band instead of
// looking like a quiet room.
TEST_F(EventSetupVenueTest, RefusedJoinShowsInTheStatusBand)
{
    auto device = testing::makeTestDevice(server.url().toString().toStdString());
    // The explicit length 7 keeps the leading NUL; building the string from the pointer alone
    // would stop at it and give an empty name.
    device->join(std::string("\0hidden", 7), "Display");
    const auto &band = device->device.statusBar;
    // Captures the band by reference, so each poll reads its current message.
    const std::function<bool()> refused = [&band]() -> bool {
        return band->message && band->message->find("refused") != std::string::npos;
    };
    // value_or makes a failure readable when no message was ever set.
    EXPECT_TRUE(testing::waitUntil(refused)) << band->message.value_or("(no message)");
    EXPECT_EQ(band->status, VeStatus::ABNOMAL);
}

} // namespace
} // namespace cuewise
