/*
 * Turns the chosen start and end times into a list, then places each one on today's local date.
 * Hours past 23 or below 0 move onto later or earlier days.
 */
#include "form/model/ve_form_time_range_result.h"

#include "base/clock.h"

namespace cuewise {

std::vector<TimeOfDay> VeFormTimeRangeResult::listResult() const
{
    std::vector<TimeOfDay> out;
    if (start)
        out.push_back(*start);
    if (end)
        out.push_back(*end);
    return out;
}

std::optional<std::vector<QDateTime>> VeFormTimeRangeResult::getDateTimeResult() const
{
    const auto times = listResult();
    if (times.empty())
        return std::nullopt;
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock::wallMs()).date();
    std::vector<QDateTime> out;
    for (const TimeOfDay &t : times) {
        // An hour past 23 (or below 0) rolls over into the neighbouring days.
        long long total = t.hour * 60LL + t.minute;
        long long days = total / 1440;
        long long rest = total % 1440;
        // Division truncates toward zero, so a total of -30 first gives days 0 and rest -30. This
        // step turns that into days -1 and rest 1410, which is 23:30 on the day before.
        if (rest < 0) {
            rest += 1440;
            --days;
        }
        out.emplace_back(today.addDays(days), QTime(int(rest / 60), int(rest % 60)));
    }
    return out;
}

} // namespace cuewise
