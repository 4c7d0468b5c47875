#pragma once

#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomar {

// A file each system reads at offsets (ReadAt): Read reads at the position
// SetPosition left and moves it on, so that one reader in order and many
// at their own offsets share the same read.
class PositionedFile : public SourceFile {
public:
    void SetPosition(std::uint64_t offset) override { position_ = offset; }

    std::size_t Read(std::span<std::byte> buffer) override {
        const std::size_t got = ReadAt(position_, buffer);
        position_ += got;
        return got;
    }

    bool SupportsReadAt() const override { return true; }

private:
    std::uint64_t position_ = 0;
};

} // namespace vellomar
