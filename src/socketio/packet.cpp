/*
 * Encodes and decodes the text forms of Engine.IO and Socket.IO packets. decodeFrame reads the
 * Engine.IO type digit, and for a message it decodes the Socket.IO packet inside: a type digit, an
 * optional namespace ended by a comma, an optional acknowledgement id and an optional JSON payload
 * whose shape payloadError checks per type. Every failing step returns a DecodeError instead of
 * throwing, and server JSON is depth-checked before it is parsed. Encoding writes the same head
 * with packetHead and appends the dumped payload.
 */
#include "socketio/packet.h"

#include "base/json_depth.h"

#include <algorithm>
#include <array>
#include <limits>

namespace cuewise::sio {

namespace {

// Largest acknowledgement id the server (JavaScript numbers) can count to exactly.
constexpr std::uint64_t maxAckId = (std::uint64_t(1) << 53) - 1;

// Names a client must never deliver as server events: they would fake its own state changes.
constexpr std::array<std::string_view, 7> reservedEvents{
    "connect", "connect_error", "disconnect",    "disconnecting",
    "error",   "newListener",   "removeListener"};

std::string dumpJson(const Json &value)
{
    // Texts given to emit() may hold invalid UTF-8; replace rather than throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parseJson(std::string_view text)
{
    // Later consumers (dump, listeners) recurse.
    if (jsonNestsDeeper(text, maxJsonDepth))
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value rather than a throw.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// Reads a millisecond setting: 25000 stays 25000, 50 becomes 100, and 0, negatives, fractions and
// values above int are refused.
std::optional<int> positiveMs(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<std::int64_t>();
    if (value <= 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    // The two become one timer interval: kept where their sum fits and a dead connection is
    // still noticed within minutes.
    return int(std::clamp<std::int64_t>(value, minPingMs, maxPingMs));
}

// Null data, meaning no payload text, passes only for CONNECT and DISCONNECT; ACK also needs an
// id.
std::optional<std::string> payloadError(const Packet &p)
{
    switch (p.type) {
    case PacketType::Connect:
        if (!p.data.is_null() && !p.data.is_object())
            return "CONNECT payload must be an object";
        return std::nullopt;
    case PacketType::Disconnect:
        if (!p.data.is_null())
            return "DISCONNECT carries no payload";
        return std::nullopt;
    case PacketType::ConnectError:
        if (!p.data.is_object() && !p.data.is_string())
            return "CONNECT_ERROR payload must be an object or a text";
        return std::nullopt;
    case PacketType::Event: {
        if (!p.data.is_array() || p.data.empty() || !p.data.front().is_string())
            return "EVENT payload must be a list starting with the event name";
        const auto &name = p.data.front().get_ref<const std::string &>();
        for (auto reserved : reservedEvents)
            if (name == reserved)
                return "EVENT uses the reserved name \"" + name + "\"";
        return std::nullopt;
    }
    case PacketType::Ack:
        if (!p.data.is_array())
            return "ACK payload must be a list";
        if (!p.id)
            return "ACK without an id";
        return std::nullopt;
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        break;
    }
    return "binary packets are not supported";
}

} // namespace

// Example: 4hello gives a message packet with data hello, and 4 alone gives empty data.
Decoded<EnginePacket> decodeEnginePacket(std::string_view text)
{
    if (text.empty())
        return DecodeError{"empty Engine.IO packet"};
    const char c = text.front();
    if (c == 'b')
        return DecodeError{"binary packets are not supported"};
    if (c < '0' || c > '6')
        return DecodeError{"unknown Engine.IO packet type"};
    return EnginePacket{EngineType(c - '0'), std::string(text.substr(1))};
}

std::string encodeEnginePacket(const EnginePacket &packet)
{
    // Writes the type's digit followed by the data, which is the inverse of decodeEnginePacket for
    // types 0 to 6.
    return char('0' + int(packet.type)) + packet.data;
}

Decoded<OpenInfo> decodeOpen(std::string_view data)
{
    const auto json = parseJson(data);
    if (!json || !json->is_object())
        return DecodeError{"open packet is not a JSON object"};
    OpenInfo info;
    const auto sid = json->find("sid");
    // An empty or non-text sid refuses the handshake, as do missing or invalid ping settings
    // below.
    if (sid == json->end() || !sid->is_string() || sid->get_ref<const std::string &>().empty())
        return DecodeError{"open packet without a session id"};
    info.sid = sid->get<std::string>();
    const auto interval = positiveMs(*json, "pingInterval");
    const auto timeout = positiveMs(*json, "pingTimeout");
    if (!interval || !timeout)
        return DecodeError{"open packet without valid ping settings"};
    info.pingInterval = *interval;
    info.pingTimeout = *timeout;
    const auto maxPayload = json->find("maxPayload");
    // maxPayload is optional: if it is absent or not an integer, it stays 0.
    if (maxPayload != json->end() && maxPayload->is_number_integer())
        info.maxPayload = maxPayload->get<std::int64_t>();
    return info;
}

// Example: 2/chat,12["msg",1] gives an event in /chat with id 12 and data ["msg",1]; without a
// leading slash the namespace stays /.
Decoded<Packet> decodePacket(std::string_view text)
{
    if (text.empty())
        return DecodeError{"empty Socket.IO packet"};
    const char c = text.front();
    if (c < '0' || c > '6')
        return DecodeError{"unknown Socket.IO packet type"};
    Packet p;
    p.type = PacketType(c - '0');
    if (p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck)
        return DecodeError{"binary packets are not supported"};

    std::size_t i = 1;
    // A namespace is read only when the text after the type digit starts with a slash.
    if (i < text.size() && text[i] == '/') {
        const auto comma = text.find(',', i);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        p.nsp = std::string(text.substr(i, end - i));
        // With no comma, the namespace runs to the end and nothing follows it.
        i = comma == std::string_view::npos ? end : end + 1;
    }
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        std::uint64_t id = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            id = id * 10 + std::uint64_t(text[i] - '0');
            // Checked after each digit: the id never exceeds 2^53 - 1 before the next multiply, so
            // id * 10 + 9 cannot overflow 64 bits.
            if (id > maxAckId)
                return DecodeError{"acknowledgement id out of range"};
            ++i;
        }
        p.id = id;
    }
    // With nothing after the head, data stays null.
    if (i < text.size()) {
        auto data = parseJson(text.substr(i));
        if (!data)
            return DecodeError{"payload is not valid JSON"};
        p.data = std::move(*data);
    }
    if (auto error = payloadError(p))
        return DecodeError{*error};
    return p;
}

namespace {

// A packet's type, namespace (the main one left out) and acknowledgement id, before its data.
std::string packetHead(PacketType type, const std::string &nsp, std::optional<std::uint64_t> id)
{
    // Example: an event in /chat with id 5 gives 2/chat,5, and one in / without an id gives just
    // 2; the decoder restores / as the default.
    std::string out(1, char('0' + int(type)));
    if (!nsp.empty() && nsp != "/")
        out += nsp + ",";
    if (id)
        out += std::to_string(*id);
    return out;
}

} // namespace

std::string encodePacket(const Packet &packet)
{
    std::string out = packetHead(packet.type, packet.nsp, packet.id);
    if (!packet.data.is_null())
        out += dumpJson(packet.data);
    return out;
}

std::string encodeEvent(const std::string &nsp, std::optional<std::uint64_t> id,
                        const std::string &event, const Json &data, std::size_t *dataBytes)
{
    std::string out = packetHead(PacketType::Event, nsp, id);
    out += '[';
    out += dumpJson(Json(event));
    out += ',';
    // Measured from here to before the closing bracket, so the count covers only the argument's
    // text: {"a":1} gives 7.
    const std::size_t before = out.size();
    out += dumpJson(data);
    if (dataBytes)
        *dataBytes = out.size() - before;
    out += ']';
    return out;
}

Decoded<Frame> decodeFrame(std::string_view text)
{
    auto engine = decodeEnginePacket(text);
    if (auto *error = std::get_if<DecodeError>(&engine))
        return *error;
    Frame frame{std::get<EnginePacket>(std::move(engine)), std::nullopt};
    if (frame.engine.type == EngineType::Message) {
        auto packet = decodePacket(frame.engine.data);
        if (auto *error = std::get_if<DecodeError>(&packet))
            return *error;
        frame.packet = std::get<Packet>(std::move(packet));
    } else if (frame.engine.type == EngineType::Open) {
        // The handshake is decoded only to refuse a bad open packet; the frame keeps the raw data
        // and no OpenInfo.
        auto open = decodeOpen(frame.engine.data);
        if (auto *error = std::get_if<DecodeError>(&open))
            return *error;
    }
    return frame;
}

} // namespace cuewise::sio
