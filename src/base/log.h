#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cuewise {

// The two diagnostic sinks, neither shown to the user: a diagnostic log (text, optional channel
// name, optional level) and plain console lines.
struct LogEntry
{
    std::string text;
    std::string name;
    std::optional<int> level;
};

void log(std::string_view text, std::string_view name = {}, std::optional<int> level = {});
void consoleLine(std::string_view text);

// Captures both sinks while alive (tests assert the texts that matter). Not nestable.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogEntry> entries;
    std::vector<std::string> lines;

    // True when a log entry or console line contains the text.
    bool contains(std::string_view text) const;
    void clear();
};

} // namespace cuewise
