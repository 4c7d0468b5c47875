#pragma once

#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellomar {

// Bytes already in memory offered as a source, for data read once and then
// run through many passes. Offsets are addresses: byte i lies at `base` + i,
// and the bytes below `base` (an image's addresses under its lowest) read as
// `fill`. Size() is `base` + the number of bytes. Sources made from one
// buffer share it; each keeps its own position.
class BufferSource : public SourceFile {
public:
    BufferSource(std::shared_ptr<const std::vector<std::byte>> bytes, std::uint64_t base, std::byte fill,
                 std::string path);

    const std::string& Path() const override { return path_; }
    std::uint64_t Size() const override { return base_ + bytes_->size(); }
    void SetPosition(std::uint64_t offset) override { position_ = offset; }
    std::size_t Read(std::span<std::byte> buffer) override;
    bool SupportsReadAt() const override { return true; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override;

private:
    std::shared_ptr<const std::vector<std::byte>> bytes_;
    std::uint64_t base_;
    std::byte fill_;
    std::string path_;
    std::uint64_t position_ = 0;
};

} // namespace vellomar
