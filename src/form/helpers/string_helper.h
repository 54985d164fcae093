#pragma once

#include <string>

namespace cuewise {

// Turns a camel-case label into words for node titles: deviceName -> "Device Name".
struct StringHelper
{
    static std::string humpToNormalWord(const std::string &s);
    // The first character upper-cased; "" stays "".
    static std::string headCapitalize(const std::string &s);
    // A space before every character that has no lower-case form of its own (capitals, digits,
    // symbols); white space becomes a single space.
    static std::string splitWord(const std::string &s);
};

} // namespace cuewise
