#include "WindowsConsole.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace vellomar::cli {

namespace {

// Unpaired surrogates (which no file name made by a program that speaks
// Unicode holds) become U+FFFD, and the file they named is then not found.
std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.pop_back(); // the terminating NUL
    return result;
}

// The console's code page before this program set UTF-8: the console is
// the user's, shared with the shell, so it gets its own back at exit.
UINT consolePage = 0;

void RestoreConsolePage() { ::SetConsoleOutputCP(consolePage); }

} // namespace

std::vector<std::string> PrepareWindowsConsole(int argc, wchar_t** argv) {
    ::_setmode(_fileno(stdout), _O_BINARY);
    ::_setmode(_fileno(stderr), _O_BINARY);
    consolePage = ::GetConsoleOutputCP(); // 0 without a console
    if (consolePage != 0 && consolePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsolePage);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    return args;
}

} // namespace vellomar::cli
