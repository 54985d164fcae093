// The timer room between complete devices (view-model, storage and socket connection each)
// through the real venue server: state requests and answers, operator actions, blink, presets,
// member counts, reconnections and a server restart.
#include "app/ui/notices_as_toasts.h"
#include "base/notices.h"
#include "support/fake_network_state.h"
#include "support/fake_window_manager.h"
#include "support/room_devices.h"
#include "support/venue_server.h"
#include "widgets/show_toast.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace cuewise;
using namespace cuewise::testing;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Namespace handed to each observer socket and prefixed to the socketEvent a state request names;
// the observer's handlers are registered under event names that leave it out.
const std::string ns = "com.larkspire.timer";

// A bare socket in a room that keeps what the room's devices send to it, by event name
// without the namespace.
struct Observer
{
    // Held by pointer so it can be built in the constructor body, where the handlers and the join
    // are then set up on it in that order.
    std::unique_ptr<SocketHelper> socket;
    // Payloads in arrival order for each event name; because lookups go through operator[], an
    // event never received reads as an empty list rather than a missing key.
    std::map<std::string, std::vector<Json>> seen;

    // Receipts reach the room's consoles only: an observer of receipts joins as one.
    Observer(const std::string &url, const std::string &room,
             const std::vector<std::string> &events, bool asConsole = false)
    {
        // The callable always yields "observer", the same string the join below sends as
        // deviceUUID.
        socket = std::make_unique<SocketHelper>([] { return std::string("observer"); });
        // Waits until the socket is initialised against url under ns, before any handler is
        // registered or the join is sent.
        waitForTask(socket->initSocket(ns, {}, url));
        // Handlers go in before the join, so nothing the room sends in answer to joining is
        // missed.
        for (const auto &event : events)
            socket->on(event, [this, event](const Json &data) { seen[event].push_back(data); });
        // Set from the join's answer; the constructor waits on it so the test's next step only
        // starts once the observer is in the room.
        bool joined = false;
        socket->roomJoin([&](const SocketApiResponse &) { joined = true; },
                         {{"isConsole", asConsole}, {"deviceUUID", "observer"}, {"system", "test"}},
                         {room});
        // EXPECT rather than ASSERT: a failed join is recorded as a test failure, but the
        // constructor still finishes and the test carries on.
        EXPECT_TRUE(waitUntil([&] { return joined; }));
    }
    // Uses operator[], so asking about an event never seen adds an empty entry and gives 0.
    size_t count(const std::string &event) { return seen[event].size(); }
};

// Fixture sharing one venue server across the whole suite while giving each test its own room,
// named after the test, so members of different tests never meet in one room.
class RoomVenueTest : public ::testing::Test
{
protected:
    // Starts the suite's server once; a failure is only stored here, and each test's SetUp then
    // fails on it with the server's own message.
    static void SetUpTestSuite()
    {
        shared = new VenueServer;
        if (!shared->start())
            failure = shared->failure().toStdString();
    }
    // Runs once after the suite's last test, when every test's devices have already been cleared
    // in TearDown.
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        // Stops the test at once when the shared server never started, before any platform hook is
        // installed.
        ASSERT_TRUE(failure.empty()) << failure;
        // Installed before any device exists; devices are only created by the test body, after
        // SetUp returns.
        Platform::setWindowManager(windowManager);
        Platform::setNetworkState(network);
        // The room is the test's name, e.g. DisplayJoinsAsksAndFollowsTheConsole, so one shared
        // server keeps each test's traffic apart.
        room = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        // Devices go first, while the fake window manager and network state are still installed;
        // the network test below shows a device drops its subscription when destroyed.
        devices.clear();
        Platform::setNetworkState(nullptr);
        Platform::setWindowManager(nullptr);
    }

    // Every device's earlier messages have been relayed and handled.
    void settleRoom()
    {
        // A second pass after a short wait covers messages that one device sent in reply to
        // traffic another device only handled during the first pass.
        for (auto &d : devices)
            EXPECT_TRUE(settle(*d, room));
        QTest::qWait(100);
        for (auto &d : devices)
            EXPECT_TRUE(settle(*d, room));
    }

    // Defaults to the suite's shared server; tests that stop and restart a server pass their own.
    std::string url(VenueServer *server = nullptr) const
    {
        return (server ? server : shared)->url().toString().toStdString();
    }

    TestDevice &device(VenueServer *server = nullptr)
    {
        // The fixture's list owns the device, so the returned reference stays valid until
        // TearDown; growing the vector moves only the unique_ptr, never the device.
        devices.push_back(makeTestDevice(url(server)));
        return *devices.back();
    }

    // A device that has joined the room and finished its join steps.
    TestDevice &joined(const std::string &role, VenueServer *server = nullptr)
    {
        TestDevice &d = device(server);
        d.join(room, role);
        // EXPECT, not ASSERT, because this helper returns a reference; the test still gets the
        // device and fails later if it never joined.
        EXPECT_TRUE(waitUntil([&] { return d.joined(room); })) << role << " did not join";
        return d;
    }

    // A console and a display joined on `server`, the display following the console's running
    // ten minutes.
    std::pair<TestDevice &, TestDevice &> countingRoom(VenueServer &server)
    {
        TestDevice &console = joined("Console", &server);
        TestDevice &display = joined("Display", &server);
        // 600 s set on the console, then started; the helper returns only once the display's clock
        // runs, proving the console's state reached it.
        console.vm().handleButtonClick(600, console.connected());
        console.vm().start(console.connected());
        EXPECT_TRUE(waitUntil([&] { return display.vm().clock.isRunning(); }));
        return {console, display};
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so one server spans every test
    // of the suite.
    static VenueServer *shared;
    // Empty when the shared server started; otherwise its failure text, checked by every SetUp.
    static std::string failure;
    // A fresh fake per test, so window calls recorded in one test start from nothing in the next.
    std::shared_ptr<test::FakeWindowManager> windowManager =
        std::make_shared<test::FakeWindowManager>();
    std::shared_ptr<test::FakeNetworkState> network = std::make_shared<test::FakeNetworkState>();
    std::vector<std::unique_ptr<TestDevice>> devices;
    std::string room;
};

VenueServer *RoomVenueTest::shared = nullptr;
std::string RoomVenueTest::failure;

TEST_F(RoomVenueTest, DisplayJoinsAsksAndFollowsTheConsole)
{
    TestDevice &console = joined("Console");
    console.vm().handleButtonClick(600, console.connected());
    console.vm().handleButtonClick(60, console.connected());
    // Clicks add up: 600 then 60 gives 660, the value the display must later show.
    ASSERT_EQ(console.vm().clock.currentTime, 660);
    // Joins as a console, since only consoles are sent the receipts it waits for.
    Observer observer(url(), room, {"update:receive", "update:request"}, true);

    // Join, request, answer with the reply route, applied, receipt.
    TestDevice &display = joined("Display");
    EXPECT_EQ(display.vm().timerView, TimerView::dispalyView);
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.currentTime == 660; }));
    EXPECT_FALSE(display.vm().isStateOwner);
    EXPECT_TRUE(console.vm().isStateOwner);
    EXPECT_FALSE(display.vm().clock.isRunning());
    ASSERT_TRUE(waitUntil([&] { return observer.count("update:receive") >= 1; }));
    // at() rather than [], so a missing request throws and fails the test instead of reading past
    // the end.
    const Json request = observer.seen["update:request"].at(0);
    EXPECT_EQ(request["payload"],
              Json({{"destinations", room}, {"socketEvent", ns + ":update"}, {"tenantCode", ""}}));
    EXPECT_EQ(request["sources"], Json::array({display.uuid()}));
    const Json receipt = observer.seen["update:receive"].at(0);
    EXPECT_EQ(receipt["payload"], Json({{"member", display.uuid()}}));
    EXPECT_EQ(receipt["destinations"], Json::array({room}));

    // The console starts: the display runs from the same value and acknowledges again. (The
    // first connection joins twice, so the display may have asked twice: wait for both answers.)
    settleRoom();
    // Counted after settling, so the single extra receipt awaited below can only answer the start.
    const size_t receipts = observer.count("update:receive");
    console.vm().start(console.connected());
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.isRunning(); }));
    // Up to one second apart is allowed, as the two clocks can tick on either side of a second
    // between the start and this check.
    EXPECT_LE(std::abs(display.vm().clock.currentTime - console.vm().clock.currentTime), 1);
    EXPECT_TRUE(waitUntil([&] { return observer.count("update:receive") == receipts + 1; }));
    console.vm().stop(console.connected());
    ASSERT_TRUE(waitUntil([&] { return !display.vm().clock.isRunning(); }));
    EXPECT_EQ(display.vm().clock.currentTime, console.vm().clock.currentTime);
    EXPECT_EQ(display.vm().headerColor, console.vm().headerColor);
}

TEST_F(RoomVenueTest, ALateDisplayGetsTheRunningStateAtOnce)
{
    TestDevice &console = joined("Console");
    console.vm().handleButtonClick(600, console.connected());
    console.vm().start(console.connected());
    QTest::qWait(1100); // the console has counted on by now
    TestDevice &display = joined("Display");
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.isRunning(); }));
    // Below 600 shows the display took the console's counted-down value, not the 600 first set.
    EXPECT_LT(display.vm().clock.currentTime, 600);
    EXPECT_LE(std::abs(display.vm().clock.currentTime - console.vm().clock.currentTime), 1);
}

TEST_F(RoomVenueTest, OfTwoConsolesTheOneWhoseStateCameLastAnswersRequests)
{
    TestDevice &first = joined("Console");
    TestDevice &second = joined("Console");
    first.vm().handleButtonClick(60, first.connected());
    // The first console's click reaches the second, which gives up ownership: the owner is the
    // console whose state the relay delivered last.
    ASSERT_TRUE(waitUntil([&] { return !second.vm().isStateOwner; }));
    EXPECT_EQ(second.vm().clock.currentTime, 60);
    EXPECT_TRUE(first.vm().isStateOwner);
    second.vm().handleButtonClick(10, second.connected());
    ASSERT_TRUE(waitUntil([&] { return !first.vm().isStateOwner; }));
    // 70 = the first console's 60 plus the second's 10, so the second click added to the value it
    // had received.
    EXPECT_EQ(first.vm().clock.currentTime, 70);
    ASSERT_TRUE(waitUntil([&] { return second.vm().isStateOwner; }))
        << "its own state came back last from the relay";

    // A display that joins now asks, and the second console answers.
    TestDevice &display = joined("Display");
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.currentTime == 70; }));
    EXPECT_FALSE(display.vm().isStateOwner);
    EXPECT_FALSE(first.vm().isStateOwner);
}

TEST_F(RoomVenueTest, BlinkReachesEveryDeviceAndIsNotSentOn)
{
    TestDevice &console = joined("Console");
    TestDevice &a = joined("Display");
    TestDevice &b = joined("Display");
    Observer observer(url(), room, {"blink"});
    for (TestDevice *d : {&a, &b}) {
        // Short blink timings keep each display's blink cycle brief during the test.
        d->vm().blinkPeriod = 20ms;
        d->vm().blinkFlash = 5ms;
    }
    settleRoom();

    console.vm().blinkStart(99, true, console.connected());
    ASSERT_TRUE(waitUntil([&] { return a.vm().isBlinking && b.vm().isBlinking; }));
    EXPECT_TRUE(console.vm().isBlinking);
    console.vm().blinkStop(console.connected());
    ASSERT_TRUE(waitUntil([&] { return !a.vm().isBlinking && !b.vm().isBlinking; }));
    for (TestDevice *d : {&console, &a, &b})
        ASSERT_TRUE(settle(*d, room));
    EXPECT_EQ(observer.count("blink"), 2u) << "only the console's two commands";
    // The start carries the value given to blinkStart, 99; the stop carries 0.
    EXPECT_EQ(observer.seen["blink"][0]["payload"]["blinking"], 99);
    EXPECT_EQ(observer.seen["blink"][1]["payload"]["blinking"], 0);
}

TEST_F(RoomVenueTest, APresetSavedOnAConsoleReplacesTheDisplaysPresetsAndStopsTheirClocks)
{
    TestDevice &console = joined("Console");
    TestDevice &display = joined("Display");
    console.vm().handleButtonClick(600, console.connected());
    console.vm().start(console.connected());
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.isRunning(); }));

    // Adds a preset, sets 600 s on it and saves it; the save both stores it on the console and
    // sends it to the room.
    waitForTask(console.vm().addPresetButton());
    console.vm().handleButtonClick(600, console.connected());
    console.vm().nextButton(console.vm().pickerValue());
    waitForTask(console.vm().saveButton(console.connected()));
    ASSERT_EQ(console.vm().presets.size(), 1u);

    ASSERT_TRUE(waitUntil([&] { return display.vm().presets.size() == 1; }));
    EXPECT_EQ(display.vm().presets[0].toJson(), console.vm().presets[0].toJson());
    EXPECT_FALSE(display.vm().clock.isRunning()) << "an absent \"running\" stops the clock";
    // Stored, not only shown.
    EXPECT_EQ(waitForTask(display.vm()._findAllPresetDurations()).size(), 1u);
}

TEST_F(RoomVenueTest, JoinSuccessMemberListsCountConsolesAndDisplays)
{
    TestDevice &console = joined("Console");
    EXPECT_EQ(console.vm().message(), "room: " + room + ", console: 1, dispaly: 0");
    joined("Display");
    joined("Display");
    // The message is checked only once displayCount reaches 2, since the counts arrive after each
    // display's join.
    ASSERT_TRUE(waitUntil([&] { return console.vm().displayCount == 2; }));
    EXPECT_EQ(console.vm().message(), "room: " + room + ", console: 1, dispaly: 2");
    EXPECT_EQ(console.device.statusBar->message, console.vm().message());
    EXPECT_EQ(console.vm().status(), VeStatus::NORMAL);
}

TEST_F(RoomVenueTest, ASpeakerViewAndItsWindowSurviveARejoin)
{
    joined("Console");
    TestDevice &display = joined("Display");
    waitForTask(display.vm().setView(TimerView::speakerView));
    EXPECT_FALSE(display.vm().showStatusBar());
    // The calls so far are copied, so any window call made during the rejoin shows up as a
    // difference.
    const auto windowCalls = windowManager->calls;
    display.socket().socket->disconnect();
    EXPECT_EQ(display.vm().message(), "Disconnected from " + room + ", please check your network.");
    display.socket().connect();
    ASSERT_TRUE(waitUntil([&] {
        return display.vm().message() == "This timer is being remote controlled by " + room + ".";
    }));
    // Settled before checking view and status bar, so any state arriving after the rejoin has
    // already been applied.
    ASSERT_TRUE(settle(display, room));
    EXPECT_EQ(display.vm().timerView, TimerView::speakerView);
    EXPECT_FALSE(display.vm().showStatusBar());
    EXPECT_EQ(windowManager->calls, windowCalls) << "the window keeps the size the user chose";
}

TEST_F(RoomVenueTest, AMinuteAddedToARunningClockReachesTheRoom)
{
    TestDevice &console = joined("Console");
    TestDevice &display = joined("Display");
    // A 1000 s tick period keeps both clocks from counting during the test, so exact values can be
    // awaited: 120 + 60 = 180, then back to 120.
    console.vm().clock.period = std::chrono::seconds(1000);
    display.vm().clock.period = std::chrono::seconds(1000);
    console.vm().handleButtonClick(120, console.connected());
    console.vm().start(console.connected());
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.isRunning(); }));
    console.vm().addTime(60, console.connected());
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.currentTime == 180; }));
    console.vm().addTime(-60, console.connected());
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.currentTime == 120; }));
    EXPECT_TRUE(display.vm().clock.isRunning());
    EXPECT_EQ(display.vm().clock.reminderTime, console.vm().clock.reminderTime);
}

TEST_F(RoomVenueTest, ActionsWhileDisconnectedSendNothingTheRejoinSendsTheStateAndSyncIsQueued)
{
    TestDevice &console = joined("Console");
    TestDevice &display = joined("Display");
    Observer observer(url(), room, {"update"});

    console.socket().socket->disconnect();
    EXPECT_EQ(console.vm().status(), VeStatus::ABNOMAL);
    console.vm().handleButtonClick(60, console.connected());
    console.vm().start(console.connected());
    // Gives any update that did go out time to reach the observer before asserting there was none.
    QTest::qWait(200);
    EXPECT_EQ(observer.count("update"), 0u);
    EXPECT_FALSE(display.vm().clock.isRunning());
    // Not the actions themselves but the state they left: the console's rejoin sends it once.
    console.socket().connect();
    ASSERT_TRUE(waitUntil([&] { return display.vm().clock.isRunning(); }));
    ASSERT_TRUE(settle(console, room));
    EXPECT_EQ(observer.count("update"), 1u);
    // The rejoin's state carries no presets; only the queued sync below does.
    EXPECT_TRUE(observer.seen["update"][0]["payload"]["presets"].is_null());

    // A sync made while disconnected is queued and goes out with the reconnection, presets and
    // all, beside the rejoin's state.
    console.socket().socket->disconnect();
    waitForTask(console.vm().sync());
    EXPECT_EQ(observer.count("update"), 1u);
    console.socket().connect();
    // Three updates: the first rejoin's, the second rejoin's state and the queued sync, of which
    // only the sync carries presets.
    ASSERT_TRUE(waitUntil([&] { return observer.count("update") == 3; }));
    int withPresets = 0;
    for (const Json &update : observer.seen["update"])
        withPresets += update["payload"]["presets"].is_null() ? 0 : 1;
    EXPECT_EQ(withPresets, 1);
}

TEST_F(RoomVenueTest, AfterAServerRestartEveryDeviceRejoinsAndTheDisplayFollowsAgain)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    auto [console, display] = countingRoom(server);
    ASSERT_TRUE(display.vm().clock.isRunning());

    server.stop();
    // Both devices notice the loss before the console pauses, so the pause has nowhere to go.
    ASSERT_TRUE(waitUntil([&] { return !console.connected() && !display.connected(); }));
    // Paused while the server is away: nothing can be sent.
    console.vm().stop(console.connected());
    // Still running, since the pause never reached it.
    EXPECT_TRUE(display.vm().clock.isRunning());
    ASSERT_TRUE(server.start()) << server.failure().toStdString();

    // 20 s leaves room for the reconnection attempts after the restart.
    ASSERT_TRUE(waitUntil([&] { return console.joined(room) && display.joined(room); }, 20000));
    // The display's rejoin asks again and the console, still the state owner, answers.
    ASSERT_TRUE(waitUntil([&] { return !display.vm().clock.isRunning(); }));
    EXPECT_EQ(display.vm().clock.currentTime, console.vm().clock.currentTime);
}

TEST_F(RoomVenueTest, AConsoleRejoiningAfterItsDisplayBringsItsStateAndTheBandsTellTheLoss)
{
    VenueServer server;
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    auto [console, display] = countingRoom(server);
    ASSERT_TRUE(display.vm().clock.isRunning());
    EXPECT_EQ(display.device.statusBar->status, VeStatus::NORMAL);

    server.stop();
    ASSERT_TRUE(waitUntil([&] { return !console.connected() && !display.connected(); }));
    // The bands say so at once, in red; the display's in its own words.
    EXPECT_EQ(display.device.statusBar->message,
              "Disconnected from " + room + ", please check your network.");
    EXPECT_EQ(display.device.statusBar->status, VeStatus::ABNOMAL);
    EXPECT_EQ(console.device.statusBar->message, console.vm().message());
    EXPECT_EQ(console.device.statusBar->status, VeStatus::ABNOMAL);

    // The console comes back last: the display's state request on its rejoin finds no console,
    // and the pause made meanwhile reaches it only from the console's own rejoin.
    console.socket().socket->disconnect();
    console.vm().stop(console.connected());
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return display.joined(room); }, 20000));
    ASSERT_TRUE(settle(display, room));
    EXPECT_TRUE(display.vm().clock.isRunning());
    console.socket().connect();
    // The console's own rejoin is what carries the pause to the display.
    ASSERT_TRUE(waitUntil([&] { return !display.vm().clock.isRunning(); }));
    EXPECT_EQ(display.vm().clock.currentTime, console.vm().clock.currentTime);
    EXPECT_EQ(display.device.statusBar->message,
              "This timer is being remote controlled by " + room + ".");
    EXPECT_EQ(display.device.statusBar->status, VeStatus::NORMAL);
}

TEST_F(RoomVenueTest, ReconnectsKeepOneNetworkSubscriptionAndOneToastPerLoss)
{
    QWidget host;
    host.resize(400, 300);
    // Toasts are shown inside this widget, so they can be counted by object name.
    ShowToast::setHost(&host);
    showNoticesAsToasts();
    TestDevice &console = joined("Console");
    // Three rounds of drop and reconnect; a single subscription afterwards shows each rejoin
    // reuses it rather than adding another.
    for (int i = 0; i < 3; ++i) {
        console.socket().socket->disconnect();
        console.socket().connect();
        ASSERT_TRUE(waitUntil([&] { return console.joined(room); }));
    }
    EXPECT_EQ(network->subscriberCount(), 1u);
    network->set({ConnectionKind::none});
    ASSERT_TRUE(waitUntil([&] { return !host.findChildren<QWidget *>("toast").isEmpty(); }));
    // A short wait so a second toast from the same loss would have had time to appear.
    QTest::qWait(50);
    EXPECT_EQ(host.findChildren<QWidget *>("toast").size(), 1);
    devices.clear();
    EXPECT_EQ(network->subscriberCount(), 0u) << "ends with its view-model";
    // Undoes the global toast host and notice sink before the local host widget is destroyed at
    // the end of the test.
    ShowToast::setHost(nullptr);
    setNoticeSink({});
}

TEST_F(RoomVenueTest, SettingUpAgainLeavesTheOldRoomAndRejoinsUnderTheNewName)
{
    TestDevice &counter = joined("Console");
    TestDevice &moving = joined("Display");
    ASSERT_TRUE(waitUntil([&] { return counter.vm().displayCount == 1; }));

    const std::string other = room + "-other";
    // Joining another room, now as a console, moves the device; the old room's console must stop
    // counting it.
    moving.join(other, "Console");
    ASSERT_TRUE(waitUntil([&] { return moving.joined(other); }));
    EXPECT_EQ(moving.vm().timerView, TimerView::consoleView);
    // The new room's name is stored as deviceName in the device's config.
    EXPECT_EQ(moving.device.config->read("deviceName"), Json(other));
    // The old room's console no longer counts it.
    waitForTask(counter.vm().sync());
    ASSERT_TRUE(waitUntil([&] { return counter.vm().displayCount == 0; }));

    // Every later reconnection joins the new room, with the new role.
    moving.socket().socket->disconnect();
    moving.socket().connect();
    ASSERT_TRUE(waitUntil([&] { return moving.joined(other); }));
    // console: 1 is the moved device itself, alone in the new room; the old room keeps only its
    // counter.
    EXPECT_EQ(moving.vm().message(), "room: " + other + ", console: 1, dispaly: 0");
    EXPECT_EQ(counter.vm().message(), "room: " + room + ", console: 1, dispaly: 0");
}

} // namespace
