#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

namespace cuewise {

class AppConfigService;
class EventTimerViewMdl;
class SocketHelper;
class VeStatusBarHelper;

// Socket set-up, room join, state request and member events of one device, for one room name.
// Short-lived: made for each use. The services are the view-model's, so several devices can live
// in one process (tests, the headless device).
class TimerSocketHelper
{
public:
    TimerSocketHelper(std::shared_ptr<EventTimerViewMdl> viewMdl, std::string deviceName);

    std::shared_ptr<AppConfigService> appConfigService;
    std::shared_ptr<VeStatusBarHelper> statusBarHelper;
    std::shared_ptr<EventTimerViewMdl> viewMdl;
    std::string deviceName; // "" when the view-model has none

    // Creates the socket from the configuration's "socketUrl" and "nameSpace" (only the first
    // call in a process has any effect) and connects. Throws "SocketHelper.connect: socket is
    // null" when the configuration has no "socketUrl".
    QCoro::Task<void> initSocket();
    void joinRoom(bool isConsole);
    QCoro::Task<void> updateJoinedRoom();
    // A joining display asks the room's consoles for their state.
    void updateRequest();
    void joinSuccessListen();

    bool isConsole() const;
    std::string deviceUUID() const;

    // Run on every connect, the first and each reconnection: the listener set and the join of
    // the device's present name and role (not those of the first set-up).
    static void onConnect(const std::weak_ptr<EventTimerViewMdl> &viewMdl);
    // Run on every lost connection: the status bar shows the view-model's message and state.
    static void onDisconnect(const std::weak_ptr<EventTimerViewMdl> &viewMdl);
};

} // namespace cuewise
