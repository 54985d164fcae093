#include "form/model/form_json.h"

namespace cuewise {

// Renders JSON as display text, recursing through lists and maps. E.g. {"a": ["x", null]} becomes
// "{a: [x, null]}".
std::string jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::string:
        // Strings are returned without quotes or escapes, so the text cannot be parsed back
        // unambiguously.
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
        // Numbers and booleans use nlohmann's dump, e.g. 1.5 and true.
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
