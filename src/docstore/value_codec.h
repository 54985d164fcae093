#pragma once

// Turning database lines into values and back. Nothing here recurses over a value's nesting:
// a hostile file holding a value nested tens of thousands deep must not overflow the stack.

#include "docstore/filter.h"

#include <string_view>
#include <vector>

namespace cuewise::docstore {

// Deepest nesting of arrays and objects a line may hold, the line object itself counted. A deeper
// line counts as damaged. Records of this program nest a few levels.
constexpr int maxLineDepth = 256;

// Parses lines as JSON, strings and member names moved rather than copied. Keep one parser for
// many lines: it reuses its memory, and that of `out` when out already holds an object.
class LineParser
{
public:
    // False when the line is not JSON or nests deeper than maxLineDepth; `out` is then
    // unspecified.
    bool parse(std::string_view line, Json &out);

private:
    std::vector<Json *> stack_;
};

bool parseLine(std::string_view line, Json &out);

// Whether the line's text may hold a {"@": object} wrapper. When it cannot, decoding its value
// is a no-op and may be skipped.
bool mayHoldWrapper(std::string_view line);

// How deep arrays and objects nest in the value once it is encoded (a wrapped object counts two).
// Stops counting past `limit`.
int encodedDepth(const Json &value, int limit);

// The value as written to a file: an object with exactly one member whose name begins with "@"
// is wrapped as {"@": object}, at every depth. Throws DocStoreError when the encoded line would
// nest deeper than a line may.
Json encodeValue(const Json &value);

// The value as read back: every {"@": object} wrapper replaced by the object inside.
void decodeInPlace(Json &value, std::vector<Json *> &scratch);
void decodeInPlace(Json &value);

} // namespace cuewise::docstore
