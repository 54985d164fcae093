/*
 * Keeps a device's room standing: which room it joined, whether a join is a rejoin, how many of
 * its own updates are still on their way back, leaving rooms by reconnecting, and one network
 * subscription for the session's life.
 */
#include "app/timer/room_session.h"

#include "app/room/socket_helper.h"
#include "base/log.h"
#include "socketio/socket_client.h"

namespace cuewise {

bool RoomSession::recordJoin(const std::string &room, bool asConsole, const std::string &connection)
{
    joinedRoom = room;
    joinedAsConsole = asConsole;
    // E.g. last join of "A" on connection "x", now "A" on "y": true; a first join (empty
    // connection) or the same connection: false.
    const bool rejoin =
        lastJoinRoom == room && !lastJoinConnection.empty() && lastJoinConnection != connection;
    lastJoinRoom = room;
    lastJoinConnection = connection;
    return rejoin;
}

namespace {
// Past this an own message is taken as lost (refused by the relay, or dropped with a connection).
constexpr std::chrono::milliseconds kOwnUpdateLost{5000};
} // namespace

void RoomSession::ownUpdateSent()
{
    ++ownUpdatesInFlight;
    lastOwnUpdate = clock::monotonicNow();
}

bool RoomSession::ownUpdatePending() const
{
    return ownUpdatesInFlight > 0 && clock::monotonicNow() - lastOwnUpdate < kOwnUpdateLost;
}

void RoomSession::ownUpdateReturned()
{
    // Clamped at zero: connectionOpened resets the count, so an echo arriving after that must not
    // go negative.
    if (ownUpdatesInFlight > 0)
        --ownUpdatesInFlight;
}

bool RoomSession::leave(SocketHelper &socket)
{
    if (!socket.connected())
        return false;
    joinedRoom.clear();
    // Dropping and reopening the connection leaves every room at once, since a new connection
    // starts in none.
    socket.socket->disconnect();
    socket.connect();
    return true;
}

void RoomSession::subscribeNetwork(NetworkState::Listener listener)
{
    if (networkSubscription_)
        return;
    const int handle = Platform::networkState().subscribe(std::move(listener));
    // The deleter unsubscribes when the last owner goes, which ties the subscription to the
    // session's life.
    networkSubscription_ = std::shared_ptr<int>(new int(handle), [](int *h) {
        Platform::networkState().unsubscribe(*h);
        delete h;
    });
}

QCoro::Task<void> logFailure(QCoro::Task<void> task, std::string what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        log(what + ": " + e.what(), {}, 100);
    }
}

} // namespace cuewise
