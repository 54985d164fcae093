/*
 * Runs one Socket.IO client connection to one namespace over a WebSocket, with listeners,
 * acknowledgements and reconnection. Socket forwards its calls to Connection, which moves through
 * Idle, Opening, Connected and Waiting. open creates the link and starts the connect timeout; the
 * server's open packet arms the ping timer and sends the namespace CONNECT; the CONNECT reply sets
 * Connected and flushes emits buffered meanwhile. Transport loss, a ping timeout, a server
 * DISCONNECT or a failed attempt end in closed or failAttempt, which fire the listeners and, while
 * a connection is wanted, schedule the next open by backoff.
 */
#include "socketio/socket_client.h"

#include "base/clock.h"
#include "base/log.h"
#include "socketio/backoff.h"
#include "socketio/packet.h"

#include "base/network_module.h"

#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <deque>

namespace cuewise::sio {

namespace {

constexpr std::string_view logName = "socketio";

// Only what is needed to tell which frame was dropped; frames can be large.
std::string preview(std::string_view text)
{
    constexpr std::size_t max = 120;
    // Example: a 500-byte frame logs its first 120 bytes followed by ....
    return text.size() <= max ? std::string(text) : std::string(text.substr(0, max)) + "...";
}

QUrl engineUrl(const QUrl &url)
{
    QUrl ws(url);
    const QString scheme = url.scheme().toLower();
    // http and https become ws and wss; wss stays wss, and any other scheme becomes ws.
    ws.setScheme(scheme == "https" || scheme == "wss" ? "wss" : "ws");
    // Example: https with path /chat and query token=x becomes wss with path /socket.io/ and query
    // token=x&EIO=4&transport=websocket. The path /chat serves as the namespace instead, and any
    // EIO or transport item the caller gave is replaced.
    ws.setPath("/socket.io/");
    ws.setFragment({});
    QUrlQuery query(url);
    query.removeAllQueryItems("EIO");
    query.removeAllQueryItems("transport");
    query.addQueryItem("EIO", "4");
    query.addQueryItem("transport", "websocket");
    ws.setQuery(query);
    return ws;
}

std::string namespaceOf(const QUrl &url)
{
    const QString path = url.path();
    // An empty path means the main namespace /.
    return path.isEmpty() ? std::string("/") : path.toStdString();
}

std::string encodeEngineMessage(const std::string &packet)
{
    return encodeEnginePacket({EngineType::Message, packet});
}

bool reservedName(const std::string &event)
{
    return event == "connect" || event == "connect_error" || event == "disconnect" ||
           event == "disconnecting" || event == "newListener" || event == "removeListener";
}

} // namespace

// The engine and socket state of one Socket. Kept out of the header so the public interface
// stays small and the other developers' builds do not depend on it.
class Connection : public QObject
{
public:
    // Idle means no link and no retry pending; Opening means a link exists but the namespace is
    // not joined; Connected means joined; Waiting means reconnectTimer is pending.
    enum class State { Idle, Opening, Connected, Waiting };

    Connection(Socket *q, const QUrl &url, ClientOptions options)
        : q(q)
        , url(engineUrl(url))
        , nsp(namespaceOf(url))
        , options(std::move(options))
        , backoff(this->options.reconnectionDelay, this->options.reconnectionDelayMax,
                  this->options.randomizationFactor, this->options.random)
    {
        // The transport list is only checked for a log line; websocket is used in every case.
        if (std::find(this->options.transports.begin(), this->options.transports.end(),
                      "websocket") == this->options.transports.end())
            log("only the websocket transport is supported; using it", logName);
        connectTimer.setSingleShot(true);
        pingTimer.setSingleShot(true);
        reconnectTimer.setSingleShot(true);
        // The timeout counts from open until the CONNECT reply stops it; failAttempt ignores it
        // outside Opening.
        QObject::connect(&connectTimer, &QTimer::timeout, this, [this] {
            failAttempt({{"message", "timeout"}});
        });
        QObject::connect(&pingTimer, &QTimer::timeout, this, [this] { pingExpired(); });
        QObject::connect(&reconnectTimer, &QTimer::timeout, this, [this] {
            // A timeout that outlives a state change is ignored.
            if (state == State::Waiting)
                open();
        });
    }

    ~Connection() override { dropSocket(); }

    void start()
    {
        // While Opening or Connected nothing more is done, and from Waiting the pending retry is
        // replaced by an immediate open.
        wanted = true;
        if (state == State::Opening || state == State::Connected)
            return;
        reconnectTimer.stop();
        open();
    }

    void stop()
    {
        // Cleared first, so closed and its retryLater do not schedule a reconnect.
        wanted = false;
        reconnectTimer.stop();
        connectTimer.stop();
        const State was = state;
        state = State::Idle;
        // Only a joined namespace is told DISCONNECT and sees a disconnect event; in any other
        // state the link is just aborted.
        if (was == State::Connected) {
            sendNow(encodeEngineMessage(
                encodePacket({PacketType::Disconnect, nsp, std::nullopt, nullptr})));
            dropSocket(Close::Graceful);
            closed("io client disconnect");
        } else {
            dropSocket();
        }
    }

    bool emitEvent(const std::string &event, const Json &data, Socket::Ack ack,
                   std::size_t maxDataBytes)
    {
        // Checked before encoding, so a refused name uses no ack id and queues nothing.
        if (reservedName(event)) {
            log("emit of reserved event name refused: " + event, logName);
            return false;
        }
        const std::optional<std::uint64_t> id =
            ack ? std::optional<std::uint64_t>(nextAckId) : std::nullopt;
        std::size_t dataBytes = 0;
        std::string text = encodeEngineMessage(encodeEvent(nsp, id, event, data, &dataBytes));
        // Example: with maxDataBytes 5, data {"a":1} is 7 bytes, so it is refused before nextAckId
        // moves or the ack is stored.
        if (dataBytes > maxDataBytes)
            return false;
        if (ack) {
            ++nextAckId;
            acks.emplace(*id, PendingAck{std::move(ack), false});
        }
        // After a suspend the timer may not have fired yet: do not write into a dead connection.
        if (state == State::Connected && pingDeadlinePassed())
            pingExpired();
        // Emits made in any other state wait in buffer, in order, until the CONNECT reply flushes
        // them.
        if (state == State::Connected) {
            markSent(id);
            sendNow(text);
        } else {
            buffer.push_back({std::move(text), id});
        }
        return true;
    }

    // Runs every listener of the event; a listener that throws is logged and the rest still run.
    void fire(const std::string &event, const Json &data)
    {
        const auto it = listeners.find(event);
        if (it == listeners.end())
            return;
        // A copy: a listener may add listeners while this runs.
        const auto list = it->second;
        for (const auto &listener : list) {
            try {
                listener(data);
            } catch (const std::exception &e) {
                log("listener of \"" + event + "\" failed: " + e.what(), logName, 100);
            } catch (...) {
                log("listener of \"" + event + "\" failed", logName, 100);
            }
        }
    }

    Socket *q;
    QUrl url;
    std::string nsp;
    ClientOptions options;
    Backoff backoff;
    State state = State::Idle;
    // Set by connect() and autoConnect and cleared by disconnect(); retryLater reschedules only
    // while it is set.
    bool wanted = false;
    std::optional<std::string> socketId;
    std::map<std::string, std::vector<Socket::Listener>> listeners;

private:
    struct PendingAck
    {
        Socket::Ack ack;
        // True once the emit went out on a link. Only such acks are dropped when the connection
        // closes; buffered ones keep waiting for their emit to be sent.
        bool sent;
    };
    struct Buffered
    {
        std::string text;
        std::optional<std::uint64_t> ackId;
    };

    // Always starts from a fresh link: any old one is dropped, which also stops the ping timer, so
    // onOpen accepts the new handshake.
    void open()
    {
        dropSocket();
        state = State::Opening;
        WebSocketLink::Handlers handlers;
        handlers.text = [this](const QString &text) {
            onText(text.toStdString());
        };
        handlers.binary = [](qint64 bytes) {
            log("dropped binary frame from server (" + std::to_string(bytes) + " bytes)", logName);
        };
        handlers.error = [this](const QString &reason) {
            transportLost("transport error", reason.toStdString());
        };
        handlers.disconnected = [this] {
            transportLost("transport close", "websocket closed");
        };
        ws = networkModule().webSocket(maxIncomingMessageBytes, std::move(handlers));
        HeaderList headers;
        for (const auto &[name, value] : options.extraHeaders)
            headers.emplace_back(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        // Started before the link opens, so a hanging handshake still ends in a timeout
        // connect_error.
        connectTimer.start(options.timeout);
        ws->open(url, headers);
    }

    enum class Close { Abort, Graceful };

    // Detaches and discards the current WebSocket so none of its late signals reach us. A
    // graceful close lets what was just sent (the DISCONNECT packet) go out before the close frame.
    void dropSocket(Close how = Close::Abort)
    {
        pingTimer.stop();
        if (!ws)
            return;
        // ws is cleared before drop, so anything reached during drop finds no link to send on.
        WebSocketLink *old = ws;
        ws = nullptr;
        old->drop(how == Close::Graceful);
    }

    void sendNow(const std::string &text)
    {
        // Without a link, the text is discarded.
        if (ws)
            ws->send(QString::fromStdString(text));
    }

    void markSent(std::optional<std::uint64_t> id)
    {
        if (!id)
            return;
        if (auto it = acks.find(*id); it != acks.end())
            it->second.sent = true;
    }

    void transportLost(const char *reason, const std::string &detail)
    {
        // Late link events in Idle or Waiting are ignored.
        if (state == State::Opening) {
            failAttempt({{"message", detail}});
        } else if (state == State::Connected) {
            if (std::string_view(reason) == "transport error") {
                // A listener of error may disconnect, reconnect or destroy the Socket, which owns
                // this Connection; in those cases nothing more is done here.
                QPointer<Socket> alive(q);
                fire("error", Json{{"message", detail}});
                if (!alive || state != State::Connected)
                    return;
            }
            dropSocket();
            closed(reason);
        }
    }

    // A connection attempt failed before the namespace was joined.
    void failAttempt(const Json &error)
    {
        // Only an attempt in progress can fail; later reports for it are ignored.
        if (state != State::Opening)
            return;
        connectTimer.stop();
        dropSocket();
        state = State::Idle;
        // fire may destroy the Socket and this Connection with it; alive then turns null, and no
        // member is touched.
        QPointer<Socket> alive(q);
        fire("connect_error", error);
        if (alive)
            retryLater();
    }

    // The namespace connection ended (socket already dropped).
    void closed(const std::string &reason)
    {
        // State and socketId are cleared before the listeners run, so connected() and id() already
        // report the loss inside them.
        state = State::Idle;
        socketId.reset();
        dropSentAcks(reason);
        QPointer<Socket> alive(q);
        fire("disconnect", reason);
        if (alive)
            retryLater();
    }

    void retryLater()
    {
        // A listener may have called connect() or disconnect() meanwhile.
        if (state != State::Idle || !wanted || !options.reconnection)
            return;
        state = State::Waiting;
        // Each retry counts in the backoff, and only a successful CONNECT resets it, so repeated
        // failures keep lengthening the delay up to its max.
        reconnectTimer.start(backoff.next());
    }

    void dropSentAcks(const std::string &reason)
    {
        std::size_t dropped = 0;
        for (auto it = acks.begin(); it != acks.end();) {
            if (it->second.sent) {
                it = acks.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        if (dropped)
            log(std::to_string(dropped) + " pending acknowledgement(s) dropped: " + reason,
                logName);
    }

    bool pingDeadlinePassed() const
    {
        return pingTimer.isActive() && clock::monotonicNow() >= pingDeadline;
    }

    void armPingTimer()
    {
        // The server must ping within interval plus timeout: with 25000 and 20000, the link is
        // dropped 45000 ms after the last ping. Both values are clamped to 600000, so the sum
        // fits.
        const auto wait = std::chrono::milliseconds(std::int64_t(pingInterval) + pingTimeout);
        // The deadline is kept so emitEvent can notice an expiry that the timer has not reported
        // yet.
        pingDeadline = clock::monotonicNow() + wait;
        pingTimer.start(wait);
    }

    void pingExpired()
    {
        if (state == State::Connected) {
            dropSocket();
            closed("ping timeout");
        } else if (state == State::Opening) {
            failAttempt({{"message", "ping timeout"}});
        }
    }

    void onText(const std::string &text)
    {
        auto engine = decodeEnginePacket(text);
        if (auto *error = std::get_if<DecodeError>(&engine)) {
            dropped(text, error->message);
            return;
        }
        const auto &packet = std::get<EnginePacket>(engine);
        switch (packet.type) {
        case EngineType::Open:
            onOpen(packet.data);
            break;
        case EngineType::Ping:
            // Each ping re-arms the timer and is answered with a pong carrying the same data.
            if (state == State::Opening || state == State::Connected) {
                armPingTimer();
                sendNow(encodeEnginePacket({EngineType::Pong, packet.data}));
            }
            break;
        case EngineType::Close:
            transportLost("transport close", "closed by server");
            break;
        case EngineType::Message:
            onMessage(text, packet.data);
            break;
        case EngineType::Pong:
        case EngineType::Upgrade:
        case EngineType::Noop:
            break;
        }
    }

    void onOpen(const std::string &data)
    {
        // Once this link has had an open packet or a ping, the timer runs, so a later open is
        // dropped; open() stops it for each new link.
        if (state != State::Opening || pingTimer.isActive()) {
            dropped(data, "unexpected open packet");
            return;
        }
        auto open = decodeOpen(data);
        if (auto *error = std::get_if<DecodeError>(&open)) {
            // A bad handshake fails the attempt rather than only dropping the frame.
            failAttempt({{"message", error->message}});
            return;
        }
        const auto &info = std::get<OpenInfo>(open);
        pingInterval = info.pingInterval;
        pingTimeout = info.pingTimeout;
        armPingTimer();
        // Joins the namespace; the reply comes to onConnect.
        Packet connect{PacketType::Connect, nsp, std::nullopt, nullptr};
        sendNow(encodeEngineMessage(encodePacket(connect)));
    }

    void onMessage(const std::string &frame, const std::string &data)
    {
        auto decoded = decodePacket(data);
        if (auto *error = std::get_if<DecodeError>(&decoded)) {
            dropped(frame, error->message);
            return;
        }
        auto &packet = std::get<Packet>(decoded);
        // Packets for other namespaces are ignored; / is the default on both sides when the text
        // names none.
        if (packet.nsp != nsp) {
            dropped(frame, "packet for another namespace");
            return;
        }
        QPointer<Socket> alive(q);
        switch (packet.type) {
        case PacketType::Connect:
            onConnect(frame, packet.data);
            break;
        case PacketType::ConnectError:
            // A text reason is wrapped as {"message": text}, so connect_error listeners always get
            // an object.
            failAttempt(packet.data.is_object() ? packet.data : Json{{"message", packet.data}});
            break;
        case PacketType::Disconnect:
            if (state == State::Connected) {
                dropSocket();
                closed("io server disconnect");
            }
            break;
        case PacketType::Event:
            if (state != State::Connected) {
                dropped(frame, "event before the namespace was joined");
                break;
            }
            // The decoder guarantees a leading text name; only the first argument is passed on,
            // and null when there is none.
            fire(packet.data[0].get<std::string>(),
                 packet.data.size() > 1 ? packet.data[1] : Json());
            break;
        case PacketType::Ack: {
            // The decoder refuses an ACK without an id, so the id is present here.
            const auto it = acks.find(*packet.id);
            // Unknown ids and acks whose emit is still buffered are dropped.
            if (it == acks.end() || !it->second.sent) {
                dropped(frame, "acknowledgement nobody waits for");
                break;
            }
            // Moved out and erased before the call, so the callback may emit, disconnect or change
            // acks while no iterator into it is in use.
            auto ack = std::move(it->second.ack);
            acks.erase(it);
            try {
                ack(packet.data.empty() ? Json() : packet.data[0]);
            } catch (const std::exception &e) {
                log(std::string("acknowledgement callback failed: ") + e.what(), logName, 100);
            } catch (...) {
                log("acknowledgement callback failed", logName, 100);
            }
            break;
        }
        case PacketType::BinaryEvent:
        case PacketType::BinaryAck:
            break; // refused by the decoder
        }
    }

    void onConnect(const std::string &frame, const Json &data)
    {
        // Accepted only while Opening with the ping timer armed, which onOpen does for this link.
        if (state != State::Opening || !pingTimer.isActive()) {
            dropped(frame, "unexpected CONNECT");
            return;
        }
        const auto sid = data.is_object() ? data.find("sid") : data.end();
        if (!data.is_object() || sid == data.end() || !sid->is_string()) {
            failAttempt({{"message", "CONNECT reply without a socket id"}});
            return;
        }
        connectTimer.stop();
        // A joined namespace restarts the backoff from attempt 0.
        backoff.reset();
        state = State::Connected;
        socketId = sid->get<std::string>();
        flushBuffer();
        // flushBuffer stops as soon as the state leaves Connected, and connect fires only if it
        // has not.
        if (state == State::Connected)
            fire("connect", *socketId);
    }

    void flushBuffer()
    {
        while (!buffer.empty() && state == State::Connected) {
            Buffered next = std::move(buffer.front());
            buffer.pop_front();
            markSent(next.ackId);
            sendNow(next.text);
        }
    }

    void dropped(std::string_view frame, const std::string &reason)
    {
        log("dropped frame from server (" + reason + "): " + preview(frame), logName);
    }

    WebSocketLink *ws = nullptr;
    QTimer connectTimer;
    QTimer pingTimer;
    QTimer reconnectTimer;
    clock::MonotonicTime pingDeadline;
    int pingInterval = 0;
    int pingTimeout = 0;
    std::uint64_t nextAckId = 0;
    std::map<std::uint64_t, PendingAck> acks;
    std::deque<Buffered> buffer;
};

Socket::Socket(const QUrl &url, ClientOptions options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Connection>(this, url, std::move(options)))
{
    if (d->options.autoConnect) {
        // Starts from the event loop, so the caller can install its listeners first; a
        // disconnect() before then cancels it.
        d->wanted = true;
        // The Socket is the timer's context, so the call never runs after the Socket is destroyed.
        QTimer::singleShot(0, this, [this] {
            if (d->wanted && d->state == Connection::State::Idle)
                d->start();
        });
    }
}

Socket::~Socket() = default;

bool Socket::connected() const
{
    return d->state == Connection::State::Connected;
}

std::optional<std::string> Socket::id() const
{
    return d->socketId;
}

const std::string &Socket::nsp() const
{
    return d->nsp;
}

void Socket::connect()
{
    d->start();
}

void Socket::disconnect()
{
    d->stop();
}

void Socket::on(const std::string &event, Listener listener)
{
    // Empty listeners are ignored.
    if (listener)
        d->listeners[event].push_back(std::move(listener));
}

bool Socket::hasListeners(const std::string &event) const
{
    const auto it = d->listeners.find(event);
    return it != d->listeners.end() && !it->second.empty();
}

void Socket::off(const std::string &event)
{
    // Removes every listener of the event.
    d->listeners.erase(event);
}

bool Socket::emit(const std::string &event, const nlohmann::ordered_json &data, Ack ack,
                  std::size_t maxDataBytes)
{
    return d->emitEvent(event, data, std::move(ack), maxDataBytes);
}

} // namespace cuewise::sio
