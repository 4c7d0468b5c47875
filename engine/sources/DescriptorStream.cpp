/*
 * Reads a descriptor front to back, passing over unwanted bytes by reading and dropping them.
 * SetPosition only records where to go; the next Read does the rewind and the skipping. position_
 * counts the bytes taken since the start or the last rewind, and target_ is where the next Read
 * delivers from.
 */
#include "sources/DescriptorStream.h"

#include "vellomar/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unistd.h>

namespace vellomar {

DescriptorStream::DescriptorStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

DescriptorStream::DescriptorStream(FileDescriptor owned, std::string path)
    : owned_(std::move(owned)), fd_(owned_.get()), path_(std::move(path)) {}

std::uint64_t DescriptorStream::Size() const { throw std::logic_error("a stream has no size"); }

void DescriptorStream::SetPosition(std::uint64_t offset) {
    if (offset < position_) {
        if (!owned_) throw std::logic_error("a stream cannot go back");
        // Done at the next read, which reports a failure as a read error.
        rewind_ = true;
        position_ = 0;
    }
    target_ = offset;
}

std::size_t DescriptorStream::Read(std::span<std::byte> buffer) {
    if (rewind_) {
        if (::lseek(fd_, 0, SEEK_SET) < 0) throw FileReadError(path_, 0, errno);
        // Cleared only once the seek has worked, so after a failure the next read tries again.
        rewind_ = false;
    }
    std::byte scrap[64 * 1024];
    while (position_ < target_) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scrap, target_ - position_));
        const std::size_t got = ReadSome({scrap, want});
        // The stream ended before the target, which the caller sees as an ordinary end.
        if (got == 0) return 0;
    }
    return ReadSome(buffer);
}

std::size_t DescriptorStream::ReadSome(std::span<std::byte> buffer) {
    if (buffer.empty()) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) {
            position_ += static_cast<std::uint64_t>(got);
            // Keeps target_ level with plain reads, so the next Read has nothing to skip.
            target_ = std::max(target_, position_);
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) throw FileReadError(path_, position_, errno);
    }
}

} // namespace vellomar
