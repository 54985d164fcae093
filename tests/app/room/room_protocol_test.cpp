// The room protocol's decisions that need no server: status texts, the state message, what a
// received state or blink does, member counting, and the room chosen from the environment.
#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/startup/device_services.h"
#include "app/startup/room_from_environment.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_listeners.h"
#include "app/timer/timer_socket_helper.h"
#include "base/log.h"
#include "base/service_registry.h"
#include "base/wait_for.h"
#include "support/fake_window_manager.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

class RoomProtocol : public ::testing::Test
{
protected:
    // Each test builds a whole device in a fresh temporary folder.
    QTemporaryDir dir;
    RoomDevice device;

    void SetUp() override
    {
        locator().reset();
        // The fake window manager is installed before the device is made. It is removed only after
        // the device has been dropped in TearDown.
        Platform::setWindowManager(std::make_shared<test::FakeWindowManager>());
        device = waitForTask(makeRoomDevice(dir.path().toStdString()));
    }
    void TearDown() override
    {
        device = {};
        Platform::setWindowManager(nullptr);
    }
    EventTimerViewMdl &vm() { return *device.viewMdl; }

    // A socket that exists but never connects: nothing listens on port 1.
    void giveUnreachableSocket()
    {
        waitForTask(device.socket->initSocket(std::string("com.larkspire.timer"), {},
                                              std::string("http://127.0.0.1:1/x")));
    }

    static SocketNotificationPayload envelope(std::vector<std::string> sources, Json payload)
    {
        // The message goes to room "R", and its event already carries the namespace, so encoding
        // it adds no second prefix.
        return SocketNotificationPayload({"R"}, std::move(payload), "com.larkspire.timer:update",
                                         std::move(sources), "");
    }
};

TEST_F(RoomProtocol, StatusTextsFollowRoleConnectionNameAndView)
{
    // Before any socket exists, the view-model reports itself unconnected and hides the status
    // bar.
    EXPECT_FALSE(vm().showStatusBar()) << "no socket yet";
    EXPECT_FALSE(vm().connected()) << "no socket yet";
    giveUnreachableSocket();
    vm().deviceName = "R";
    vm().consoleCount = 2;
    vm().displayCount = 3;

    struct Case
    {
        std::optional<std::string> role;
        std::string message;
    };
    // With a socket that never connects, a console or a device with no role shows the room and its
    // counts, while a display shows the disconnection text. The status is abnormal either way.
    for (const Case &c : {Case{std::nullopt, "room: R, console: 2, dispaly: 3"},
                          Case{"Console", "room: R, console: 2, dispaly: 3"},
                          Case{"Display", "Disconnected from R, please check your network."}}) {
        vm().role = c.role;
        EXPECT_EQ(vm().message(), c.message);
        EXPECT_EQ(vm().status(), VeStatus::ABNOMAL);
        EXPECT_TRUE(vm().showStatusBar());
    }
    // The bar is hidden in speaker view, and in display view once the device name is empty, yet
    // the message is still formed with the empty name.
    vm().timerView = TimerView::speakerView;
    EXPECT_FALSE(vm().showStatusBar());
    vm().timerView = TimerView::dispalyView;
    vm().deviceName = "";
    EXPECT_FALSE(vm().showStatusBar());
    EXPECT_EQ(vm().message(), "Disconnected from , please check your network.");
}

TEST_F(RoomProtocol, TheStateMessageIsAnUpdateDataWithTheReplyRoute)
{
    device.config->write("tenantCode", "T1");
    vm().resetting(300, 60);
    Json status = vm().getTimerStatus();
    // Before a device name is set, the reply route's destination is null and presets are written
    // as null. The tenant code is read from the configuration, and resetting(300, 60) gives the
    // current and reminder times with the clock stopped.
    EXPECT_EQ(status.dump(), R"({"currentTime":300,"reminderTime":60,"running":false,"beeping":0,)"
                             R"("blinking":null,"member":[],"payload":{"destinations":[null],)"
                             R"("socketEvent":"update:receive","tenantCode":"T1"},)"
                             R"("presets":null,"presenter":null})");
    vm().deviceName = "R";
    // Once the name is "R", it becomes the destination, and the given presets are embedded.
    status = vm().getTimerStatus(std::vector<PresetDuration>{PresetDuration({60, 20}, "1")});
    EXPECT_EQ(status["payload"]["destinations"], Json::array({"R"}));
    EXPECT_EQ(status["presets"][0]["durations"], Json::array({60, 20}));
}

TEST_F(RoomProtocol, AStateFromItselfOnlyStopsTheBlink)
{
    vm().resetting(120);
    // Sources holding this device's own id, or no sources at all, both count as its own state.
    // Only the blink stops; the clock stays at 120 and stopped, and ownership is kept.
    for (const auto &sources :
         {std::vector<std::string>{vm().deviceUUID()}, std::vector<std::string>{}}) {
        vm().blinkStart(99, false);
        UpdateData data;
        data.currentTime = 5;
        data.running = true;
        waitForTask(vm().updateHandler(envelope(sources, data.toJson())));
        EXPECT_FALSE(vm().isBlinking);
        EXPECT_TRUE(vm().isStateOwner);
        EXPECT_EQ(vm().clock.currentTime, 120);
        EXPECT_FALSE(vm().clock.isRunning());
    }
}

TEST_F(RoomProtocol, AStateFromAnotherDeviceIsAppliedAndEndsStateOwnership)
{
    // Ownership passes on any state from another device, even one with a null payload.
    waitForTask(vm().updateHandler(envelope({"other"}, nullptr)));
    EXPECT_FALSE(vm().isStateOwner) << "lost even without a payload";

    UpdateData data;
    data.currentTime = 42;
    data.reminderTime = 10;
    data.presets = std::vector<PresetDuration>{PresetDuration({30, 10}, "7")};
    waitForTask(vm().updateHandler(envelope({"other"}, data.toJson())));
    EXPECT_EQ(vm().clock.currentTime, 42);
    // 42 seconds is 0 minutes and 42 seconds, so the picker shows the minute digits 0, 0 and the
    // second digits 4, 2.
    EXPECT_EQ(vm().pickerDigits, (std::array<int, 4>{0, 0, 4, 2}));
    ASSERT_EQ(vm().presets.size(), 1u);
    EXPECT_EQ(vm().presets[0].id, "7");
    vm().clock.stop();
}

TEST_F(RoomProtocol, ABurstOfStatesIsAppliedOnceItsNewestKeepingThePresetsOneCarried)
{
    auto state = [](int time, bool withPresets) {
        UpdateData data;
        data.currentTime = time;
        data.payload = Json{{"destinations", {"R"}}, {"socketEvent", "update:receive"}};
        if (withPresets)
            data.presets = std::vector<PresetDuration>{PresetDuration({30, 10}, "p")};
        return data.toJson();
    };
    LogCapture capture;
    // receiveUpdate applies the first state of a turn of the event loop at once and holds the
    // rest. When the turn ends, only the newest held state (30) is applied. It brings no presets,
    // so the presets carried by the skipped state at 20 are kept.
    vm().receiveUpdate(envelope({"other"}, state(10, false)));
    EXPECT_EQ(vm().clock.currentTime, 10) << "the first of a turn is applied at once";
    vm().receiveUpdate(envelope({"other"}, state(20, true)));
    vm().receiveUpdate(envelope({"other"}, state(30, false)));
    EXPECT_EQ(vm().clock.currentTime, 10) << "the rest of the burst waits for the turn's end";
    QTest::qWait(20);
    EXPECT_EQ(vm().clock.currentTime, 30);
    ASSERT_EQ(vm().presets.size(), 1u);
    EXPECT_EQ(vm().presets[0].id, "p");
    // One receipt (here: the attempt to send it without a socket) per state applied: the first
    // and the burst's newest.
    EXPECT_EQ(std::count_if(capture.entries.begin(), capture.entries.end(),
                            [](const auto &e) { return e.text == "notification: no socket"; }),
              2);
    // The next turn starts afresh.
    vm().receiveUpdate(envelope({"other"}, state(40, false)));
    EXPECT_EQ(vm().clock.currentTime, 40);
}

TEST_F(RoomProtocol, ABlinkPressedWhileTheServerIsDownSaysSoInTheStatusBand)
{
    giveUnreachableSocket();
    vm().deviceName = "R";
    vm().role = "Console";
    ASSERT_TRUE(vm().statusBarHelper);
    // The third argument is the connection state, false here. The blink still runs locally, but
    // the status band says it was not sent and turns abnormal.
    vm().blinkStart(99, true, vm().connected());
    EXPECT_TRUE(vm().isBlinking) << "it still blinks here";
    EXPECT_EQ(vm().statusBarHelper->message, "Blink not sent: no connection to the server.");
    EXPECT_EQ(vm().statusBarHelper->status, VeStatus::ABNOMAL);

    // A blink received from the room is not the operator's: the band is left alone.
    vm().blinkStop(false);
    vm().statusBarHelper->changeStatus(vm().message());
    UpdateData on;
    on.blinking = 99;
    vm().blink(envelope({"x"}, on.toJson()));
    // A blink received from the room leaves the band with the ordinary message set just before.
    EXPECT_EQ(vm().statusBarHelper->message, vm().message());
    vm().blinkStop(false);
}

TEST_F(RoomProtocol, ABlinkIsAppliedAndAMalformedOneChangesNothing)
{
    UpdateData on;
    on.blinking = 99;
    vm().blink(envelope({"x"}, on.toJson()));
    EXPECT_TRUE(vm().isBlinking);
    // A second blink message keeps the device blinking; it does not toggle it off.
    vm().blink(envelope({"x"}, on.toJson()));
    EXPECT_TRUE(vm().isBlinking);

    // A null payload or a blinking value given as text is refused with SocketMessageError, and the
    // running blink is untouched.
    for (const Json &bad : {Json(nullptr), Json({{"blinking", "0"}})})
        EXPECT_THROW(vm().blink(envelope({"x"}, bad)), SocketMessageError) << bad.dump();
    EXPECT_TRUE(vm().isBlinking);

    UpdateData off;
    off.blinking = 0;
    // A blinking value of 0 ends the blink.
    vm().blink(envelope({"x"}, off.toJson()));
    EXPECT_FALSE(vm().isBlinking);
}

TEST_F(RoomProtocol, MemberListsCountConsolesAndDisplays)
{
    // A member counts as a console only when isConsole is true, so true, false and absent give one
    // console and two displays.
    const auto member = [](std::optional<bool> console) {
        Json data = {{"deviceUUID", "d"}, {"system", "windows"}};
        if (console)
            data["isConsole"] = *console;
        return Json{{"id", "s"}, {"data", data}};
    };
    vm().deviceName = "R";
    GetMember::count(
        vm(),
        Json{{"room", "R"}, {"members", Json::array({member(true), member(false), member({})})}});
    EXPECT_EQ(vm().message(), "room: R, console: 1, dispaly: 2");
    // Counting also pushes the new message to the device's status bar with a normal status.
    EXPECT_EQ(device.statusBar->message, "room: R, console: 1, dispaly: 2");
    EXPECT_EQ(device.statusBar->status, VeStatus::NORMAL);

    // No members: the counts stay; a malformed list is refused and changes nothing.
    GetMember::count(vm(), Json{{"room", "R"}});
    Json textConsole = member(true);
    textConsole["data"]["isConsole"] = "true";
    // A member that is not an object, an isConsole given as text, a member list that is not a
    // list, and a list in place of the object are all refused. The counts stay at 1 and 2.
    for (const Json &bad :
         {Json{{"members", Json::array({"s1"})}}, Json{{"members", Json::array({textConsole})}},
          Json{{"members", "all"}}, Json::array()})
        EXPECT_THROW(GetMember::count(vm(), bad), SocketMessageError) << bad.dump();
    EXPECT_EQ(vm().consoleCount, 1);
    EXPECT_EQ(vm().displayCount, 2);
}

TEST_F(RoomProtocol, SendingWithoutASocketDoesNothing)
{
    vm().deviceName = "R";
    // Starting, blinking and syncing with no socket neither fail nor make a socket.
    vm().start(true);
    vm().blinkStart(99, true, true);
    waitForTask(vm().sync());
    EXPECT_FALSE(device.socket->socket);
    vm().clock.stop();
}

// Records when a block is given back and keeps its memory until the end of the test, so that a
// block given back too early shows as a count, not as a corrupted heap.
struct Releases
{
    int count = 0;
    std::vector<void *> kept;
    // Every kept block is freed only here, once the test is over.
    ~Releases()
    {
        for (void *p : kept)
            ::operator delete(p);
    }
};

template<class T>
struct KeepingAllocator
{
    using value_type = T;
    Releases *releases;
    explicit KeepingAllocator(Releases *r)
        : releases(r)
    {}
    // allocate_shared rebinds the allocator to its own block type, and the copy keeps the same
    // Releases, so that block is counted too.
    template<class U>
    KeepingAllocator(const KeepingAllocator<U> &other)
        : releases(other.releases)
    {}
    // Memory comes from the global operator new. deallocate only counts the block and keeps it;
    // the memory is freed when Releases is destroyed.
    T *allocate(std::size_t n) { return static_cast<T *>(::operator new(n * sizeof(T))); }
    void deallocate(T *p, std::size_t)
    {
        ++releases->count;
        releases->kept.push_back(p);
    }
    // Allocators sharing one Releases compare equal, so each can give back what another allocated.
    template<class U>
    bool operator==(const KeepingAllocator<U> &other) const
    {
        return releases == other.releases;
    }
};

// The socket's connect handler refers to the view-model weakly and may outlive it (a device's
// socket helper goes after its view-model). The shared block must stay until that reference goes
// too, and be given back once: tearing many devices down corrupted the heap when it went early.
TEST_F(RoomProtocol, TheSocketSetUpCountsItsReferenceToTheViewModel)
{
    device.config->write("socketUrl", "http://127.0.0.1:1/x");
    // Releases is declared before the socket and the view-model, so it is destroyed after them and
    // the memory it keeps is still valid while they go.
    Releases releases;
    auto socket = std::make_shared<SocketHelper>([] { return std::string("d"); });
    auto vm =
        std::allocate_shared<EventTimerViewMdl>(KeepingAllocator<EventTimerViewMdl>(&releases));
    vm->appConfigService = device.config;
    vm->socketHelper = socket;
    // Setting up the socket registers exactly one connect handler, which holds a weak reference to
    // the view-model.
    waitForTask(TimerSocketHelper(vm, "R").initSocket());
    ASSERT_TRUE(socket->socket);
    ASSERT_EQ(socket->onConnectHandlers.size(), 1u);

    // The view-model is destroyed here, but the handler's weak reference must keep its block.
    vm.reset();
    EXPECT_EQ(releases.count, 0) << "given back while the connect handler still refers to it";
    // Dropping the socket drops the handler and with it the last weak reference, so the block is
    // given back exactly once.
    socket.reset();
    EXPECT_EQ(releases.count, 1);
}

TEST(RoomFromEnvironment, RolesAndRooms)
{
    // Roles are matched without regard to case or surrounding spaces and written as Console or
    // Display. Any other word, or an empty one, gives no role.
    for (const auto &[text, role] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{{"Console", "Console"},
                                                                         {"console", "Console"},
                                                                         {" DISPLAY ", "Display"},
                                                                         {"Speaker", std::nullopt},
                                                                         {"", std::nullopt}})
        EXPECT_EQ(roomRole(text), role) << text;

    // Without a room there is no setting. A room with no role defaults to Console, and an unknown
    // role throws invalid_argument rather than being ignored.
    qunsetenv("CUEWISE_ROOM");
    EXPECT_FALSE(roomFromEnvironment());
    qputenv("CUEWISE_ROOM", "Hall A");
    qunsetenv("CUEWISE_ROLE");
    ASSERT_TRUE(roomFromEnvironment());
    EXPECT_EQ(roomFromEnvironment()->room, "Hall A");
    EXPECT_EQ(roomFromEnvironment()->role, "Console");
    qputenv("CUEWISE_ROLE", "display");
    EXPECT_EQ(roomFromEnvironment()->role, "Display");
    qputenv("CUEWISE_ROLE", "boss");
    EXPECT_THROW(roomFromEnvironment(), std::invalid_argument);
    // Both variables are unset so that later tests in the same process do not see them.
    qunsetenv("CUEWISE_ROOM");
    qunsetenv("CUEWISE_ROLE");
}

} // namespace
