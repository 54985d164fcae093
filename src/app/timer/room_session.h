#pragma once

#include "base/platform.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cuewise {

class SocketHelper;

// A device's standing in its room: the room joined on the present connection, the last
// acknowledged join (to tell a rejoin after a lost connection) and the one network-state
// subscription. One per timer view-model.
class RoomSession
{
public:
    // The room this device joined on its present connection, "" for none.
    std::string joinedRoom;
    bool joinedAsConsole = true;
    // The room and connection (socket id) of the last acknowledged join.
    std::string lastJoinRoom;
    std::string lastJoinConnection;

    // A new connection is in no room yet.
    void connectionOpened() { joinedRoom.clear(); }
    // Records an acknowledged join of `room` on `connection`; true when the same room was last
    // joined on another connection (a rejoin after a lost connection).
    bool recordJoin(const std::string &room, bool asConsole, const std::string &connection);
    // Leaves every room on the server: a fresh connection is in none, and the connect handler
    // joins the present one. Does nothing while disconnected (the next connection is fresh
    // anyway); true when it left.
    bool leave(SocketHelper &socket);

    // Subscribes `listener` to the network state, once for the session's life; later calls
    // change nothing. Unsubscribed when the session goes.
    void subscribeNetwork(NetworkState::Listener listener);

private:
    std::shared_ptr<void> networkSubscription_;
};

// Awaits `task`, logging its failure (level 100) under `what`: for room work started without
// waiting, whose errors have no caller to go to.
QCoro::Task<void> logFailure(QCoro::Task<void> task, std::string what);

} // namespace cuewise
