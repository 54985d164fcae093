/*
 * Sends diagnostic text to stderr and console lines to stdout, unless a LogCapture is alive, in
 * which case both go into that capture's vectors instead; one file-local pointer marks the active
 * capture.
 */
#include "base/log.h"

#include <cstdio>

namespace cuewise {

namespace {
LogCapture *capture = nullptr;
}

void log(std::string_view text, std::string_view name, std::optional<int> level)
{
    if (capture) {
        capture->entries.push_back({std::string(text), std::string(name), level});
        return;
    }
    // For example, log("x", "net", 3) prints "[net](3) x", and log("x") prints "[log] x".
    std::string prefix = name.empty() ? std::string("[log]") : "[" + std::string(name) + "]";
    if (level)
        prefix += "(" + std::to_string(*level) + ")";
    // The %.*s form prints exactly text.size() bytes, because a string_view need not end in a null
    // byte.
    std::fprintf(stderr, "%s %.*s\n", prefix.c_str(), int(text.size()), text.data());
}

void consoleLine(std::string_view text)
{
    if (capture) {
        capture->lines.emplace_back(text);
        return;
    }
    std::fprintf(stdout, "%.*s\n", int(text.size()), text.data());
    std::fflush(stdout);
}

LogCapture::LogCapture()
{
    // A new capture replaces whichever capture was active.
    capture = this;
}

LogCapture::~LogCapture()
{
    // The pointer is cleared only if this capture is still the active one, so destroying an older
    // capture leaves a newer one in place.
    if (capture == this)
        capture = nullptr;
}

bool LogCapture::contains(std::string_view text) const
{
    for (const auto &e : entries)
        if (e.text.find(text) != std::string::npos)
            return true;
    for (const auto &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

void LogCapture::clear()
{
    entries.clear();
    lines.clear();
}

} // namespace cuewise
