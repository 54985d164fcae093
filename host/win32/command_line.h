#pragma once

#include <string>
#include <vector>

namespace cuewise::win32 {

// UTF-8 of a wide-character text. An absent text, and a text that is not valid UTF-16 (a lone
// surrogate), give the empty text.
std::string utf8FromWide(const wchar_t *text);

// The process's command-line arguments after the program path, split by the system's rules for
// wide command lines, each as UTF-8 (an argument that is not valid UTF-16 becomes empty).
std::vector<std::string> commandLineArguments();

// The same for a given command line (its first entry is the program path).
std::vector<std::string> commandLineArguments(const wchar_t *commandLine);

} // namespace cuewise::win32
