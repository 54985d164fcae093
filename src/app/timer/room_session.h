#pragma once

#include "base/clock.h"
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

    // A console back after a lost connection asks the room before it tells it anything: true
    // until another device's state arrives or the wait ends.
    bool askingRoom = false;
    int askGeneration = 0;

    // This device's own "update" messages sent and not yet relayed back to it. The relay orders
    // every message of the room; a state from another device that arrives while one of ours is
    // still on its way was ordered before ours, which will replace it everywhere.
    int ownUpdatesInFlight = 0;
    clock::MonotonicTime lastOwnUpdate{};
    void ownUpdateSent();
    // True when one of ours is still to come back (a lost one counts no longer than a few seconds).
    bool ownUpdatePending() const;
    // An own "update" came back from the relay.
    void ownUpdateReturned();

    // A new connection is in no room yet, and nothing sent before it will come back.
    void connectionOpened()
    {
        joinedRoom.clear();
        ownUpdatesInFlight = 0;
        askingRoom = false;
    }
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
