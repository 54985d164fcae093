/*
 * Maps a duration in seconds to a reminder threshold by a step lookup over a table of (duration,
 * reminder) pairs sorted by duration.
 */
#include "app/timer/reminder_rule.h"

#include <array>
#include <utility>

namespace cuewise {

namespace {
// Each pair is (talk length, reminder), both in seconds. The lookup stops at the first length
// greater than the duration, so the table must stay in ascending order of length.
constexpr std::array<std::pair<int, int>, 12> table{{{30, 10},
                                                     {60, 20},
                                                     {120, 30},
                                                     {180, 45},
                                                     {240, 60},
                                                     {300, 60},
                                                     {420, 90},
                                                     {600, 120},
                                                     {720, 150},
                                                     {900, 180},
                                                     {1200, 240},
                                                     {1800, 300}}};
} // namespace

// Durations of zero or less give -1, and durations from 1 to 29 give 0. Otherwise the reminder
// belongs to the greatest length not above the duration. For example, 400 falls between 300 and
// 420, so it gives 60. Anything from 1800 up, such as 3600, gives 300.
int ReminderRule::getReminderTime() const
{
    const int d = duration;
    if (d < 1)
        return -1;
    if (d < table.front().first)
        return 0;
    // The greatest table duration that is at most d; exact matches fall out of the same walk.
    int reminder = 0;
    for (const auto &[length, r] : table) {
        if (length > d)
            break;
        reminder = r;
    }
    return reminder;
}

} // namespace cuewise
