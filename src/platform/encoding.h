// The program's texts are single-byte, in the Windows-1252 code page (German umlauts and sharp s
// are one byte each, so text limits count characters). Resource files and the terminal use
// UTF-8; these convert at those edges.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to Windows-1252. Characters the code page lacks, and invalid UTF-8, become "?".
std::string Utf8ToAnsi(std::string_view utf8);

// Windows-1252 to UTF-8. The five unassigned bytes map to the C1 control characters.
std::string AnsiToUtf8(std::string_view ansi);

}  // namespace platform
