#pragma once

#include "vellomar/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellomar {

// Another source read on past its data up to `end`, the bytes beyond the
// data reading as `fill`: a range asked past the end of a binary, or above
// an image's highest record, then covers exactly what was asked, as a
// device that reads unwritten bytes as the fill byte (erased flash reads FF)
// sees it. The data ends where the source's size said when this was made
// (a stream: where it ends); a source that shrinks after that still reads
// short, so the pass reports it rather than filling the loss in. The other
// source stays the caller's and must outlive this one.
class PaddedSource : public SourceFile {
public:
    PaddedSource(SourceFile& data, std::uint64_t end, std::byte fill);

    const std::string& Path() const override { return data_.Path(); }
    std::uint64_t Size() const override;
    void SetPosition(std::uint64_t offset) override;
    std::size_t Read(std::span<std::byte> buffer) override;
    bool IsStream() const override { return data_.IsStream(); }
    bool SupportsReadAt() const override { return data_.SupportsReadAt(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override;
    bool OnRotatingDisk() const override { return data_.OnRotatingDisk(); }
    bool InPageCache(std::uint64_t offset, std::uint64_t length) const override;

private:
    // Fills from `offset` up to `end_`, at most buffer.size() bytes.
    std::size_t Pad(std::uint64_t offset, std::span<std::byte> buffer) const;

    SourceFile& data_;
    std::uint64_t end_;
    std::byte fill_;
    // Where the data ends, for a source with a size.
    std::uint64_t dataEnd_ = 0;
    std::uint64_t position_ = 0;
    // The data ran out at the position (a stream's end, or the data's end),
    // so reads there fill; until the position is set again.
    bool padding_ = false;
};

} // namespace vellomar
