// Intel HEX: ':' records with a 16-bit load offset under an extended
// segment (02) or linear (04) base; read by the shared record machinery
// (image/records/, syntax IntelHex), written by the writer below.

#include "image/RecordWindow.h"
#include "image/records/RecordLine.h"
#include "image/records/RecordPatch.h"
#include "vellomar/ImageFormat.h"

#include <array>

namespace vellomar {

extern const ImageFormat kIntelHexFormat;

namespace {

class IntelHexWriter final : public RecordWriter {
public:
    RecordSyntax Syntax() const override { return RecordSyntax::IntelHex; }
    std::uint8_t Checksum(unsigned sum) const override { return static_cast<std::uint8_t>(0x100 - (sum & 0xFF)); }
    std::size_t MarkChars() const override { return 1; }
    // Count, two bytes of load offset, type.
    std::size_t DataAt(std::string_view) const override { return 4; }
    bool BreaksRunAt(std::uint64_t address) const override { return (address & 0xFFFF) == 0; }

    // The data record for `data` (within one 64 KiB page), with base
    // records around it where the base in force at `point` does not reach
    // it, putting that base back after it.
    std::string Insertion(const InsertPoint& point, std::uint8_t, std::uint64_t address,
                          std::span<const std::byte> data, const TextStyle& style) const override {
        const std::uint64_t page = address & ~std::uint64_t{0xFFFF};
        const std::uint64_t base = point.Base.Base;
        const bool reaches = point.Base.Segmented ? address >= base && address + data.size() - base <= 0x10000
                                                  : base == page;
        const std::uint64_t offset = reaches ? address - base : address - page;
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                           static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset),
                                           0x00};
        for (const std::byte b : data) bytes.push_back(static_cast<std::uint8_t>(b));
        std::string record = ":";
        record += RecordDigits(std::move(bytes), style.Lower);
        record += style.LineEnd;
        if (reaches) return record;
        std::string lines = BaseRecord(0x04, static_cast<std::uint16_t>(page >> 16), style.Lower);
        lines += style.LineEnd;
        lines += record;
        lines += point.BaseFromSegment ? BaseRecord(0x02, static_cast<std::uint16_t>(base >> 4), style.Lower)
                                       : BaseRecord(0x04, static_cast<std::uint16_t>(base >> 16), style.Lower);
        lines += style.LineEnd;
        return lines;
    }

    // Intel HEX has no count records.
    std::string Recount(std::string_view, std::uint8_t, std::uint64_t, const std::string&) const override {
        return {};
    }

private:
    std::string BaseRecord(std::uint8_t type, std::uint16_t value, bool lower) const {
        return ":" + RecordDigits({2, 0, 0, type, static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)},
                                  lower);
    }
};

constexpr std::array<std::string_view, 1> kAliases = {"hex"};
constexpr std::array<std::string_view, 3> kExtensions = {"hex", "ihx", "ihex"};

bool Detect(SourceFile& file) { return FirstCharacterIs(file, ':'); }

std::unique_ptr<SourceFile> Open(std::unique_ptr<SourceFile> file, std::byte fill) {
    return OpenRecordImage(std::move(file), RecordSyntax::IntelHex, kIntelHexFormat, fill);
}

void Patch(const FormatPatch& patch, ByteSink& sink) { PatchRecordText(patch, IntelHexWriter(), sink); }

} // namespace

extern const ImageFormat kIntelHexFormat = {
    .Key = "ihex",
    .Name = "Intel HEX",
    .Aliases = kAliases,
    .Extensions = kExtensions,
    .Detect = Detect,
    .Image = true,
    .Open = Open,
    .Patch = Patch,
};

} // namespace vellomar
