#pragma once

// Spawn (SpawnProgram.h) for Windows: CreateProcessW with the standard
// streams in files, waited for. Included by SpawnProgram.h only.

#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vellomar::testing {

// UTF-8 to UTF-16, for names and arguments.
inline std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// A path as Windows takes it. The suites run under wine, where the build
// tree's paths (a program's, from CMake) are the host's: its root is drive
// Z:. "/dev/null" is the null device.
inline std::wstring NativePath(const std::string& path) {
    if (path == "/dev/null") return L"NUL";
    std::wstring wide = Wide(path);
    if (!wide.empty() && wide[0] == L'/') {
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
        wide = L"Z:" + wide;
    }
    return wide;
}

// One argument quoted so that the C runtime's parsing of the command line
// gives it back byte for byte: backslashes doubled only before a quote.
inline void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t i = 0;; ++i) {
        std::size_t slashes = 0;
        while (i < arg.size() && arg[i] == L'\\') ++i, ++slashes;
        if (i == arg.size()) {
            line.append(slashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') line.append(slashes * 2 + 1, L'\\');
        else line.append(slashes, L'\\');
        line += arg[i];
    }
    line += L'"';
}

// A file handle the child inherits, for one of its standard streams.
inline HANDLE InheritedFile(const std::wstring& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline Outcome Spawn(const TempDir& dir, const Run& run) {
    const std::string out = run.stdoutPath.empty() ? (dir.Path() / "stdout").string() : run.stdoutPath;
    const std::string err = (dir.Path() / "stderr").string();
    std::wstring line;
    const std::wstring program = NativePath(run.argv[0]);
    AppendQuoted(line, program);
    for (std::size_t i = 1; i < run.argv.size(); ++i) AppendQuoted(line, Wide(run.argv[i]));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InheritedFile(NativePath(run.stdinPath), false);
    startup.hStdOutput = InheritedFile(NativePath(out), true);
    startup.hStdError = InheritedFile(NativePath(err), true);
    PROCESS_INFORMATION process{};
    const std::wstring cwd = NativePath(run.cwd);
    // A program named without a folder is searched for as CreateProcessW
    // does (the program's folder, the system's, PATH), with ".exe" added.
    const bool started = startup.hStdInput != INVALID_HANDLE_VALUE && startup.hStdOutput != INVALID_HANDLE_VALUE &&
                         startup.hStdError != INVALID_HANDLE_VALUE &&
                         ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (!started) return {-2, "", "cannot start " + run.argv[0]};
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return {static_cast<int>(status), run.stdoutPath.empty() ? Slurp(out) : "", Slurp(err)};
}

} // namespace vellomar::testing
