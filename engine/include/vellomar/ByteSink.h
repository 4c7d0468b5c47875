#pragma once

// Where a patched copy's bytes are written: what an image format's patcher
// writes to, and the error it throws when the copy cannot be made.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace vellomar {

// Why a store failed, with the file it concerns named in the message.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the patched copy's bytes go before they become the destination.
// The real one is a temporary file; tests give one that fails part-way.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all of `bytes` at the end of what was written so far, or throws
    // StoreError.
    virtual void Write(std::span<const std::byte> bytes) = 0;
    // Copies `length` bytes of the file `fd` (named `path` in messages) from
    // `offset` on, as Write would. The file sink lets the kernel copy them
    // without a round trip through this process.
    virtual void Copy(int fd, const std::string& path, std::uint64_t offset, std::uint64_t length);
};

} // namespace vellomar
