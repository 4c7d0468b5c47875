// ELF: the memory an executable's loadable program headers (PT_LOAD) put
// there, at their load addresses, read from the file where the segments'
// bytes lie (image/elf/ reads the headers and symbols); written by replacing
// the field's bytes at the file offsets its segments load them from.

#include "image/elf/ElfFile.h"
#include "vellomar/FileErrors.h"
#include "vellomar/ImageSource.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellomar {

namespace {

// The ELF's memory as a source: a read walks the pieces from the one at its
// start, filling the gaps between them and reading each piece's bytes from
// the file at their offset. Only the pieces are held, never the bytes.
class ElfImageSource final : public ImageSource {
public:
    ElfImageSource(std::unique_ptr<SourceFile> file, ElfLayout layout, std::byte fill)
        : file_(std::move(file)), layout_(std::move(layout)), fill_(fill) {}

    const std::string& Path() const override { return file_->Path(); }

    std::uint64_t Size() const override {
        CheckSize();
        return layout_.Highest + 1;
    }

    void SetPosition(std::uint64_t offset) override { position_ = offset; }

    // No size check per read (a system call each): a file cut short shows
    // as a short read inside a segment, and one that grew still holds the
    // segments where they were.
    std::size_t Read(std::span<std::byte> buffer) override {
        const std::size_t count = Deliver(position_, buffer, false);
        position_ += count;
        return count;
    }

    bool SupportsReadAt() const override { return file_->SupportsReadAt(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        return Deliver(offset, buffer, true);
    }

    bool OnRotatingDisk() const override { return file_->OnRotatingDisk(); }

    // The file bytes the pieces in the range come from, from the lowest
    // offset to the highest.
    bool InPageCache(std::uint64_t offset, std::uint64_t length) const override {
        const std::uint64_t end = offset + std::min(length, UINT64_MAX - offset);
        std::uint64_t low = UINT64_MAX, high = 0;
        for (auto piece = FirstEndingAfter(offset); piece != layout_.Pieces.end() && piece->Address < end; ++piece) {
            const std::uint64_t from = std::max(piece->Address, offset), to = std::min(piece->End(), end);
            low = std::min(low, piece->Offset + (from - piece->Address));
            high = std::max(high, piece->Offset + (to - piece->Address));
        }
        return low >= high || file_->InPageCache(low, high - low);
    }

    std::uint64_t LowestAddress() const override { return layout_.Lowest; }
    std::uint64_t HighestAddress() const override { return layout_.Highest; }
    const ImageFormat& Format() const override { return kElfFormat; }

    bool HoldsData(const ChecksumRange& range) override {
        CheckSize();
        if (range.Length == 0) return false;
        const std::uint64_t end = range.Start + std::min(range.Length, UINT64_MAX - range.Start);
        const auto piece = FirstEndingAfter(range.Start);
        return piece != layout_.Pieces.end() && piece->Address < end;
    }

private:
    void CheckSize() const {
        if (file_->Size() != layout_.FileSize) throw FileReadError::Changed(Path(), position_);
    }

    std::vector<ElfPiece>::const_iterator FirstEndingAfter(std::uint64_t address) const {
        return std::upper_bound(layout_.Pieces.begin(), layout_.Pieces.end(), address,
                                [](std::uint64_t a, const ElfPiece& p) { return a < p.End(); });
    }

    // Fills `buffer` with the image from `at` on, up to the highest address;
    // returns the bytes delivered. `positioned`: through ReadAt only, so
    // that it may run on several threads at once.
    std::size_t Deliver(std::uint64_t at, std::span<std::byte> buffer, bool positioned) const {
        const std::uint64_t size = layout_.Highest + 1;
        if (buffer.empty() || at >= size) return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        std::byte* out = buffer.data();
        const std::uint64_t stop = at + count;
        for (auto piece = FirstEndingAfter(at); at < stop;) {
            // Every address up to the highest lies in a piece or before one.
            const std::uint64_t gap = std::min(piece->Address, stop) - std::min(piece->Address, at);
            if (gap > 0) {
                std::memset(out, static_cast<int>(fill_), static_cast<std::size_t>(gap));
                out += gap;
                at += gap;
                continue;
            }
            const auto bytes = static_cast<std::size_t>(std::min(piece->End(), stop) - at);
            ReadFile(piece->Offset + (at - piece->Address), {out, bytes}, at, positioned);
            out += bytes;
            at += bytes;
            ++piece;
        }
        return count;
    }

    void ReadFile(std::uint64_t offset, std::span<std::byte> out, std::uint64_t address, bool positioned) const {
        std::size_t have = 0;
        if (!positioned) file_->SetPosition(offset);
        while (have < out.size()) {
            const std::size_t got =
                positioned ? file_->ReadAt(offset + have, out.subspan(have)) : file_->Read(out.subspan(have));
            if (got == 0) throw FileReadError::Changed(Path(), address + have);
            have += got;
        }
    }

    std::unique_ptr<SourceFile> file_;
    ElfLayout layout_;
    std::byte fill_;
    std::uint64_t position_ = 0;
};

constexpr std::array<std::string_view, 2> kExtensions = {"elf", "axf"};

// The magic number 7F 'E' 'L' 'F', then a class (1: 32-bit, 2: 64-bit) and
// a data encoding (1: little-, 2: big-endian) that ELF knows: six bytes, so
// that a short file or another that merely starts with the four magic bytes
// is no ELF to detection and is read as bytes (read as ELF, it is refused).
bool Detect(SourceFile& file) {
    std::array<std::byte, 6> head{};
    std::size_t have = 0;
    file.SetPosition(0);
    while (have < head.size()) {
        const std::size_t got = file.Read(std::span(head).subspan(have));
        if (got == 0) break;
        have += got;
    }
    const auto byte = [&](std::size_t i) { return std::to_integer<unsigned>(head[i]); };
    return have == head.size() && byte(0) == 0x7F && byte(1) == 'E' && byte(2) == 'L' && byte(3) == 'F' &&
           (byte(4) == 1 || byte(4) == 2) && (byte(5) == 1 || byte(5) == 2);
}

std::unique_ptr<SourceFile> Open(std::unique_ptr<SourceFile> file, std::byte fill) {
    ElfLayout layout = ParseElf(*file);
    return std::make_unique<ElfImageSource>(std::move(file), std::move(layout), fill);
}

// The file with the field's bytes in place at their offsets: every other
// byte (headers, sections, symbols, debugging information) copied as it is.
void Patch(const FormatPatch& patch, ByteSink& sink) {
    const std::string& path = patch.Input.Path();
    const ElfLayout layout = ParseElf(patch.Input);
    std::uint64_t at = 0;
    for (const ElfFilePatch& part : ElfFieldPatches(layout, path, patch.Address, patch.Field)) {
        sink.Copy(patch.Fd, path, at, part.Offset - at);
        sink.Write(part.Bytes);
        at = part.Offset + part.Bytes.size();
    }
    sink.Copy(patch.Fd, path, at, layout.FileSize - at);
}

} // namespace

extern const ImageFormat kElfFormat = {
    .Key = "elf",
    .Name = "ELF",
    .Aliases = {},
    .Extensions = kExtensions,
    .Detect = Detect,
    .Image = true,
    .Open = Open,
    .Patch = Patch,
};

} // namespace vellomar
