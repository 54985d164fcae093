#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cuewise {

using Json = nlohmann::ordered_json;

// Reading a form description fails with this when a member has the wrong JSON type (or a
// required member is missing). It is the only exception the form readers throw.
class FormTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace formjson {

// An absent member and a null one read alike.
bool absent(const Json &object, const char *key);

std::optional<std::string> optString(const Json &object, const char *key);
std::optional<bool> optBool(const Json &object, const char *key);
std::optional<std::int64_t> optWhole(const Json &object, const char *key);
// The member when it is an array; nullptr when absent; throws otherwise.
const Json *optArray(const Json &object, const char *key);
const Json *optObject(const Json &object, const char *key);
// "value" of the min-max kinds: whole numbers, empty when absent.
std::vector<std::int64_t> wholeList(const Json &object, const char *key);

void requireObject(const Json &value, const char *what);

} // namespace formjson

// The text form the rest of the engine shows for a JSON value: strings unquoted, lists as
// "[a, b]", maps as "{k: v}", null as "null".
std::string jsonTextForm(const Json &value);

// "[a, b]" for a list of texts.
std::string listText(const std::vector<std::string> &texts);

} // namespace cuewise
