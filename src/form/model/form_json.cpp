#include "form/model/form_json.h"

#include <limits>

namespace cuewise::formjson {

namespace {

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw FormTypeError(std::string("\"") + key + "\" must be " + expected);
}

bool isWhole(const Json &v)
{
    if (v.is_number_integer() && !v.is_number_unsigned())
        return true;
    return v.is_number_unsigned() &&
           v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
}

} // namespace

bool absent(const Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

std::optional<std::string> optString(const Json &object, const char *key)
{
    if (absent(object, key))
        return std::nullopt;
    const Json &v = object[key];
    if (!v.is_string())
        wrongType(key, "a string");
    return v.get<std::string>();
}

std::optional<bool> optBool(const Json &object, const char *key)
{
    if (absent(object, key))
        return std::nullopt;
    const Json &v = object[key];
    if (!v.is_boolean())
        wrongType(key, "a boolean");
    return v.get<bool>();
}

std::optional<std::int64_t> optWhole(const Json &object, const char *key)
{
    if (absent(object, key))
        return std::nullopt;
    const Json &v = object[key];
    if (!isWhole(v))
        wrongType(key, "a whole number");
    return v.get<std::int64_t>();
}

const Json *optArray(const Json &object, const char *key)
{
    if (absent(object, key))
        return nullptr;
    const Json &v = object[key];
    if (!v.is_array())
        wrongType(key, "an array");
    return &v;
}

const Json *optObject(const Json &object, const char *key)
{
    if (absent(object, key))
        return nullptr;
    const Json &v = object[key];
    if (!v.is_object())
        wrongType(key, "an object");
    return &v;
}

std::vector<std::int64_t> wholeList(const Json &object, const char *key)
{
    std::vector<std::int64_t> out;
    const Json *list = optArray(object, key);
    if (!list)
        return out;
    for (const Json &v : *list) {
        if (!isWhole(v))
            wrongType(key, "an array of whole numbers");
        out.push_back(v.get<std::int64_t>());
    }
    return out;
}

void requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw FormTypeError(std::string(what) + " must be an object");
}

} // namespace cuewise::formjson

namespace cuewise {

std::string jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::array: {
        std::vector<std::string> parts;
        for (const Json &e : value)
            parts.push_back(jsonTextForm(e));
        return listText(parts);
    }
    case Json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (const auto &[k, v] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += k + ": " + jsonTextForm(v);
        }
        return out + "}";
    }
    default:
        return value.dump();
    }
}

std::string listText(const std::vector<std::string> &texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ", ";
        out += texts[i];
    }
    return out + "]";
}

} // namespace cuewise
