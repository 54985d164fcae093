#pragma once

namespace cuewise {

// A time of day as (hour, minute). Arithmetic does not wrap the hour, so it may pass 23 or go
// below 0; times compare by their minute count hour * 60 + minute.
struct TimeOfDay
{
    int hour = 0;
    int minute = 0;

    bool operator==(const TimeOfDay &other) const = default;
};

struct TimeOfDayExtension
{
    static TimeOfDay add(TimeOfDay t, int minutes);
    static TimeOfDay subtract(TimeOfDay t, int minutes);
    static int compare(TimeOfDay a, TimeOfDay b);
};

} // namespace cuewise
