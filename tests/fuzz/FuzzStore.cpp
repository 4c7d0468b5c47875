// Fuzzes storing into an image: the input drives a generator of valid Intel
// HEX and S-record texts (records in any order, 02 and 04 bases, S1/S2/S3
// data, S5/S6 counts, blank lines, blanks and CRs around the records, LF
// and CRLF, either letter case, no final line end) and a field of 1, 2, 4
// or 8 bytes, held by records, in a gap, past the data or across a
// record's edge. The format's patcher writes the copy to memory; the copy
// must read, by the simple parser and by the engine alike, as the input
// with the field's bytes in place, every other address as before.

#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/ImageSource.h"
#include "vellomar/SourceFile.h"
#include "SimpleImageParser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using vellomar::FormatHex;
using ByteMap = std::map<std::uint64_t, std::uint8_t>;

[[noreturn]] void Fail(const std::string& what, const std::string& text, const std::string& copy) {
    std::fprintf(stderr, "%s\n--- input\n%s\n--- copy\n%s\n", what.c_str(), text.c_str(), copy.c_str());
    std::abort();
}

// The input's bytes, one at a time; zeros once it ends.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
        return w;
    }
    bool Left() const { return at_ < size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Record {
    std::uint32_t Address;
    std::vector<std::uint8_t> Bytes;
};

// How the generator writes the lines it makes: blanks before and after a
// record, the line end, the letter case, each chosen per line.
struct Style {
    Input& In;
    bool Lower = false;
    std::string Hex(unsigned value, int digits) {
        std::string text = FormatHex(value, digits);
        if (Lower) std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' ? c + 32 : c; });
        return text;
    }
    std::string Blanks() {
        static const char* const kBlanks[] = {"", "", "", "", " ", "\t", "\r", " \r\t"};
        return kBlanks[In.Byte() % 8];
    }
    std::string End() { return In.Byte() % 3 == 0 ? "\r\n" : "\n"; }
    // A record's line from its bytes (count first), with its checksum.
    std::string Line(const std::string& mark, std::vector<unsigned> bytes, bool intel) {
        unsigned sum = 0;
        for (const unsigned b : bytes) sum += b;
        bytes.push_back(intel ? (0x100 - (sum & 0xFF)) & 0xFF : ~sum & 0xFF);
        Lower = In.Byte() % 4 == 0;
        std::string line = Blanks() + mark;
        for (const unsigned b : bytes) line += Hex(b, 2);
        line += Blanks() + End();
        if (In.Byte() % 16 == 0) line += Blanks() + End(); // a blank line
        return line;
    }
};

std::string IntelHex(const std::vector<Record>& records, Style& style) {
    std::string text;
    for (const Record& r : records) {
        const std::uint32_t end = r.Address + static_cast<std::uint32_t>(r.Bytes.size()) - 1;
        // Below 1 MiB a segment base (02) at times, else a linear one (04).
        const bool segment = end < 0x100000 && style.In.Byte() % 2;
        const std::uint32_t base = segment ? r.Address >> 4 << 4 : r.Address & 0xFFFF0000;
        if (!segment && (end & 0xFFFF0000) != base) Fail("a record across a 64 KiB page", "", "");
        const unsigned value = segment ? base >> 4 : base >> 16;
        text += style.Line(":", {2, 0, 0, segment ? 2u : 4u, value >> 8, value & 0xFF}, true);
        const std::uint32_t offset = r.Address - base;
        std::vector<unsigned> bytes = {static_cast<unsigned>(r.Bytes.size()), offset >> 8 & 0xFF, offset & 0xFF, 0};
        bytes.insert(bytes.end(), r.Bytes.begin(), r.Bytes.end());
        text += style.Line(":", bytes, true);
    }
    return text + style.Line(":", {0, 0, 0, 1}, true);
}

std::string SRecords(const std::vector<Record>& records, Style& style) {
    std::uint32_t highest = 0;
    for (const Record& r : records) highest = std::max<std::uint32_t>(highest, r.Address + r.Bytes.size() - 1);
    const unsigned type = highest <= 0xFFFF ? 1 + style.In.Byte() % 3 : highest <= 0xFFFFFF ? 2 + style.In.Byte() % 2 : 3;
    const unsigned addressBytes = type + 1;
    std::string text = style.In.Byte() % 2 ? style.Line("S0", {3, 0, 0}, false) : "";
    for (const Record& r : records) {
        std::vector<unsigned> bytes = {static_cast<unsigned>(addressBytes + r.Bytes.size() + 1)};
        for (unsigned i = addressBytes; i-- > 0;) bytes.push_back(r.Address >> (8 * i) & 0xFF);
        bytes.insert(bytes.end(), r.Bytes.begin(), r.Bytes.end());
        text += style.Line("S" + std::to_string(type), bytes, false);
    }
    const unsigned count = static_cast<unsigned>(records.size());
    switch (style.In.Byte() % 3) {
    case 0: text += style.Line("S5", {3, count >> 8, count & 0xFF}, false); break;
    case 1: text += style.Line("S6", {4, 0, count >> 8, count & 0xFF}, false); break;
    default: break;
    }
    // S9, S8 or S7 after S1, S2 or S3: an address of 2, 3 or 4 bytes, all 0.
    const unsigned end = 10 - type;
    std::vector<unsigned> bytes(1 + addressBytes, 0);
    bytes[0] = addressBytes + 1;
    return text + style.Line("S" + std::to_string(end), bytes, false);
}

// A folder of the run's own for the texts, removed when the run ends.
struct Scratch {
    std::string Folder;
    Scratch() {
        char pattern[] = "/tmp/fuzz-store-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        Folder = pattern;
    }
    ~Scratch() {
        for (const char* name : {"/in.img", "/copy.img"}) ::unlink((Folder + name).c_str());
        ::rmdir(Folder.c_str());
    }
};

// A file of the scratch folder holding `text`, written afresh for each input.
std::string Written(const char* name, const std::string& text) {
    static const Scratch scratch;
    const std::string path = scratch.Folder + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
    return path;
}

class StringSink final : public vellomar::ByteSink {
public:
    void Write(std::span<const std::byte> bytes) override {
        Text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string Text;
};

// The engine's reading of an image text, every address from the lowest to
// the highest, as a map of the bytes that differ between fills 00 and FF
// reading (gaps read as the fill, data as itself).
ByteMap EngineMap(const std::string& path, const vellomar::ImageFormat& format) {
    ByteMap map;
    const auto zeros = vellomar::OpenImageSource(path, format, std::byte{0x00});
    const auto ones = vellomar::OpenImageSource(path, format, std::byte{0xFF});
    const std::uint64_t low = zeros->LowestAddress(), high = zeros->HighestAddress();
    std::vector<std::byte> a(static_cast<std::size_t>(high - low + 1)), b(a.size());
    zeros->SetPosition(low);
    ones->SetPosition(low);
    for (std::size_t have = 0; have < a.size();) {
        const std::size_t got = zeros->Read(std::span(a).subspan(have));
        if (got == 0) break;
        have += got;
    }
    for (std::size_t have = 0; have < b.size();) {
        const std::size_t got = ones->Read(std::span(b).subspan(have));
        if (got == 0) break;
        have += got;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] == b[i]) map[low + i] = static_cast<std::uint8_t>(a[i]);
    return map;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const bool intel = in.Byte() % 2 == 0;
    // Records of 1 to 16 bytes near a few bases, none overlapping another
    // nor (Intel HEX) crossing a 64 KiB page.
    static const std::uint32_t kBases[] = {0, 0x1000, 0xFFF0, 0x8000, 0x0800FFE0, 0x123450, 0xFFFFFF00, 0x00FFFFF0};
    const std::uint32_t base = kBases[in.Byte() % 8];
    std::vector<Record> records;
    ByteMap image;
    const unsigned count = 1 + in.Byte() % 12;
    for (unsigned i = 0; i < count && in.Left(); ++i) {
        const std::uint32_t address = base + in.Byte() % 0x60;
        const unsigned length = 1 + in.Byte() % 16;
        if (std::uint64_t{address} + length > 0x100000000ull) continue;
        if ((address & 0xFFFF0000) != ((address + length - 1) & 0xFFFF0000)) continue;
        bool free = true;
        for (unsigned k = 0; k < length; ++k) free = free && !image.count(address + k);
        if (!free) continue;
        Record record{address, {}};
        for (unsigned k = 0; k < length; ++k) {
            record.Bytes.push_back(in.Byte());
            image[address + k] = record.Bytes.back();
        }
        records.push_back(std::move(record));
    }
    if (records.empty()) return 0;
    // Any order: a few swaps the input chooses.
    for (unsigned i = in.Byte() % 8; i-- > 0;) std::swap(records[in.Byte() % records.size()], records[in.Byte() % records.size()]);

    Style style{in};
    std::string text = intel ? IntelHex(records, style) : SRecords(records, style);
    // No line end after the last line, sometimes.
    if (in.Byte() % 4 == 0) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    if (vellomar::testing::SimpleParseImage(text, intel) != image) Fail("the generated text reads otherwise", text, "");

    // The field: 1, 2, 4 or 8 bytes, from near the data's start to just past its end.
    static const unsigned kSizes[] = {1, 2, 4, 8};
    const unsigned fieldSize = kSizes[in.Byte() % 4];
    std::uint64_t address = image.begin()->first + in.Byte() % 0x70;
    if (address > 0xFFFFFFFFull - (fieldSize - 1)) address = 0x100000000ull - fieldSize;
    std::vector<std::byte> field;
    for (unsigned i = 0; i < fieldSize; ++i) field.push_back(std::byte{in.Byte()});

    const vellomar::ImageFormat& format = *vellomar::FindImageFormat(intel ? "ihex" : "srec");
    const std::string inputPath = Written("in.img", text);
    const auto source = vellomar::OpenSourceFile(inputPath);
    const int fd = ::open(inputPath.c_str(), O_RDONLY);
    StringSink sink;
    try {
        format.Patch({*source, fd, address, field, std::byte{0}}, sink);
    } catch (const std::exception& e) {
        Fail(std::string("the patch failed: ") + e.what() + " (field " + FormatHex(address, 8) + "+" +
                 std::to_string(fieldSize) + ")",
             text, sink.Text);
    }
    ::close(fd);

    ByteMap expected = image;
    for (unsigned i = 0; i < fieldSize; ++i) expected[address + i] = static_cast<std::uint8_t>(field[i]);
    const auto simple = vellomar::testing::SimpleParseImage(sink.Text, intel);
    if (!simple) Fail("the copy does not read as an image (field " + FormatHex(address, 8) + ")", text, sink.Text);
    if (*simple != expected) Fail("the copy holds other bytes (field " + FormatHex(address, 8) + ")", text, sink.Text);
    try {
        if (EngineMap(Written("copy.img", sink.Text), format) != expected)
            Fail("the engine reads the copy otherwise (field " + FormatHex(address, 8) + ")", text, sink.Text);
    } catch (const std::exception& e) {
        Fail(std::string("the engine refuses the copy: ") + e.what(), text, sink.Text);
    }
    return 0;
}
