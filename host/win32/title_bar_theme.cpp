/*
 * Reads the current user's app theme setting from the registry and sets the window's dark title
 * bar attribute to match. It does this through a function pointer that defaults to the desktop
 * window manager's call and can be swapped in tests. Theme change messages lead back into the same
 * apply step.
 */
#include "title_bar_theme.h"

#include <cwchar>

namespace cuewise::win32 {

namespace {
const wchar_t personalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
} // namespace

HRESULT dwmSetWindowAttribute(HWND window, DWORD attribute, const void *value, DWORD size)
{
    // Loaded on demand: the program still starts where the desktop window manager is missing.
    using Function = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    // Resolved once, on the first call. When the library or its entry point is missing, every call
    // returns E_NOTIMPL instead of failing.
    static const Function function = [] {
        HMODULE dwm = ::LoadLibraryW(L"dwmapi.dll");
        return dwm ? reinterpret_cast<Function>(
                         reinterpret_cast<void *>(::GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    return function ? function(window, attribute, value, size) : E_NOTIMPL;
}

std::optional<bool> appsUseDarkTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                       nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value == 0;
}

void applyTitleBarTheme(HWND window, SetWindowAttribute set)
{
    const std::optional<bool> dark = appsUseDarkTheme();
    if (!dark)
        return;
    const BOOL enable = *dark ? TRUE : FALSE; // a 4-byte boolean, as the attribute takes
    set(window, immersiveDarkModeAttribute, &enable, sizeof enable);
}

bool handleThemeMessage(HWND window, UINT message, WPARAM, LPARAM lParam, SetWindowAttribute set)
{
    // WM_SETTINGCHANGE names "ImmersiveColorSet" when the light or dark choice changes.
    const bool themeChange =
        message == WM_SETTINGCHANGE && lParam &&
        std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0;
    // Any other message is left alone and reported false. A WM_SETTINGCHANGE with a zero lParam
    // counts as no theme change, because the check stops before reading it as text.
    if (message != WM_DWMCOLORIZATIONCOLORCHANGED && !themeChange)
        return false;
    applyTitleBarTheme(window, set);
    return true;
}

} // namespace cuewise::win32
