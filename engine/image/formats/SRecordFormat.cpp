// Motorola S-record: S1/S2/S3 data records with 16-, 24- or 32-bit
// addresses, S5/S6 counts, S7/S8/S9 ends; read by the shared record
// machinery (image/records/, syntax SRecord), written by the writer below.

#include "image/RecordWindow.h"
#include "image/records/RecordLine.h"
#include "image/records/RecordPatch.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/MessageName.h"

#include <algorithm>
#include <array>

namespace vellomar {

extern const ImageFormat kSRecordFormat;

namespace {

// The bytes of a record's address (or count) field, from its type digit.
unsigned AddressBytes(char type) {
    switch (type) {
    case '5': return 2;
    case '6': return 3;
    default: return static_cast<unsigned>(type - '0') + 1;
    }
}

class SRecordWriter final : public RecordWriter {
public:
    RecordSyntax Syntax() const override { return RecordSyntax::SRecord; }
    std::uint8_t Checksum(unsigned sum) const override { return static_cast<std::uint8_t>(~sum); }
    std::size_t MarkChars() const override { return 2; }
    // Count, then the address its type digit says.
    std::size_t DataAt(std::string_view record) const override { return 1 + AddressBytes(record[1]); }
    bool BreaksRunAt(std::uint64_t) const override { return false; }

    // One data record of the file's own type, or a wider one where the
    // address needs it.
    std::string Insertion(const InsertPoint&, std::uint8_t dataType, std::uint64_t address,
                          std::span<const std::byte> data, const TextStyle& style) const override {
        const std::uint64_t last = address + data.size() - 1;
        const char needed = last <= 0xFFFF ? '1' : last <= 0xFFFFFF ? '2' : '3';
        const char type = std::max(dataType ? static_cast<char>(dataType) : '1', needed);
        const unsigned addressBytes = AddressBytes(type);
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
        for (unsigned i = addressBytes; i-- > 0;) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
        for (const std::byte b : data) bytes.push_back(static_cast<std::uint8_t>(b));
        return std::string("S") + type + RecordDigits(std::move(bytes), style.Lower) + style.LineEnd;
    }

    // An S5 that would count past FFFF becomes an S6.
    std::string Recount(std::string_view record, std::uint8_t type, std::uint64_t value,
                        const std::string& path) const override {
        const char wanted = value > 0xFFFF ? '6' : static_cast<char>(type);
        if (value > 0xFFFFFF) throw StoreError(MessageName(path) + ": too many records for an S6 count record");
        const unsigned addressBytes = AddressBytes(wanted);
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(addressBytes + 1)};
        for (unsigned k = addressBytes; k-- > 0;) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        return std::string(1, wanted) + RecordDigits(std::move(bytes), LowerCase(record.substr(2)));
    }
};

constexpr std::array<std::string_view, 4> kAliases = {"s19", "s28", "s37", "mot"};
constexpr std::array<std::string_view, 6> kExtensions = {"s19", "s28", "s37", "srec", "mot", "sx"};

bool Detect(SourceFile& file) { return FirstCharacterIs(file, 'S'); }

std::unique_ptr<SourceFile> Open(std::unique_ptr<SourceFile> file, std::byte fill) {
    return OpenRecordImage(std::move(file), RecordSyntax::SRecord, kSRecordFormat, fill);
}

void Patch(const FormatPatch& patch, ByteSink& sink) { PatchRecordText(patch, SRecordWriter(), sink); }

} // namespace

extern const ImageFormat kSRecordFormat = {
    .Key = "srec",
    .Name = "S-record",
    .Aliases = kAliases,
    .Extensions = kExtensions,
    .Detect = Detect,
    .Image = true,
    .Open = Open,
    .Patch = Patch,
};

} // namespace vellomar
