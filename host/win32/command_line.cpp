/*
 * Turns the Windows command line into UTF-8 arguments. CommandLineToArgvW splits it, utf8FromWide
 * converts each piece, and index 0, the program path, is dropped. A piece that is empty or not
 * valid UTF-16 becomes an empty string, so the other arguments keep their positions.
 */
#include "command_line.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <limits>

namespace cuewise::win32 {

std::string utf8FromWide(const wchar_t *text)
{
    if (!text)
        return {};
    // The measured length counts the terminating zero; invalid UTF-16 makes it fail.
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0,
                                             nullptr, nullptr);
    // A length of 1 means only the terminator, an empty argument; 0 means the conversion failed.
    if (length <= 1 || std::size_t(length) - 1 > std::string().max_size())
        return {};
    // The buffer has room for the terminator the call writes, and the resize below cuts it off
    // again.
    std::string out(std::size_t(length), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), length, nullptr,
                              nullptr) != length)
        return {};
    out.resize(std::size_t(length) - 1);
    return out;
}

std::vector<std::string> commandLineArguments(const wchar_t *commandLine)
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(utf8FromWide(arguments[i]));
    ::LocalFree(arguments);
    return out;
}

std::vector<std::string> commandLineArguments()
{
    return commandLineArguments(::GetCommandLineW());
}

} // namespace cuewise::win32
