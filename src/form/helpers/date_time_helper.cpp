/*
 * Formats the date and time of a QDateTime as zero-padded numbers, and joins the date and the
 * hours and minutes for the long form.
 */
#include "form/helpers/date_time_helper.h"

#include <cstdio>
#include <cstdlib>

namespace cuewise {

namespace {
std::string padded(int value, int width)
{
    char buf[32];
    // The sign goes before the padding: padded(-5, 4) gives "-0005", and padded(7, 2) gives "07".
    if (value < 0)
        std::snprintf(buf, sizeof buf, "-%0*d", width, std::abs(value));
    else
        std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}
} // namespace

std::string DateTimeHelper::toYYYYMMDD(const QDateTime &d)
{
    const QDate date = d.date();
    return padded(date.year(), 4) + "-" + padded(date.month(), 2) + "-" + padded(date.day(), 2);
}

std::string DateTimeHelper::toHHMM(const QDateTime &d)
{
    const QTime time = d.time();
    return padded(time.hour(), 2) + ":" + padded(time.minute(), 2);
}

std::string DateTimeHelper::toLongDateTimeString(const QDateTime &d)
{
    return toYYYYMMDD(d) + " " + toHHMM(d);
}

} // namespace cuewise
