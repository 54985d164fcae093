#pragma once

#include <QDateTime>

#include <functional>

namespace cuewise {

// "Now" for the form engine (the time-range item's "today"). Tests replace it.
QDateTime formNow();
void setFormClock(std::function<QDateTime()> clock); // an empty function restores the real clock

} // namespace cuewise
