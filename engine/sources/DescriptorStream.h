#pragma once

#include "sources/FileDescriptor.h"
#include "vellomar/SourceFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vellomar {

// Reads a descriptor sequentially as a stream: no size, positions only
// forward, the bytes between where the stream stands and a later position
// read and dropped. Over a descriptor it does not own (standard input, which
// stays open for the rest of the program) it never goes back. Over a file it
// owns (a pseudo-file whose size reads 0, such as /proc/version), going back
// reads the file again from its start: such a file is made afresh by each
// reading from the start, so every pass over it sees whole contents.
class DescriptorStream final : public SourceFile {
public:
    // Standard input and the like: `fd` stays open.
    DescriptorStream(int fd, std::string path);
    // A file of its own, closed with the stream, read from its start.
    DescriptorStream(FileDescriptor owned, std::string path);

    const std::string& Path() const override { return path_; }
    bool IsStream() const override { return true; }
    std::uint64_t Size() const override;
    void SetPosition(std::uint64_t offset) override;
    std::size_t Read(std::span<std::byte> buffer) override;

private:
    std::size_t ReadSome(std::span<std::byte> buffer);

    FileDescriptor owned_;
    int fd_;
    std::string path_;
    std::uint64_t position_ = 0;
    std::uint64_t target_ = 0;
    bool rewind_ = false; // go back to the file's start before the next read
};

} // namespace vellomar
