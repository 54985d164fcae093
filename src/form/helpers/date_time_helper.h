#pragma once

#include <QDateTime>

#include <string>

namespace cuewise {

// Texts of the form's date field.
struct DateTimeHelper
{
    static std::string toYYYYMMDD(const QDateTime &d);           // 2024-03-05
    static std::string toHHMM(const QDateTime &d);               // 09:07
    static std::string toLongDateTimeString(const QDateTime &d); // 2024-03-05 09:07
};

} // namespace cuewise
