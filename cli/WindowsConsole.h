#pragma once

#include <string>
#include <vector>

namespace vellomar::cli {

// Readies a Windows process for vellomar-sum: standard output and standard
// error in binary mode (the bytes written are the bytes on Linux, LF line
// ends included), the console shown UTF-8. Returns the arguments after the
// program's name, converted from UTF-16 to UTF-8.
std::vector<std::string> PrepareWindowsConsole(int argc, wchar_t** argv);

} // namespace vellomar::cli
