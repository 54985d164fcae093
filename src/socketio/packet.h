#pragma once

// Text codec of Engine.IO 4 and Socket.IO 5 packets. Pure functions: text in, packet or error
// out, so the decoder can be tested and fuzzed without an event loop or a connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace cuewise::sio {

using Json = nlohmann::ordered_json;

// Why a frame was refused; the text goes to the diagnostic log.
struct DecodeError
{
    std::string message;
    bool operator==(const DecodeError &) const = default;
};

template<class T>
using Decoded = std::variant<T, DecodeError>;

enum class EngineType {
    Open = 0,
    Close = 1,
    Ping = 2,
    Pong = 3,
    Message = 4,
    Upgrade = 5,
    Noop = 6
};

struct EnginePacket
{
    EngineType type = EngineType::Noop;
    std::string data;
    bool operator==(const EnginePacket &) const = default;
};

// One WebSocket text frame is one Engine.IO packet: a type digit and its data. Binary frames
// ("b" + base64, or WebSocket binary messages) are refused.
Decoded<EnginePacket> decodeEnginePacket(std::string_view text);
std::string encodeEnginePacket(const EnginePacket &packet);

// Range the server's pingInterval and pingTimeout are clamped to (ms).
inline constexpr int minPingMs = 100;
inline constexpr int maxPingMs = 10 * 60 * 1000;

// The handshake the server sends in its open packet; ping settings clamped to the range above.
struct OpenInfo
{
    std::string sid;
    int pingInterval = 0; // ms
    int pingTimeout = 0;  // ms
    std::int64_t maxPayload = 0;
};
Decoded<OpenInfo> decodeOpen(std::string_view data);

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6
};

struct Packet
{
    PacketType type = PacketType::Event;
    std::string nsp = "/";
    std::optional<std::uint64_t> id;
    Json data; // null when the packet has none
    bool operator==(const Packet &) const = default;
};

// Decodes the data of an Engine.IO message packet. Binary packets, payloads of the wrong shape for
// their type and event names the client reserves for its own state events are refused.
Decoded<Packet> decodePacket(std::string_view text);
std::string encodePacket(const Packet &packet);
// An event packet with one argument, as encodePacket writes it, without copying the argument;
// `dataBytes` gets the length of the argument's text.
std::string encodeEvent(const std::string &nsp, std::optional<std::uint64_t> id,
                        const std::string &event, const nlohmann::ordered_json &data,
                        std::size_t *dataBytes = nullptr);

// A whole frame as it comes off the WebSocket: the Engine.IO packet and, for a message packet, the
// Socket.IO packet inside it.
struct Frame
{
    EnginePacket engine;
    std::optional<Packet> packet;
};
Decoded<Frame> decodeFrame(std::string_view text);

// Deepest JSON nesting accepted from the server.
inline constexpr int maxJsonDepth = 64;

} // namespace cuewise::sio
