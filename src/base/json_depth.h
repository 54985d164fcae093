#pragma once

#include <string_view>

namespace cuewise {

// True when the JSON text nests arrays and objects deeper than `limit`. The parser itself is
// iterative, but copying, comparing and writing a value recurse once per level, so deep input
// from a file or a peer is refused before it is parsed. Scans the text once, without allocating.
inline bool jsonNestsDeeper(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace cuewise
