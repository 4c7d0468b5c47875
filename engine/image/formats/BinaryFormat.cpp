// The plain file: its bytes at their offsets. It is what a file no other
// format claims is read as, so it has no detector and no extensions.

#include "vellomar/ImageFormat.h"

#include <algorithm>
#include <vector>

namespace vellomar {

namespace {

// The file is its own source.
std::unique_ptr<SourceFile> Open(std::unique_ptr<SourceFile> file, std::byte) { return file; }

// The file with the field's bytes replaced; a field past the end extends
// it, the fill standing between the old end and the field.
void Patch(const FormatPatch& patch, ByteSink& sink) {
    const std::string& path = patch.Input.Path();
    const std::uint64_t size = patch.Input.Size();
    const std::uint64_t address = patch.Address;
    sink.Copy(patch.Fd, path, 0, std::min(size, address));
    if (address > size) {
        const std::vector<std::byte> gap(std::min<std::uint64_t>(address - size, 1 << 20), patch.Fill);
        for (std::uint64_t left = address - size; left > 0;) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, gap.size()));
            sink.Write({gap.data(), part});
            left -= part;
        }
    }
    sink.Write(patch.Field);
    const std::uint64_t after = address + patch.Field.size();
    if (after < size) sink.Copy(patch.Fd, path, after, size - after);
}

} // namespace

extern const ImageFormat kBinaryFormat = {
    .Key = "binary",
    .Name = "binary",
    .Aliases = {},
    .Extensions = {},
    .Detect = nullptr,
    .Image = false,
    .Open = Open,
    .Patch = Patch,
};

const ImageFormat& BinaryFormat() { return kBinaryFormat; }

} // namespace vellomar
