// Fuzzes the ELF reader: the input is the file. The image source must
// accept exactly the files the simple reading (SimpleElfParser.h) accepts,
// refuse the others with an ImageFormatError of the whole file naming it,
// and read an accepted file exactly as the simple reading's byte map says,
// with the fill byte wherever the map has none; through sequential reads
// and positioned ones. No read may reach past the end of the file: the
// source fails any that does. The symbols are read too (refused only with
// ImageFormatError), and a field stored at an image address must land at
// file offsets that read back at that address.

#include "vellomar/ElfSymbols.h"
#include "vellomar/StoreValue.h"
#include "image/elf/ElfFile.h"
#include "FuzzImageText.h"
#include "SimpleElfParser.h"

namespace vellomar::fuzz {
namespace {

// The file as a source that fails every read reaching past its end, with
// or without positioned reads.
class StrictSource : public testing::MemorySource {
public:
    StrictSource(std::vector<std::byte> bytes, bool positioned) : MemorySource(bytes, "fuzz.elf"), positioned_(positioned) {
        FailReadsReaching(bytes.size());
    }
    bool SupportsReadAt() const override { return positioned_; }

private:
    bool positioned_;
};

// Whether a patch touches the file's headers: the ELF header, the program
// header table, or the first section header (which may hold the count).
bool TouchesHeaders(const std::vector<std::uint8_t>& file, std::uint64_t offset, std::uint64_t length) {
    const bool wide = file[4] == 2, big = file[5] == 2;
    const auto field = [&](std::size_t at, unsigned bytes) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t(file[at + i]) << (8 * (big ? bytes - 1 - i : i));
        return value;
    };
    const std::uint64_t phoff = field(wide ? 32 : 28, wide ? 8 : 4), shoff = field(wide ? 40 : 32, wide ? 8 : 4);
    const std::uint64_t table = field(wide ? 54 : 42, 2) * 65535; // as many entries as there may be
    const auto overlaps = [&](std::uint64_t start, std::uint64_t bytes) {
        return offset < start + std::min(bytes, UINT64_MAX - start) && start < offset + length;
    };
    return overlaps(0, 64) || overlaps(phoff, table) || overlaps(shoff, 64);
}

void CheckRefusal(const ImageFormatError& e) {
    const std::string message = e.what();
    if (message.rfind("Cannot read image \"fuzz.elf\". ", 0) != 0) Fail("message without the file: " + message);
    if (e.Line() != 0 || e.Format() != &kElfFormat) Fail("refusal not of the whole ELF file: " + message);
}

int FuzzElf(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> plain(data, data + size);
    std::vector<std::byte> bytes(size);
    if (size) std::memcpy(bytes.data(), data, size);
    const auto expected = testing::SimpleParseElf(plain);

    std::uint64_t state = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 0x100000001B3ull;
    const std::uint8_t fill = static_cast<std::uint8_t>(Mix(state));
    const bool positioned = Mix(state) % 2 == 0;

    std::unique_ptr<ImageSource> image;
    try {
        image = OpenImageSource(std::make_unique<StrictSource>(bytes, positioned), kElfFormat, std::byte{fill});
    } catch (const ImageFormatError& e) {
        if (expected) Fail(std::string("refused a file the simple reading accepts: ") + e.what());
        CheckRefusal(e);
        return 0;
    } catch (const FileReadError& e) {
        Fail(std::string("read outside the file: ") + e.what());
    }
    if (!expected) Fail("accepted a file the simple reading refuses");

    const std::uint64_t lowest = expected->begin()->first;
    const std::uint64_t highest = expected->rbegin()->first;
    try {
        CheckImageReads(*image, *expected, fill, state);
        if (highest - lowest < (1u << 16) && image->SupportsReadAt()) {
            std::vector<std::uint8_t> at(static_cast<std::size_t>(highest - lowest + 1));
            if (image->ReadAt(lowest, {reinterpret_cast<std::byte*>(at.data()), at.size()}) != at.size())
                Fail("short positioned read");
            for (std::size_t i = 0; i < at.size(); ++i) {
                const auto it = expected->find(lowest + i);
                if (at[i] != (it == expected->end() ? fill : it->second))
                    Fail("positioned read differs at " + FormatHex(lowest + i, 8));
            }
        }
    } catch (const FileReadError& e) {
        Fail(std::string("read outside the file: ") + e.what());
    }

    // The symbols: read or refused, never read past the file.
    try {
        StrictSource file(bytes, positioned);
        const ElfSymbols symbols = ReadElfSymbols(file);
        for (const ElfSymbol& symbol : symbols.All()) {
            try {
                symbols.Resolve(symbol.Name);
            } catch (const SymbolError& e) {
                if (e.Kind() != SymbolErrorKind::Ambiguous) Fail(std::string("symbol refused: ") + e.what());
            }
        }
    } catch (const ImageFormatError& e) {
        CheckRefusal(e);
    } catch (const FileReadError& e) {
        Fail(std::string("symbols read outside the file: ") + e.what());
    }

    // A field at a data address: its file bytes, once patched, read there.
    StrictSource file(bytes, positioned);
    const ElfLayout layout = ParseElf(file);
    auto pick = expected->begin();
    std::advance(pick, static_cast<std::ptrdiff_t>(Mix(state) % expected->size()));
    const std::uint64_t address = pick->first;
    std::vector<std::byte> field(1 + Mix(state) % 4);
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto it = expected->find(address + i);
        field[i] = std::byte(static_cast<std::uint8_t>(~(it == expected->end() ? 0 : it->second)));
    }
    try {
        std::vector<std::uint8_t> patched = plain;
        bool headers = false;
        for (const ElfFilePatch& patch : ElfFieldPatches(layout, "fuzz.elf", address, field)) {
            if (patch.Offset > size || patch.Bytes.size() > size - patch.Offset) Fail("patch outside the file");
            std::memcpy(patched.data() + patch.Offset, patch.Bytes.data(), patch.Bytes.size());
            headers = headers || TouchesHeaders(plain, patch.Offset, patch.Bytes.size());
        }
        // Patched headers may say anything; patched segment bytes only.
        const auto after = headers ? std::nullopt : testing::SimpleParseElf(patched);
        if (after)
            for (std::size_t i = 0; i < field.size(); ++i) {
                const auto it = after->find(address + i);
                if (it != after->end() && it->second != std::to_integer<std::uint8_t>(field[i]))
                    Fail("the stored field does not read back at " + FormatHex(address + i, 8));
            }
    } catch (const StoreError&) {
        // No segment holds the whole field.
    }
    return 0;
}

} // namespace
} // namespace vellomar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vellomar::fuzz::FuzzElf(data, size);
}
