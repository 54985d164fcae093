#include "form/time_range/time_of_day.h"

namespace cuewise {

namespace {

// Hour rounded toward zero, minute taken non-negative: a total of -15 gives (0, 45).
TimeOfDay fromTotal(long long total)
{
    long long minute = total % 60;
    if (minute < 0)
        minute += 60;
    return {int(total / 60), int(minute)};
}

} // namespace

TimeOfDay TimeOfDayExtension::add(TimeOfDay t, int minutes)
{
    return fromTotal(t.hour * 60LL + t.minute + minutes);
}

TimeOfDay TimeOfDayExtension::subtract(TimeOfDay t, int minutes)
{
    return fromTotal(t.hour * 60LL + t.minute - minutes);
}

int TimeOfDayExtension::compare(TimeOfDay a, TimeOfDay b)
{
    return (a.hour * 60 + a.minute) - (b.hour * 60 + b.minute);
}

} // namespace cuewise
