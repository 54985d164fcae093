/*
 * Holds a replaceable clock in a function-local static: formNow calls it when set, and the
 * system's local time otherwise.
 */
#include "form/model/form_clock.h"

namespace cuewise {

namespace {
std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime formNow()
{
    return clockFunction() ? clockFunction()() : QDateTime::currentDateTime();
}

void setFormClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

} // namespace cuewise
