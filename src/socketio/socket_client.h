#pragma once

// Socket.IO client (protocol 5) over Engine.IO 4, WebSocket transport only, as a socket.io 4.x
// server speaks it. One Socket is one namespace of one server; it owns its own connection.
//
// Behaviour worth knowing:
// - The URL's path is the namespace ("/" when empty); the request path is "/socket.io/".
// - Connecting starts on construction unless autoConnect is false. A failed attempt, a lost
//   connection, a server-side disconnect and a namespace refusal all lead to a new attempt after
//   the back-off delay, without limit, until disconnect() is called. Only disconnect() stops it.
// - The server's pings are answered; pingInterval + pingTimeout without one closes the connection
//   ("ping timeout"). The wait runs on the monotonic clock.
// - connectTimeout covers one whole attempt: WebSocket handshake, Engine.IO open and the
//   namespace's CONNECT reply.
// - Emits made while not connected are queued and sent, in order, right after the next connect.
// - Acknowledgements still pending when the connection drops are dropped (with a diagnostic log
//   line): the server answers on the connection the request came in on, so no answer can arrive
//   any more, and the event is not sent again since the server may already have acted on it.
// - Binary packets and malformed frames from the server are dropped with a diagnostic log line.
// - A message or frame larger than maxIncomingMessageBytes closes the connection (it is never
//   buffered whole) and a new attempt follows, as for any lost connection.
// - A server event named like a state event ("connect", "error", ...) is dropped.
//
// State events and their data:
//   "connect"        the socket id (text), after every successful (re)connection
//   "connect_error"  an object with "message" (the server's refusal object as it came)
//   "error"          an object with "message": a transport error while connected
//   "disconnect"     the reason as text: "io server disconnect", "io client disconnect",
//                    "ping timeout", "transport close", "transport error"
// All callbacks run on the thread of the Qt event loop that owns the Socket. A callback may call
// any member, including disconnect(), and may delete the Socket via deleteLater().

#include <QObject>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cuewise::sio {

// Largest message or frame taken from the server; a venue server refuses anything over 64 KiB.
inline constexpr std::uint64_t maxIncomingMessageBytes = 1024 * 1024;

struct ClientOptions
{
    std::vector<std::string> transports{"websocket"}; // only websocket is supported
    bool autoConnect = true;
    bool reconnection = true; // attempts are unlimited
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    std::chrono::milliseconds timeout{20000}; // connection time-out
    std::map<std::string, std::string> extraHeaders;
    // Source of uniform random numbers in [0, 1) for the back-off; empty = a system generator.
    std::function<double()> random;
};

class Connection;

class Socket : public QObject
{
    Q_OBJECT
public:
    explicit Socket(const QUrl &url, ClientOptions options = {}, QObject *parent = nullptr);
    ~Socket() override;

    bool connected() const;
    std::optional<std::string> id() const;
    // The namespace this socket joins ("/" or "/name").
    const std::string &nsp() const;

    void connect();    // start connecting unless connected or connecting
    void disconnect(); // close and stop reconnecting; connect() starts again

    using Listener = std::function<void(const nlohmann::ordered_json &data)>;
    // Named server events (data = the event's first argument, null when none) and the state events
    // "connect", "connect_error", "error", "disconnect". Several listeners per name run in order.
    void on(const std::string &event, Listener listener);
    bool hasListeners(const std::string &event) const;
    void off(const std::string &event);

    using Ack = std::function<void(const nlohmann::ordered_json &firstArg)>;
    // Sends the event with one argument; the ack gets the server's first acknowledgement argument
    // (null when the server acknowledged without one). Not sent, and false, when `data` as text
    // is longer than `maxDataBytes` (measured on the frame itself: no second serialisation).
    bool emit(const std::string &event, const nlohmann::ordered_json &data, Ack ack = {},
              std::size_t maxDataBytes = std::numeric_limits<std::size_t>::max());

private:
    friend class Connection;
    std::unique_ptr<Connection> d;
};

} // namespace cuewise::sio
