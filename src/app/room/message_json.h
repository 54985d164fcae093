#pragma once

#include "base/json_read.h"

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

// Member reads of the message decoders.
using msgjson = JsonReader<SocketMessageError>;

} // namespace cuewise
