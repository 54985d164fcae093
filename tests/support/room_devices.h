#pragma once

// Complete timer devices side by side in one process, each with its own documents directory,
// device identifier, configuration, preset store, socket connection and timer view-model, all
// pointed at one venue server. Header-only; used by the room tests and the room benchmark.

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/startup/device_services.h"
#include "app/startup/room_from_environment.h"
#include "app/timer/event_timer_viewmdl.h"
#include "base/wait_for.h"
#include "socketio/socket_client.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace cuewise::testing {

struct TestDevice
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    RoomDevice device;

    EventTimerViewMdl &vm() const { return *device.viewMdl; }
    SocketHelper &socket() const { return *device.socket; }
    std::string uuid() const { return device.config->deviceUUID(); }
    bool connected() const { return device.viewMdl->connected(); }

    // Joins the room as confirming the device form would.
    void join(const std::string &room, const std::string &role)
    {
        waitForTask(joinChosenRoom(device.viewMdl, {room, role}));
    }
    bool joined(const std::string &room) const { return vm().roomSession.joinedRoom == room; }
};

// A device whose socket reconnects quickly, pointed at `socketUrl`.
inline std::unique_ptr<TestDevice> makeTestDevice(const std::string &socketUrl)
{
    using namespace std::chrono_literals;
    auto d = std::make_unique<TestDevice>();
    d->device =
        waitForTask(makeRoomDevice(d->dir->path().toStdString(), [](sio::ClientOptions &options) {
            options.reconnectionDelay = 50ms;
            options.reconnectionDelayMax = 200ms;
            options.randomizationFactor = 0;
            options.timeout = 2000ms;
        }));
    d->device.config->config.write("socketUrl", socketUrl);
    return d;
}

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Once a device's own member request is answered, every message the server relayed for an
// earlier request of the same device has gone out (the server answers one socket in order).
inline bool settle(TestDevice &d, const std::string &room)
{
    bool answered = false;
    d.socket().roomMember([&](const SocketApiResponse &) { answered = true; }, {room});
    return waitUntil([&] { return answered; });
}

// A console and `displays` displays joined to one room, each settled on it; `joined` is false when
// the console did not count every display in time.
struct JoinedRoom
{
    std::unique_ptr<TestDevice> console;
    std::vector<std::unique_ptr<TestDevice>> displays;
    bool joined = false;
};

inline JoinedRoom joinRoomOf(const std::string &url, const std::string &room, int displays,
                             int timeoutMs)
{
    JoinedRoom r;
    r.console = makeTestDevice(url);
    r.console->join(room, "Console");
    for (int i = 0; i < displays; ++i) {
        r.displays.push_back(makeTestDevice(url));
        r.displays.back()->join(room, "Display");
    }
    r.joined = waitUntil([&] { return r.console->vm().displayCount == displays; }, timeoutMs);
    if (!r.joined)
        return r;
    for (auto &d : r.displays)
        settle(*d, room);
    settle(*r.console, room);
    return r;
}

} // namespace cuewise::testing
