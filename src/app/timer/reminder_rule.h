#pragma once

namespace cuewise {

// Proposes the reminder threshold for a duration, from a fixed table of common talk lengths.
class ReminderRule
{
public:
    explicit ReminderRule(int duration)
        : duration(duration)
    {}

    int duration;

    // Seconds before the end at which the screen turns yellow; -1 for no reminder.
    int getReminderTime() const;
};

} // namespace cuewise
