#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vellomar {

// A read-only byte source with a size, an absolute position and sequential
// reads. The checksum pass reads only through this interface, so tests can
// hand it sources that fail, shrink or crawl.
class SourceFile {
public:
    virtual ~SourceFile() = default;

    // The path the source was opened by, as given; used in messages.
    virtual const std::string& Path() const = 0;

    // The current size in bytes, asked afresh on every call, since the file
    // may have changed since it was opened. Throws FileReadError on failure.
    // A stream has no size: callers ask IsStream() first.
    virtual std::uint64_t Size() const = 0;

    // Sets the absolute position; positions past the end are allowed. A
    // stream moves only forward, skipping what it passes over.
    virtual void SetPosition(std::uint64_t offset) = 0;

    // Reads up to buffer.size() bytes at the position and advances it by the
    // number delivered, which is less than asked only at the end of the file
    // (and zero past it). Throws FileReadError when the system reports a failure.
    virtual std::size_t Read(std::span<std::byte> buffer) = 0;

    // Whether this is a stream read once from its start (standard input, a
    // pipe): no size, no going back; it ends where its data ends.
    virtual bool IsStream() const { return false; }

    // Whether ReadAt works: reads at any offset that leave the position
    // alone and may run on several threads at once.
    virtual bool SupportsReadAt() const { return false; }

    // Reads up to buffer.size() bytes at `offset`, as Read does at a
    // position. Safe to call from several threads at once. Only for sources
    // that support it.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const;

    // Whether the bytes live on a rotating disk, where reads at several
    // places at once make the head seek and lose more than they win.
    virtual bool OnRotatingDisk() const { return false; }

    // Whether nearly all of the bytes from `offset` on for `length` bytes
    // are in the page cache, so reading them touches no disk. False when
    // unknown.
    virtual bool InPageCache(std::uint64_t offset, std::uint64_t length) const {
        (void)offset, (void)length;
        return false;
    }
};

// Opens an existing regular file or block device for reading; never creates
// anything and never blocks on a FIFO. Anything else, and every failure, is a
// FileOpenError with the system's reason. A regular file whose size reads 0
// but which yields bytes (a pseudo-file under /proc or /sys) opens as a
// stream (IsStream()), read to its end; going back reads it again from its
// start.
std::unique_ptr<SourceFile> OpenSourceFile(const std::string& path);

} // namespace vellomar
