#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>

namespace cuewise::win32 {

// The desktop window manager's attribute for a dark title bar (immersive dark mode).
constexpr DWORD immersiveDarkModeAttribute = 20;

// Sets a window attribute; DwmSetWindowAttribute in the program, a recorder in tests.
using SetWindowAttribute = HRESULT (*)(HWND window, DWORD attribute, const void *value, DWORD size);
HRESULT dwmSetWindowAttribute(HWND window, DWORD attribute, const void *value, DWORD size);

// Whether applications should be dark: "AppsUseLightTheme" of the current user is 0. Nothing
// when the value cannot be read.
std::optional<bool> appsUseDarkTheme();

// Gives the window the dark title bar exactly when applications should be dark; leaves it as it
// is when the setting cannot be read.
void applyTitleBarTheme(HWND window, SetWindowAttribute set = dwmSetWindowAttribute);

// Re-applies the theme on a colourisation or theme change message; true when it was one.
bool handleThemeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                        SetWindowAttribute set = dwmSetWindowAttribute);

} // namespace cuewise::win32
