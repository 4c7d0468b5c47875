#pragma once

// What the engine's Windows files share: paths turned from the UTF-8 the
// engine speaks into the UTF-16 the system takes, and the system's error
// codes told as the errno values the engine's errors carry, so that a
// refusal reads the same on every system.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellomar {

// The UTF-16 form of `text`, or nothing when it is not valid UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view text);
// The UTF-8 form of `text`; unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// `path` for the wide file functions: UTF-16, and when it is longer than the
// classic 260-character limit, made absolute with the \\?\ prefix that lifts
// the limit. Nothing when the path cannot name a file (not UTF-8, a NUL).
std::optional<std::wstring> WideFilePath(const std::string& path);

// Owns one handle (a file's) and closes it when it goes, so a refusal after
// the open leaks nothing. Moves, never copies. void* is what HANDLE is, so
// this header needs no <windows.h>.
class Handle {
public:
    Handle() = default;
    explicit Handle(void* handle) noexcept : handle_(handle) {}
    ~Handle();
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        Handle old(std::exchange(handle_, other.release()));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void* get() const noexcept { return handle_; }
    explicit operator bool() const noexcept;
    // Gives up the handle without closing it.
    void* release() noexcept;

private:
    void* handle_ = nullptr;
};

// A file handle as a C runtime descriptor (_open_osfhandle with `flags`),
// which is what the patching functions and DescriptorStream read from;
// closing the descriptor closes the handle. -1 (the handle closed) when the
// runtime takes no more.
int DescriptorOf(Handle handle, int flags);

// The errno value nearest to a Windows error code (GetLastError()).
int ErrnoFromWindows(unsigned long error);

// ReadFile of up to `size` bytes (at most 1 GiB a call) of the file
// `handle` at `offset`, given in an OVERLAPPED so that no position is shared
// by the threads reading it. The count read (0 at the end), or -1 with
// errno set from the Windows error.
long long ReadFileAt(void* handle, void* buffer, std::size_t size, std::uint64_t offset);

} // namespace vellomar
