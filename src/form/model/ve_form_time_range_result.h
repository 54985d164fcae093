#pragma once

#include "form/time_range/time_of_day.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace cuewise {

// The start and end times chosen in a time-range item.
class VeFormTimeRangeResult
{
public:
    std::optional<TimeOfDay> start;
    std::optional<TimeOfDay> end;

    std::vector<TimeOfDay> listResult() const;
    // Each chosen time on today's local date (seconds 0); nothing when none is chosen.
    std::optional<std::vector<QDateTime>> getDateTimeResult() const;
};

} // namespace cuewise
