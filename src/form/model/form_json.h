#pragma once

#include "base/json_read.h"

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

// Member reads of form descriptions (and of the cloud documents read alike).
using formjson = JsonReader<FormTypeError>;

// The text form the rest of the engine shows for a JSON value: strings unquoted, lists as
// "[a, b]", maps as "{k: v}", null as "null".
std::string jsonTextForm(const Json &value);

// "[a, b]" for a list of texts.
std::string listText(const std::vector<std::string> &texts);

} // namespace cuewise
