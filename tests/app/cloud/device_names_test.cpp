// The presenter and session downloads, and the set-up operations of the timer view-model, against
// a scripted responder: what reaches the configuration, what the device form offers, and the
// notice each failure ends in.
#include "app/cloud/device_name_helper.h"
#include "app/cloud/event_presenter_helper.h"
#include "app/cloud/reduce_unique_session_room.h"
#include "app/config/app_config_service.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/log.h"
#include "base/service_registry.h"
#include "base/wait_for.h"
#include "net/network_client.h"
#include "support/fake_network_state.h"
#include "support/notice_recorder.h"
#include "support/scripted_http_server.h"

#include <gtest/gtest.h>

namespace cuewise {
namespace {

using Json = nlohmann::ordered_json;
using test::ScriptedHttpServer;

// Each test starts from an empty service registry. The registry holds this fixture's
// configuration, presenter and a network client with 2-second timeouts, and the fake network state
// is installed for the whole platform. TearDown clears both, so no singleton or fake carries over
// into the next test.
class CloudTest : public ::testing::Test
{
protected:
    // The tests set its kinds to none to make a download stop with "no network" before any request
    // is sent, and back to wifi or ethernet to let requests through.
    std::shared_ptr<test::FakeNetworkState> network = std::make_shared<test::FakeNetworkState>();
    std::shared_ptr<AppConfigService> config = std::make_shared<AppConfigService>();
    // A successful presenter download is copied into this very object, and getEventShortCode reads
    // from it, so the tests check the download's side effect here.
    std::shared_ptr<EventPresenter> registered = std::make_shared<EventPresenter>();
    ScriptedHttpServer server;
    test::NoticeRecorder notices;

    void SetUp() override
    {
        // Reset before registering, so singletons left by an earlier test cannot answer for this
        // one.
        locator().reset();
        Platform::setNetworkState(network);
        config->write("alwaysOnTop", true);
        // Child 0 is the deviceName field whose options the view-model fills in; child 1 is there
        // to show that the other children pass through unchanged.
        config->write("form", Json::parse(R"({"name":"timerForm","children":[
            {"name":"deviceName","options":[]},{"name":"role","defaultValue":"Console"}]})"));
        locator().registerSingleton<AppConfigService>(config);
        locator().registerSingleton<EventPresenter>(registered);
        NetworkClient::BaseOptions quick;
        // All three timeouts are bounded at 2 seconds, so a request that never gets an answer ends
        // the test in seconds.
        quick.connectTimeout = quick.sendTimeout = quick.receiveTimeout =
            std::chrono::milliseconds(2000);
        locator().registerSingleton<NetworkClient>(std::make_shared<NetworkClient>(quick));
    }

    void TearDown() override
    {
        locator().reset();
        // Remove the fake so code running after this test does not consult a fixture that has been
        // destroyed.
        Platform::setNetworkState(nullptr);
    }

    // A presenter envelope at /presenter whose sessions live at /sessions.
    void servePresenter(Json presenter, int total = 1)
    {
        // The envelope is {"data":[presenter],"total":n}. Because the helper goes by "total", the
        // tests can give a total that disagrees with the list.
        Json envelope{{"data", Json::array({std::move(presenter)})}, {"total", total}};
        server.on("/presenter", {200, QByteArray::fromStdString(envelope.dump())});
    }
    Json presenter(bool withSessions = true) const
    {
        // The space in the short code later shows up as "EV%201" in the sessions request, which
        // proves the query is percent-encoded.
        Json p{{"id", "p1"}, {"eventShortCode", "EV 1"}, {"tenantCode", "tenant-9"}};
        if (withSessions)
            p["endpoint"] = Json{{"sessionUrl", server.url("/sessions")}};
        return p;
    }
    void serveSessions(const char *data)
    {
        // A total of 99 never matches the list that is sent, yet the names still come through, so
        // the session download does not check "total".
        server.on("/sessions", {200, QByteArray(R"({"total":99,"data":)") + data + "}"});
    }

    std::vector<std::string> toasts() const { return notices.texts(); }

    std::shared_ptr<EventTimerViewMdl> viewModel()
    {
        // isLoading starts true so the failure paths can be seen clearing it. The listener counts
        // how many times the view-model announces a change.
        auto vm = std::make_shared<EventTimerViewMdl>(TimerServices::registered());
        vm->isLoading = true;
        vm->addListener([this] { ++announcements; });
        return vm;
    }
    int announcements = 0;

    // Runs the task to the end and returns its exception text, or "no failure" if it finishes;
    // this lets a single EXPECT_EQ compare the messages.
    static std::string failureOf(QCoro::Task<EventPresenter> task)
    {
        try {
            waitForTask(std::move(task));
        } catch (const std::exception &e) {
            return e.what();
        }
        return "no failure";
    }
};

TEST_F(CloudTest, PresenterIsDownloadedAndCopiedIntoTheRegisteredOne)
{
    Json p = presenter();
    p["remarks"] = Json::array({Json{{"key", "k"}, {"value", 1}}});
    servePresenter(p);
    const EventPresenter got =
        waitForTask(EventPresenterHelper::fetchOneEventPresenterFromApi(server.url("/presenter")));
    EXPECT_EQ(got.id, "p1");
    EXPECT_EQ(registered->toJson(), got.toJson());
    EXPECT_EQ(EventPresenterHelper::getEventShortCode(), "EV 1");
    // Exactly one request: a presenter download by itself never asks for sessions.
    EXPECT_EQ(server.requests, std::vector<QByteArray>{"/presenter"});
}

TEST_F(CloudTest, PresenterFailuresCarryTheirTexts)
{
    const std::string url = server.url("/presenter");
    // The empty URL is rejected first, and the missing network is rejected next. The empty request
    // list afterwards shows that neither case sent anything.
    EXPECT_EQ(failureOf(EventPresenterHelper::fetchOneEventPresenterFromApi("")), "empty url");
    network->kinds = {ConnectionKind::none};
    EXPECT_EQ(failureOf(EventPresenterHelper::fetchOneEventPresenterFromApi(url)), "no network");
    network->kinds = {ConnectionKind::wifi};
    EXPECT_TRUE(server.requests.empty());

    // "total" decides, whatever "data" holds.
    for (int total : {2, 0}) {
        servePresenter(presenter(), total);
        EXPECT_EQ(failureOf(EventPresenterHelper::fetchOneEventPresenterFromApi(url)),
                  "failed to download event presenter")
            << total;
    }
    // The reverse case also fails: a total of 1 over an empty list.
    server.on("/presenter", {200, R"({"total":1,"data":[]})"});
    EXPECT_EQ(failureOf(EventPresenterHelper::fetchOneEventPresenterFromApi(url)),
              "failed to download event presenter");
    // A non-200 answer's "message" member becomes the exception text.
    server.on("/presenter", {404, R"({"message":"no such presenter"})"});
    EXPECT_EQ(failureOf(EventPresenterHelper::fetchOneEventPresenterFromApi(url)),
              "no such presenter");
    // None of the failed downloads wrote into the registered presenter.
    EXPECT_FALSE(registered->id);

    // The catch rethrows, so both the message and the exception type are checked.
    EXPECT_THROW(
        {
            try {
                EventPresenterHelper::getEventShortCode();
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Event Presenter Invalid");
                throw;
            }
        },
        std::runtime_error);
    // An id with no short code gives a second, different message.
    registered->id = "p";
    try {
        EventPresenterHelper::getEventShortCode();
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid Event Short Code In Event Presenter");
    }
}

TEST_F(CloudTest, DeviceNamesAreTheSortedDistinctRoomsOfTheEvent)
{
    servePresenter(presenter());
    // Trace: sessions 1 and 3 share venue b, so they give one room. The null entry adds nothing.
    // Venue e has an empty name and venue n a null name, so neither becomes a room. Sorting puts A
    // before B.
    serveSessions(R"([{"_id":"1","venueId":"b","venue":"B"},null,
                      {"id":"2","venueId":"a","venue":"A"},{"id":"3","venueId":"b","venue":"B"},
                      {"id":"4","venueId":"e","venue":""},{"id":"5","venueId":"n","venue":null}])");
    const auto names =
        waitForTask(DeviceNameHelper::findAllDeviceNameFromCloud(server.url("/presenter")));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->dump(), R"([{"key":"A","value":"A"},{"key":"B","value":"B"}])");
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1], "/sessions?eventShortCode=EV%201");
    // The tenant code of the downloaded presenter is written into the configuration as part of the
    // same call.
    EXPECT_EQ(config->read("tenantCode"), Json("tenant-9"));
}

// Venue names the relay would refuse as rooms are cleaned when the list is built: no control
// characters (a leading NUL names the relay's own rooms), no spaces around, no endless names.
TEST(RoomNames, AreCleanedAndLimited)
{
    // Far longer than maxRoomNameLength, so that the cut is exercised.
    const std::string longName(100000, 'x');
    // Control characters are removed anywhere in the name (the tab inside "Hall\tB" goes), while
    // "Hall A" keeps its inner space. A name made only of control characters becomes empty. In the
    // last case, max-1 'y' units plus a four-byte UTF-8 character, which counts as two UTF-16
    // units, would come to max+1. The whole character is therefore dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"Hall A", "Hall A"},
        {std::string("\0Hall", 5), "Hall"},
        {"  Hall\tB\n ", "HallB"},
        {std::string("\0\x01\x1f", 3), ""},
        {longName, std::string(ReduceUniqueSessionRoom::maxRoomNameLength, 'x')},
        // A cut never splits a character written as two UTF-16 units.
        {std::string(ReduceUniqueSessionRoom::maxRoomNameLength - 1, 'y') + "\xF0\x9F\x8E\xA4",
         std::string(ReduceUniqueSessionRoom::maxRoomNameLength - 1, 'y')},
    };
    for (const auto &[given, room] : cases)
        EXPECT_EQ(ReduceUniqueSessionRoom::roomName(given), room) << given.substr(0, 20);

    // A venue whose name is only a NUL cleans to empty and is not a room, so three sessions give
    // two venues. The long name is cut to the limit.
    std::vector<Session> sessions(3);
    sessions[0].venue = {"a", std::string("\0Side", 5)};
    sessions[1].venue = {"b", std::string("\0", 1)};
    sessions[2].venue = {"c", longName};
    const auto venues = ReduceUniqueSessionRoom::reduceUniqueVenues(sessions);
    ASSERT_EQ(venues.size(), 2u);
    EXPECT_EQ(venues[0].name, "Side");
    EXPECT_EQ(venues[1].name->size(), std::size_t(ReduceUniqueSessionRoom::maxRoomNameLength));
}

TEST_F(CloudTest, SessionFailures)
{
    servePresenter(presenter());
    // 204: no body at all.
    server.on("/sessions", {204, {}});
    EXPECT_THROW(
        {
            try {
                waitForTask(DeviceNameHelper::findAllDeviceNameFromCloud(server.url("/presenter")));
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "No Session");
                throw;
            }
        },
        std::runtime_error);
    // The tenant code is stored before the sessions are asked for.
    EXPECT_EQ(config->read("tenantCode"), Json("tenant-9"));

    // A JSON object where the list should be ends in ApiTypeError, not in an empty result.
    serveSessions(R"({"not":"a list"})");
    EXPECT_THROW(
        waitForTask(DeviceNameHelper::findAllDeviceNameFromCloud(server.url("/presenter"))),
        ApiTypeError);

    Json noCode = presenter();
    noCode.erase("eventShortCode");
    servePresenter(noCode);
    serveSessions("[]");
    const auto before = server.requests.size();
    EXPECT_THROW(
        waitForTask(DeviceNameHelper::findAllDeviceNameFromCloud(server.url("/presenter"))),
        std::runtime_error);
    // The count grows by exactly one, the presenter request: without a short code the call fails
    // before any sessions request is made.
    EXPECT_EQ(server.requests.size(), before + 1) << "sessions asked for without a code";
}

TEST_F(CloudTest, GetDeviceNamesWithoutPresenterUrlSendsNothing)
{
    auto vm = viewModel();
    // The first call has no presenterUrl key at all; the second has the key set to null. Both give
    // an empty array, send nothing, show no toast and leave isLoading untouched.
    EXPECT_EQ(waitForTask(vm->getDeviceNames()), Json::array());
    config->write("presenterUrl", nullptr);
    EXPECT_EQ(waitForTask(vm->getDeviceNames()), Json::array());
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(vm->isLoading);
}

// A presenter without sessions address: the tenant code is still stored, there are no names, and
// the device form gets "options" null.
TEST_F(CloudTest, PresenterWithoutSessionsAddressOffersNoNames)
{
    // The two presenters are one with no endpoint and one whose endpoint lacks sessionUrl.
    // tenantCode is reset to "old" on each round, to show that the download overwrites it.
    for (const Json &p : {presenter(false), [this] {
                              Json q = presenter(false);
                              q["endpoint"] = Json{{"socketUrl", "x"}};
                              return q;
                          }()}) {
        config->write("tenantCode", "old");
        servePresenter(p);
        config->write("presenterUrl", server.url("/presenter"));
        auto vm = viewModel();
        // Here the result is an empty optional, not an empty array. updateFormOptions writes that
        // as an "options" key whose value is null.
        vm->deviceNameOptions = waitForTask(vm->getDeviceNames());
        EXPECT_FALSE(vm->deviceNameOptions);
        EXPECT_EQ(config->read("tenantCode"), Json("tenant-9"));
        const Json form = vm->updateFormOptions();
        EXPECT_TRUE(form["children"][0]["options"].is_null());
        EXPECT_TRUE(form["children"][0].contains("options"));
        EXPECT_TRUE(toasts().empty());
    }
}

// Every failure ends the same way: an empty array (unlike the empty optional for a missing session
// address), isLoading cleared, exactly one announcement, "network error" as the last toast, and at
// least one log entry.
TEST_F(CloudTest, GetDeviceNamesFailuresToastNetworkError)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no network",
         [this] {
             network->kinds = {ConnectionKind::none};
         }},
        {"total 2",
         [this] {
             servePresenter(presenter(), 2);
         }},
        {"server message",
         [this] {
             server.on("/presenter", {404, R"({"message":"gone"})"});
         }},
        {"500 without body",
         [this] {
             server.on("/presenter", {500, {}});
         }},
        {"no session",
         [this] {
             servePresenter(presenter());
             server.on("/sessions", {204, {}});
         }},
        {"presenterUrl not text",
         [this] {
             config->write("presenterUrl", 5);
         }},
        {"empty presenterUrl",
         [this] {
             config->write("presenterUrl", "");
         }},
    };
    for (const Case &c : cases) {
        // Each round restores a working network and a valid presenterUrl; arrange then breaks
        // exactly one thing.
        network->kinds = {ConnectionKind::ethernet};
        config->write("presenterUrl", server.url("/presenter"));
        c.arrange();
        auto vm = viewModel();
        LogCapture capture;
        const auto names = waitForTask(vm->getDeviceNames());
        ASSERT_TRUE(names) << c.what;
        EXPECT_EQ(*names, Json::array()) << c.what;
        EXPECT_FALSE(vm->isLoading) << c.what;
        EXPECT_EQ(announcements, 1) << c.what;
        ASSERT_FALSE(toasts().empty()) << c.what;
        EXPECT_EQ(toasts().back(), "network error") << c.what;
        EXPECT_FALSE(capture.entries.empty()) << c.what;
        // The cases share one fixture, so the counters are cleared before the next round.
        announcements = 0;
        notices.clear();
    }
}

TEST_F(CloudTest, GetConfigMergesOrToastsAndGoesOn)
{
    server.on("/config", {200, R"({"presenterUrl":"http://p","limitPresetQty":2})"});
    auto vm = viewModel();
    // A successful fetch merges into the configuration and leaves isLoading and the announcements
    // alone.
    waitForTask(vm->getConfig(server.url("/config")));
    EXPECT_EQ(config->read("presenterUrl"), Json("http://p"));
    EXPECT_TRUE(vm->isLoading);
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(toasts().empty());

    server.on("/missing", {404, R"({"message":"nope"})"});
    LogCapture capture;
    waitForTask(vm->getConfig(server.url("/missing")));
    EXPECT_FALSE(vm->isLoading);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(toasts(), std::vector<std::string>{"get new config fail, please check network"});
    EXPECT_TRUE(capture.contains("404"));
    // The failed fetch leaves in place the keys merged by the earlier successful one.
    EXPECT_EQ(config->read("limitPresetQty"), Json(2));
}

TEST_F(CloudTest, UpdateFormStoresTheChoice)
{
    auto vm = viewModel();
    // The choice is read from the "timerForm" object. A role of "Display" makes isConsole false.
    waitForTask(vm->updateForm(
        Json::parse(R"({"timerForm":{"deviceName":"Main Hall","role":"Display"}})")));
    EXPECT_EQ(vm->deviceName, "Main Hall");
    EXPECT_EQ(vm->role, "Display");
    EXPECT_FALSE(vm->isConsole());
    EXPECT_EQ(config->read("deviceName"), Json("Main Hall"));
    EXPECT_EQ(announcements, 1);

    // With both members absent, deviceName is cleared and the view-model reports itself as
    // console.
    waitForTask(vm->updateForm(Json::parse(R"({"timerForm":{}})")));
    EXPECT_FALSE(vm->deviceName);
    EXPECT_TRUE(vm->isConsole());
    // Stored as null, which reads as absent.
    EXPECT_TRUE(config->appConfigMap()["deviceName"].is_null());
    EXPECT_EQ(config->read("deviceName"), std::nullopt);

    // A missing timerForm, an array in its place, and a non-string role each throw.
    for (const char *bad : {R"({})", R"({"timerForm":[]})", R"({"timerForm":{"role":1}})"})
        EXPECT_ANY_THROW(waitForTask(vm->updateForm(Json::parse(bad)))) << bad;
}

TEST_F(CloudTest, UpdateFormOptionsPutsTheNamesIntoACopy)
{
    auto vm = viewModel();
    // A copy of the stored form is taken before the call, to show afterwards that the call changed
    // nothing in the configuration.
    const Json stored = *config->read("form");
    vm->deviceNameOptions = Json::parse(R"([{"key":"A","value":"A"}])");
    const Json form = vm->updateFormOptions();
    EXPECT_EQ(form["children"][0]["options"], *vm->deviceNameOptions);
    EXPECT_EQ(form["children"][1], stored["children"][1]);
    EXPECT_EQ(*config->read("form"), stored);

    // Another form is handed back untouched.
    const Json other = Json::parse(R"({"name":"other","children":[{"name":"deviceName"}]})");
    config->write("form", other);
    // Only a form named "timerForm" is filled in; any other form comes back exactly as stored.
    EXPECT_EQ(vm->updateFormOptions(), other);

    // A null form, a string, a form without children and a non-object child each throw, and so
    // does an absent form.
    for (const Json &bad : {Json(nullptr), Json("form"), Json::parse(R"({"name":"timerForm"})"),
                            Json::parse(R"({"name":"timerForm","children":[1]})")}) {
        config->write("form", bad);
        EXPECT_ANY_THROW(vm->updateFormOptions()) << bad.dump();
    }
    config->appConfigMap().erase("form");
    EXPECT_ANY_THROW(vm->updateFormOptions());
}

} // namespace
} // namespace cuewise
