#pragma once

// Turning database lines into values and back. Nothing here recurses over a value's nesting:
// a hostile file holding a value nested tens of thousands deep must not overflow the stack.

#include "docstore/filter.h"

#include <string_view>

namespace cuewise::docstore {

// Deepest nesting of arrays and objects a line may hold, the line object itself counted. A deeper
// line counts as damaged. Records of this program nest a few levels.
constexpr int maxLineDepth = 256;

// Parses one line as JSON, strings and member names moved rather than copied. False when it is
// not JSON or nests deeper than maxLineDepth; `out` is then unspecified.
bool parseLine(std::string_view line, Json &out);

// How deep arrays and objects nest in the value once it is encoded (a wrapped object counts two).
// Stops counting past `limit`.
int encodedDepth(const Json &value, int limit);

// The value as written to a file: an object with exactly one member whose name begins with "@"
// is wrapped as {"@": object}, at every depth. Throws DocStoreError when the encoded line would
// nest deeper than a line may.
Json encodeValue(const Json &value);

// The value as read back: every {"@": object} wrapper replaced by the object inside.
void decodeInPlace(Json &value);
Json decodeValue(Json value);

} // namespace cuewise::docstore
