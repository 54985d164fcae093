#pragma once

#include "app/shell/view_enums.h"

#include <cstdint>

namespace cuewise {

// State of the remaining time against the reminder threshold.
enum class Status { normal, overRun, alert };

// Colour state of the timer screen.
enum class HeaderColor { green, red, yellow };

// Colours are ARGB values.
using Color = std::uint32_t;

constexpr Color colorOf(HeaderColor c)
{
    switch (c) {
    case HeaderColor::green:
        return 0xFF64E864;
    case HeaderColor::red:
        return 0xFFFF2300;
    case HeaderColor::yellow:
        return 0xFFFFD600; // black text stays readable on it
    }
    return 0xFF64E864;
}

// Forces full opacity.
constexpr Color opaque(Color c)
{
    return c | 0xFF000000u;
}

// normal while more than the reminder is left, overRun below zero, otherwise alert.
constexpr Status statusOf(int currentTime, int reminderTime)
{
    if (reminderTime < currentTime)
        return Status::normal;
    if (currentTime < 0)
        return Status::overRun;
    return Status::alert;
}

constexpr HeaderColor headerColorOf(Status s)
{
    switch (s) {
    case Status::normal:
        return HeaderColor::green;
    case Status::overRun:
        return HeaderColor::red;
    case Status::alert:
        return HeaderColor::yellow;
    }
    return HeaderColor::green;
}

} // namespace cuewise
