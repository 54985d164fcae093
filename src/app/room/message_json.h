#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cuewise {

// A message member of the wrong JSON type. Decoders never convert between types: a peer that
// sends a number where text belongs gets its message refused, not reinterpreted.
class SocketMessageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Strict member reads shared by the message decoders. An absent member and a null one read
// alike (nullopt); any other type than the one asked for throws SocketMessageError.
namespace msgjson {

using Json = nlohmann::ordered_json;

// Throws unless the value is a JSON object; `what` names the message in the error text.
void requireObject(const Json &value, std::string_view what);

// The member, or nullptr when absent or null.
const Json *member(const Json &object, std::string_view key);

std::optional<std::string> optString(const Json &object, std::string_view key);
std::optional<bool> optBool(const Json &object, std::string_view key);
std::optional<int> optInt(const Json &object, std::string_view key);
std::optional<std::int64_t> optInt64(const Json &object, std::string_view key);
// A JSON object member (kept as it is).
std::optional<Json> optObject(const Json &object, std::string_view key);
std::optional<std::vector<std::string>> optStringList(const Json &object, std::string_view key);
std::optional<std::vector<int>> optIntList(const Json &object, std::string_view key);
// A list whose elements must all be JSON objects.
std::optional<std::vector<Json>> optObjectList(const Json &object, std::string_view key);
// A list of any elements.
std::optional<Json> optList(const Json &object, std::string_view key);

} // namespace msgjson
} // namespace cuewise
