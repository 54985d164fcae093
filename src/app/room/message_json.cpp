/*
 * Typed member reads for the message decoders. Each opt function looks a key up through member,
 * where absent and null both mean nothing. It then checks the JSON type and throws
 * SocketMessageError naming the key and the type it found, never converting between types.
 * Integers are narrowed to the target width only after a range check, so an oversized value is
 * refused rather than wrapped.
 */
#include "app/room/message_json.h"

#include <limits>

namespace cuewise::msgjson {

namespace {

[[noreturn]] void wrongType(std::string_view key, std::string_view expected, const Json &value)
{
    throw SocketMessageError("\"" + std::string(key) + "\" is not " + std::string(expected) +
                             " but " + value.type_name());
}

// Floats such as 1.0 fail is_number_integer. The library keeps non-negative parsed integers as
// unsigned, so 3000000000 takes the unsigned branch and is refused, while -5 takes the signed
// branch and gives -5.
int toInt(std::string_view key, const Json &value)
{
    if (!value.is_number_integer())
        wrongType(key, "an integer", value);
    // Out-of-range values are refused rather than wrapped.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max()))
            throw SocketMessageError("\"" + std::string(key) + "\" is out of range");
        return int(value.get<std::uint64_t>());
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw SocketMessageError("\"" + std::string(key) + "\" is out of range");
    return int(v);
}

} // namespace

// Checks the whole message rather than a member, so the error names the given description instead
// of a key.
void requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throw SocketMessageError(std::string(what) + " is not a JSON object but " +
                                 value.type_name());
}

// The returned pointer points into the object and is valid only while that object lives unchanged.
// On a non-object, find gives end(), so the result is null.
const Json *member(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<std::string> optString(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a text", *v);
    return v->get<std::string>();
}

std::optional<bool> optBool(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "a boolean", *v);
    return v->get<bool>();
}

std::optional<int> optInt(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    return toInt(key, *v);
}

// A signed value always fits in int64, so only unsigned values above its maximum need refusing.
std::optional<std::int64_t> optInt64(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        wrongType(key, "an integer", *v);
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        throw SocketMessageError("\"" + std::string(key) + "\" is out of range");
    return v->get<std::int64_t>();
}

// Returns a copy of the member, detached from the message.
std::optional<Json> optObject(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        wrongType(key, "an object", *v);
    return *v;
}

std::optional<Json> optList(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "a list", *v);
    return *v;
}

// The first element that is not text refuses the whole list. The error names the list's key and
// that element's type, not its position.
std::optional<std::vector<std::string>> optStringList(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "a list", *v);
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const Json &e : *v) {
        if (!e.is_string())
            wrongType(key, "a list of texts", e);
        out.push_back(e.get<std::string>());
    }
    return out;
}

// Each element goes through toInt, so one float or out-of-range element refuses the list under the
// list's key.
std::optional<std::vector<int>> optIntList(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "a list", *v);
    std::vector<int> out;
    out.reserve(v->size());
    for (const Json &e : *v)
        out.push_back(toInt(key, e));
    return out;
}

std::optional<std::vector<Json>> optObjectList(const Json &object, std::string_view key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        wrongType(key, "a list", *v);
    std::vector<Json> out;
    out.reserve(v->size());
    for (const Json &e : *v) {
        if (!e.is_object())
            wrongType(key, "a list of objects", e);
        out.push_back(e);
    }
    return out;
}

} // namespace cuewise::msgjson
