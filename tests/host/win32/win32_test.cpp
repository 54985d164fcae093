// The host's Win32 pieces, run under Wine by `make test`: text conversion and the argument split,
// the title-bar theme following the registry, and the resources of the program.
#include "win32/command_line.h"
#include "win32/title_bar_theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cuewise::win32 {
namespace {

// The cases cover null and empty input (both give an empty string), plain ASCII, two- and
// three-byte UTF-8 characters, a surrogate pair that becomes one four-byte sequence, and three
// malformed UTF-16 forms. For each malformed form the whole result is empty rather than partial:
// in "a\xd800z" the valid a and z are dropped too.
TEST(Utf8FromWide, ConvertsValidTextAndRefusesInvalidUtf16)
{
    struct Case
    {
        const wchar_t *wide;
        std::string utf8;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"plain", "plain"},
        {L"Zo\u00eb \u4f1a\u573a", "Zo\xc3\xab \xe4\xbc\x9a\xe5\x9c\xba"},
        {L"\xd83d\xde00", "\xf0\x9f\x98\x80"}, // a surrogate pair: one character
        {L"a\xd800z", ""},                     // a lone high surrogate
        {L"\xdc00", ""},                       // a lone low surrogate
        {L"\xde00\xd83d", ""},                 // a pair in the wrong order
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8FromWide(c.wide), c.utf8) << c.utf8;
}

// The program path is quoted and holds a space, yet is removed whole. An empty quoted pair stays
// as an empty argument. Escaped quotes keep their quote. A trailing backslash not before a quote
// is literal. "bad\xd800" fails conversion but stays in its place as an empty string, so later
// arguments keep their positions.
TEST(CommandLineArguments, SplitBySystemRulesWithoutTheProgramPath)
{
    const std::vector<std::string> expected = {
        "plain", "Zo\xc3\xab \xe4\xbc\x9a\xe5\x9c\xba", "", "say \"hi\"", "", "C:\\dir\\"};
    EXPECT_EQ(commandLineArguments(L"\"C:\\Program Files\\cuewise\\cuewise.exe\" plain "
                                   L"\"Zo\u00eb \u4f1a\u573a\" \"\" \"say \\\"hi\\\"\" "
                                   L"bad\xd800 C:\\dir\\"),
              expected);
    // A command line holding only the program name yields no arguments, not one empty argument.
    EXPECT_EQ(commandLineArguments(L"cuewise.exe"), std::vector<std::string>());
    // This very process: started without arguments by the test runner.
    EXPECT_EQ(commandLineArguments().size(), std::size_t(__argc - 1));
}

// Records what would be asked of the desktop window manager.
struct AttributeCall
{
    HWND window;
    DWORD attribute;
    DWORD size;
    // recordAttribute reads the pointed-to value as a BOOL, so every recorded call is expected to
    // carry a size of 4.
    BOOL value;
};
// Shared by recordAttribute and the TitleBarTheme fixture; SetUp clears it so each test starts
// with no recorded calls.
std::vector<AttributeCall> calls;

// Passed to applyTitleBarTheme and handleThemeMessage as the attribute setter, so the code under
// test is checked without a real window. It reports success for every request.
HRESULT recordAttribute(HWND window, DWORD attribute, const void *value, DWORD size)
{
    calls.push_back({window, attribute, size, *static_cast<const BOOL *>(value)});
    return S_OK;
}

// The tests write and delete AppsUseLightTheme under this key in HKEY_CURRENT_USER, and the code
// under test reads it from there.
const wchar_t personalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class TitleBarTheme : public ::testing::Test
{
protected:
    void SetUp() override { calls.clear(); }
    // Deleting the value here means no theme setting written by one case is left behind for a
    // later test.
    void TearDown() override { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, valueName); }

    // ASSERT_EQ inside this helper returns only from the helper; the calling test goes on after a
    // failed write.
    static void setLightTheme(DWORD value)
    {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, personalize, valueName, REG_DWORD, &value,
                                    sizeof value),
                  ERROR_SUCCESS);
    }
    static constexpr const wchar_t *valueName = L"AppsUseLightTheme";
    // An arbitrary handle that no real window call receives here; it only has to come back
    // unchanged in the recorded call.
    HWND window = reinterpret_cast<HWND>(0x1234);
};

TEST_F(TitleBarTheme, FollowsTheRegistryValue)
{
    struct Case
    {
        DWORD appsUseLightTheme;
        BOOL dark;
    };
    // 0 means dark (TRUE) and 1 means light (FALSE). 7 shows that any nonzero value is taken as
    // light.
    for (const Case c : {Case{0, TRUE}, Case{1, FALSE}, Case{7, FALSE}}) {
        // Cleared per case so that calls[0] is this case's request.
        calls.clear();
        setLightTheme(c.appsUseLightTheme);
        applyTitleBarTheme(window, recordAttribute);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].window, window);
        EXPECT_EQ(calls[0].attribute, 20u);
        EXPECT_EQ(calls[0].size, 4u);
        EXPECT_EQ(calls[0].value, c.dark) << c.appsUseLightTheme;
    }
    // No value: the title bar keeps the system default.
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, valueName);
    // With no value at all, the check is that no attribute request is made, not even one with
    // FALSE.
    calls.clear();
    applyTitleBarTheme(window, recordAttribute);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TitleBarTheme, ReappliedOnColourisationAndThemeChangeMessages)
{
    setLightTheme(0);
    // WM_SETTINGCHANGE carries the changed setting's name as a wide-string pointer in lParam, so
    // the lambda packs a literal that way.
    const auto text = [](const wchar_t *s) {
        return reinterpret_cast<LPARAM>(s);
    };
    EXPECT_TRUE(handleThemeMessage(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0, recordAttribute));
    EXPECT_TRUE(handleThemeMessage(window, WM_SETTINGCHANGE, 0, text(L"ImmersiveColorSet"),
                                   recordAttribute));
    ASSERT_EQ(calls.size(), 2u);
    // The second call is TRUE because the value read at message time is still 0.
    EXPECT_EQ(calls[1].value, TRUE);

    setLightTheme(1); // the user switched to light: the next message follows
    EXPECT_TRUE(handleThemeMessage(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0, recordAttribute));
    ASSERT_EQ(calls.size(), 3u);
    // The registry is read again on each message, so the value 1 written just before gives FALSE.
    EXPECT_EQ(calls[2].value, FALSE);

    EXPECT_FALSE(
        handleThemeMessage(window, WM_SETTINGCHANGE, 0, text(L"Environment"), recordAttribute));
    // A null lParam is answered with false rather than being read as a string.
    EXPECT_FALSE(handleThemeMessage(window, WM_SETTINGCHANGE, 0, 0, recordAttribute));
    EXPECT_FALSE(handleThemeMessage(window, WM_SIZE, 0, 0, recordAttribute));
    // The count is still 3, so none of the three messages answered false triggered a call.
    EXPECT_EQ(calls.size(), 3u);
}

// Looks up a string under the 040904e4 StringFileInfo block. It returns "<missing>" so that a
// failed expectation shows the absence. The length may count a terminating null, which is dropped:
// for "cuewise", 8 gives a 7-character string.
std::wstring versionString(const std::vector<char> &block, const wchar_t *name)
{
    wchar_t *value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length))
        return L"<missing>";
    return std::wstring(value, length && value[length - 1] == 0 ? length - 1 : length);
}

TEST(Resources, IconManifestAndVersionBlock)
{
    // This executable carries the program's resources.
    EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
    EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);

    HRSRC manifest = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    // Resource bytes are not null-terminated, so the string takes its size from SizeofResource.
    const std::string text(
        static_cast<const char *>(::LockResource(::LoadResource(nullptr, manifest))),
        ::SizeofResource(nullptr, manifest));
    EXPECT_NE(text.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                        "WindowsSettings\">PerMonitorV2</dpiAwareness>"),
              std::string::npos);
    EXPECT_NE(text.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
    for (const char *os :
         {"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
          "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "35138b9a-5d96-4fbd-8e2d-a2440225f93a"})
        EXPECT_NE(text.find(os), std::string::npos) << os;

    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // A size of 0 leaves the vector empty, and the next assertion stops the test before the block
    // is read.
    std::vector<char> block(::GetFileVersionInfoSizeW(self, nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(self, 0, DWORD(block.size()), block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // Each DWORD packs two 16-bit parts, high word first. 1<<16|1 is 65537, read as 1.1, and
    // 9<<16|18 is 589842, read as 9.18. Together they match "1.1.9+18" in the strings below.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(1 << 16 | 1));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(9 << 16 | 18));
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD(1 << 16 | 1));
    EXPECT_EQ(fixed->dwProductVersionLS, DWORD(9 << 16 | 18));
    EXPECT_EQ(versionString(block, L"FileVersion"), L"1.1.9+18");
    EXPECT_EQ(versionString(block, L"ProductVersion"), L"1.1.9+18");
    EXPECT_EQ(versionString(block, L"FileDescription"), L"cuewise");
    EXPECT_EQ(versionString(block, L"InternalName"), L"cuewise");
    EXPECT_EQ(versionString(block, L"ProductName"), L"cuewise");
    EXPECT_EQ(versionString(block, L"OriginalFilename"), L"cuewise.exe");
}

} // namespace
} // namespace cuewise::win32
