#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuewise {

namespace jsonread_detail {

template<class Error>
[[noreturn]] void raise(const std::string &text)
{
    throw Error(text);
}

// nlohmann's own type error has no public constructor from a text.
template<>
[[noreturn]] inline void raise<nlohmann::ordered_json::type_error>(const std::string &text)
{
    throw nlohmann::ordered_json::type_error::create(302, text, nullptr);
}

} // namespace jsonread_detail

// Strict member reads of JSON from files and peers (messages, form descriptions, presets, the
// configuration). An absent member and a JSON null read alike (nothing); a member of any other
// type than the one asked for throws `Error`, built from a text naming the member. Nothing is
// converted: a fraction, a boolean or an out-of-range number where a whole number belongs is
// refused, not reinterpreted. Each reader of its own kind of document names its error type:
//     using formjson = JsonReader<FormTypeError>;
template<class Error>
struct JsonReader
{
    using Json = nlohmann::ordered_json;

    [[noreturn]] static void wrongType(std::string_view key, std::string_view expected,
                                       const Json &value)
    {
        jsonread_detail::raise<Error>("\"" + std::string(key) + "\" must be " +
                                      std::string(expected) + ", not " + value.type_name());
    }

    // Throws unless the value is a JSON object; `what` names the value in the error text.
    static void requireObject(const Json &value, std::string_view what)
    {
        if (!value.is_object())
            jsonread_detail::raise<Error>(std::string(what) + " must be an object, not " +
                                          value.type_name());
    }

    // The member, or nullptr when absent or null.
    static const Json *member(const Json &object, std::string_view key)
    {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    static bool absent(const Json &object, std::string_view key) { return !member(object, key); }

    static std::optional<std::string> optString(const Json &object, std::string_view key)
    {
        const Json *v = member(object, key);
        if (!v)
            return std::nullopt;
        if (!v->is_string())
            wrongType(key, "a string", *v);
        return v->get<std::string>();
    }

    static std::optional<bool> optBool(const Json &object, std::string_view key)
    {
        const Json *v = member(object, key);
        if (!v)
            return std::nullopt;
        if (!v->is_boolean())
            wrongType(key, "a boolean", *v);
        return v->get<bool>();
    }

    static std::optional<int> optInt(const Json &object, std::string_view key)
    {
        const Json *v = member(object, key);
        if (!v)
            return std::nullopt;
        return whole<int>(key, *v);
    }

    static std::optional<std::int64_t> optInt64(const Json &object, std::string_view key)
    {
        const Json *v = member(object, key);
        if (!v)
            return std::nullopt;
        return whole<std::int64_t>(key, *v);
    }

    // A JSON object member, kept where it is.
    static const Json *optObject(const Json &object, std::string_view key)
    {
        const Json *v = member(object, key);
        if (v && !v->is_object())
            wrongType(key, "an object", *v);
        return v;
    }

    // A list of any elements, kept where it is.
    static const Json *optArray(const Json &object, std::string_view key)
    {
        const Json *v = member(object, key);
        if (v && !v->is_array())
            wrongType(key, "an array", *v);
        return v;
    }

    static std::optional<std::vector<std::string>> optStringList(const Json &object,
                                                                 std::string_view key)
    {
        return list<std::string>(object, key, "an array of strings", [key](const Json &e) {
            if (!e.is_string())
                wrongType(key, "an array of strings", e);
            return e.get<std::string>();
        });
    }

    static std::optional<std::vector<int>> optIntList(const Json &object, std::string_view key)
    {
        return list<int>(object, key, "an array of integers",
                         [key](const Json &e) { return whole<int>(key, e); });
    }

    static std::optional<std::vector<std::int64_t>> optInt64List(const Json &object,
                                                                 std::string_view key)
    {
        return list<std::int64_t>(object, key, "an array of integers",
                                  [key](const Json &e) { return whole<std::int64_t>(key, e); });
    }

    // A list whose elements must all be JSON objects.
    static std::optional<std::vector<Json>> optObjectList(const Json &object, std::string_view key)
    {
        return list<Json>(object, key, "an array of objects", [key](const Json &e) {
            if (!e.is_object())
                wrongType(key, "an array of objects", e);
            return e;
        });
    }

private:
    // A whole number that fits T; out-of-range values are refused rather than wrapped.
    template<class T>
    static T whole(std::string_view key, const Json &value)
    {
        if (!value.is_number_integer())
            wrongType(key, "an integer", value);
        const bool fits =
            value.is_number_unsigned()
                ? value.template get<std::uint64_t>() <=
                      std::uint64_t(std::numeric_limits<T>::max())
                : value.template get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                      value.template get<std::int64_t>() <= std::numeric_limits<T>::max();
        if (!fits)
            jsonread_detail::raise<Error>("\"" + std::string(key) + "\" is out of range");
        return value.template get<T>();
    }

    template<class T, class Element>
    static std::optional<std::vector<T>> list(const Json &object, std::string_view key,
                                              std::string_view expected, Element element)
    {
        const Json *v = member(object, key);
        if (!v)
            return std::nullopt;
        if (!v->is_array())
            wrongType(key, expected, *v);
        std::vector<T> out;
        out.reserve(v->size());
        for (const Json &e : *v)
            out.push_back(element(e));
        return out;
    }
};

// A JSON value for an optional one: null when absent.
template<class T>
nlohmann::ordered_json jsonOrNull(const std::optional<T> &value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// The text of an optional text for logs and descriptions: "null" when absent.
inline std::string textOrNull(const std::optional<std::string> &value)
{
    return value ? *value : "null";
}

} // namespace cuewise
