// Intel HEX and S-record images read as memory: what each record type gives,
// every refusal with its exact message, reads anywhere in large images in
// either record order, and texts that change after the open.

#include "vellomar/ImageSource.h"
#include "image/RecordWindow.h"
#include "pass/PassInternal.h"

#include "vellomar/ChecksumPass.h"
#include "vellomar/FileErrors.h"
#include "vellomar/ImageFormatError.h"
#include "ImageWriter.h"
#include "MemorySource.h"
#include "ReferencePass.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sys/stat.h>

namespace vellomar {
namespace {

using testing::ImageBytes;
using testing::ImageRecordData;
using testing::MemorySource;
using testing::TempDir;

// These bind to the registry's own entries rather than copies, because the detection test compares
// the pointer it gets back with &kHex and &kSrec. The lookups run while the file's globals are set
// up, before a test starts, so a key the registry does not know would be dereferenced as null
// there.
const ImageFormat& kHex = *FindImageFormat("ihex");
const ImageFormat& kSrec = *FindImageFormat("srec");

// The text goes in as a std::string so that it can hold NUL bytes, which some refused texts need.
// The copy is skipped for an empty text because data() of an empty vector may be null, which
// memcpy does not accept even for zero bytes. The path is what the error messages quote.
std::unique_ptr<MemorySource> TextSource(const std::string& text, const std::string& path) {
    std::vector<std::byte> bytes(text.size());
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
    return std::make_unique<MemorySource>(std::move(bytes), path);
}

std::unique_ptr<ImageSource> OpenText(const std::string& text, const ImageFormat& format, std::byte fill = std::byte{0},
                                      const std::string& path = "image.txt") {
    return OpenImageSource(TextSource(text, path), format, fill);
}

// `count` bytes from `address`, read in pieces of at most `piece`.
std::vector<std::uint8_t> ReadImage(SourceFile& image, std::uint64_t address, std::size_t count,
                                    std::size_t piece = kPassBlockBytes) {
    // The buffer starts out zeroed, so an image filled with 00 could not show whether a gap was
    // really written; callers that care use another fill as well.
    std::vector<std::uint8_t> bytes(count);
    image.SetPosition(address);
    std::size_t done = 0;
    while (done < count) {
        // The smaller of `piece` and what is still missing is requested, so a read can neither
        // exceed the piece size under test nor write past the vector.
        const std::size_t got = image.Read(
            {reinterpret_cast<std::byte*>(bytes.data() + done), std::min(piece, count - done)});
        // A read of zero bytes is the end of the image. Without this exit, a request that runs
        // past the highest address would loop forever.
        if (got == 0) break;
        done += got;
    }
    // Cutting the vector to the bytes received makes a short read show up as a size difference
    // when the caller compares it with the expected bytes.
    bytes.resize(done);
    return bytes;
}

// What opening the text throws, or nothing.
std::optional<ImageFormatError> OpenError(const std::string& text, const ImageFormat& format) {
    try {
        // The path depends on the format because the fault table spells out whole messages,
        // including "image.hex" or "image.s19". The opened image is dropped at once, as only the
        // refusal matters here.
        OpenText(text, format, std::byte{0}, format == kHex ? "image.hex" : "image.s19");
    } catch (const ImageFormatError& e) {
        // Only ImageFormatError is turned into a result. Another exception type leaves this helper
        // and fails the calling test.
        return e;
    }
    return std::nullopt;
}

// Bytes from `first` to `last` as the image should hold them: `spans` of
// data (address and bytes as hex digits), `fill` elsewhere.
std::vector<std::uint8_t> Expected(std::uint64_t first, std::uint64_t last, std::uint8_t fill,
                                   const std::vector<std::pair<std::uint64_t, std::string>>& spans) {
    // Both ends are inclusive, hence the + 1. Each span must lie inside first to last, since the
    // index is not checked. With first 1001B, the span {10020, "A1A2A3"} puts A1 at index 5, and i
    // = 1 takes the digits "A2" from offset 2 and puts them at index 6.
    std::vector<std::uint8_t> bytes(last - first + 1, fill);
    for (const auto& [address, hex] : spans)
        for (std::size_t i = 0; i < hex.size() / 2; ++i)
            bytes[address + i - first] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// One text that must open, with the memory it stands for. Lowest and Highest are the addresses of
// the first and last data bytes, both inclusive; Data lists the spans that hold record bytes, and
// every address between them that is not listed must read as the fill.
struct ValidCase {
    const char* Name;
    ImageFormat Format;
    std::string Text;
    std::uint64_t Lowest;
    std::uint64_t Highest;
    std::vector<std::pair<std::uint64_t, std::string>> Data;
};

// Every record type and the layouts the readers must accept. The bytes were
// checked with srec_cat's hex dump of the same texts.
TEST(ImageSource, GivesTheMemoryEachRecordTypeDescribes) {
    // Intel checksums bring the sum of all bytes to zero: 04+00+10+00+01+02+03+04 is 1E, so the
    // record ends in E2. S-records store the inverted sum instead: 06+10+00+01+02+03 is 1C, giving
    // E3. Segment 1000 times 16 plus offset 0020 is 10020. In the case with two base records, the
    // segment base 12340 is replaced by the linear base 20000, not added to it, so offset 0005
    // lands at 20005.
    const ValidCase cases[] = {
        {"Intel 00 data, 01 end, 16-bit addresses", kHex, ":0400100001020304E2\n:00000001FF\n", 0x10, 0x13,
         {{0x10, "01020304"}}},
        {"Intel 02 segment base: segment * 16 + offset", kHex, ":020000021000EC\n:03002000A1A2A3F7\n:00000001FF\n",
         0x10020, 0x10022, {{0x10020, "A1A2A3"}}},
        {"Intel 04 linear base: upper 16 bits", kHex, ":02000004ABCD82\n:020100005AA5FE\n:00000001FF\n", 0xABCD0100,
         0xABCD0101, {{0xABCD0100, "5AA5"}}},
        {"Intel 03 and 05 start addresses give nothing", kHex,
         ":0400000312345678E5\n:0400000500000100F6\n:010000007788\n:00000001FF\n", 0, 0, {{0, "77"}}},
        {"Intel the last base record wins", kHex, ":020000021234B6\n:020000040002F8\n:01000500EE0C\n:00000001FF\n",
         0x20005, 0x20005, {{0x20005, "EE"}}},
        {"Intel a linear base runs on past offset FFFF", kHex, ":020000040001F9\n:04FFFE0001020304F5\n:00000001FF\n",
         0x1FFFE, 0x20001, {{0x1FFFE, "01020304"}}},
        {"Intel no base runs on past offset FFFF", kHex, ":04FFFE0001020304F5\n:00000001FF\n", 0xFFFE, 0x10001,
         {{0xFFFE, "01020304"}}},
        {"Intel any address order, gaps, an empty data record", kHex,
         ":0200200020219D\n:020010001011CD\n:00001800E8\n:01003000309F\n:00000001FF\n", 0x10, 0x30,
         {{0x10, "1011"}, {0x20, "2021"}, {0x30, "30"}}},
        {"Intel lower case, CRLF, blanks around records, blank lines, no final line end", kHex,
         "\r\n  \t\n :0400100001020304e2 \r\n\r\n\t:00000001ff", 0x10, 0x13, {{0x10, "01020304"}}},
        {"Intel the top of the address space", kHex,
         ":02000004FFFFFC\n:10FFF000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF89\n:00000001FF\n", 0xFFFFFFF0, 0xFFFFFFFF,
         {{0xFFFFFFF0, "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF"}}},
        {"S0 header, S1 data, S5 count, S9 end", kSrec, "S00600004844521B\nS1061000010203E3\nS5030001FB\nS9030000FC\n",
         0x1000, 0x1002, {{0x1000, "010203"}}},
        {"S2 data with 24-bit addresses, S8 end", kSrec, "S206123456AABBF8\nS804000000FB\n", 0x123456, 0x123457,
         {{0x123456, "AABB"}}},
        {"S3 data with 32-bit addresses, S7 end", kSrec, "S30680000000CCAD\nS70500000000FA\n", 0x80000000,
         0x80000000, {{0x80000000, "CC"}}},
        {"S6 count, no end record", kSrec, "S104000011EA\nS104000122D8\nS604000002F9\n", 0, 1, {{0, "1122"}}},
        {"S-record any address order, CRLF, lower case", kSrec, "S1040020aa31\r\nS1040010bb30\r\nS9030000fc\r\n",
         0x10, 0x20, {{0x10, "BB"}, {0x20, "AA"}}},
        {"S3 at the top of the address space", kSrec, "S315FFFFFFF0000102030405060708090A0B0C0D0E0F85\n",
         0xFFFFFFF0, 0xFFFFFFFF, {{0xFFFFFFF0, "000102030405060708090A0B0C0D0E0F"}}},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The second fill proves that gaps take the value passed to the open. With 00 alone, a
        // reader that left the gap bytes untouched would pass too, since ReadImage hands it a
        // zeroed buffer.
        for (std::uint8_t fill : {0x00, 0xA5}) {
            const auto image = OpenText(c.Text, c.Format, std::byte{fill});
            EXPECT_EQ(image->Format(), c.Format);
            EXPECT_EQ(image->LowestAddress(), c.Lowest);
            EXPECT_EQ(image->HighestAddress(), c.Highest);
            // Positions in the image are addresses counted from 0, so the size is the highest
            // address plus one, however high the data starts. For data up to FFFFFFFF that is
            // 100000000, which no longer fits 32 bits.
            EXPECT_EQ(image->Size(), c.Highest + 1);
            // From a little below the lowest address, where fill stands, to
            // past the end, where nothing is read.
            const std::uint64_t first = c.Lowest - std::min<std::uint64_t>(c.Lowest, 5);
            // The request asks for nine bytes more than the image has. For data at 10 to 13, first
            // is 0B, 18 bytes are requested and 9 must come back. Taking at most c.Lowest off the
            // lowest address keeps `first` from wrapping below zero when the data starts at 0.
            EXPECT_EQ(ReadImage(*image, first, c.Highest - first + 10), Expected(first, c.Highest, fill, c.Data));
            // One byte at a time from the top down, each after a seek back.
            const auto whole = Expected(first, c.Highest, fill, c.Data);
            // The test comes before the decrement, so the body sees the highest address down to
            // `first` and the loop also ends properly when `first` is 0, where a plain a >= first
            // would never turn false. Reading downwards means that no read continues from where
            // the one before it stopped.
            for (std::uint64_t a = c.Highest + 1; a-- > first;)
                ASSERT_EQ(ReadImage(*image, a, 1), std::vector<std::uint8_t>{whole[a - first]}) << a;
        }
    }
}

// One text that must be refused. Message is the complete what() text and not a fragment, so a
// change of wording, line number or column in the reader has to be made here as well.
struct FaultCase {
    const char* Name;
    ImageFormat Format;
    std::string Text;
    ImageErrorKind Kind;
    std::string Message;
};

// Each damaged or ambiguous text is refused at the open with its own message.
TEST(ImageSource, RefusesDamagedAndAmbiguousTextsNamingTheLine) {
    using enum ImageErrorKind;
    // The two prefixes must name the same paths that OpenError picks for each format.
    const std::string h = "Cannot read image \"image.hex\"";
    const std::string s = "Cannot read image \"image.s19\"";
    // An Intel line needs 10 digits plus two per counted byte, so byte count 05 calls for 20. An
    // S-record needs 3 plus two per counted byte, as its count includes address and checksum: 07
    // calls for 17. Columns count from 1 with the start character included. Texts with a NUL are
    // built with an explicit length, and the literals are split after an escape so that the
    // following digits or letters do not become part of it.
    const FaultCase cases[] = {
        // Intel HEX
        {"checksum", kHex, ":0400100001020304E3\n:00000001FF\n", Checksum,
         h + " at line 1. The record's checksum is E3, but its bytes give E2"},
        {"byte count above the line's bytes", kHex, ":0100000011EE\n:0500100001020304E1\n:00000001FF\n", Syntax,
         h + " at line 2. The byte count 05 calls for 20 hex digits after \":\", but the line holds 18"},
        {"byte count below the line's bytes", kHex, ":0300100001020304E2\n:00000001FF\n", Syntax,
         h + " at line 1. The byte count 03 calls for 16 hex digits after \":\", but the line holds 18"},
        {"odd number of digits", kHex, ":0400100001020304E\n:00000001FF\n", Syntax,
         h + " at line 1. The byte count 04 calls for 18 hex digits after \":\", but the line holds 17"},
        {"too short for any record", kHex, ":00000001\n", Syntax,
         h + " at line 1. The line holds 8 hex digits after \":\", too few for a record (at least 10)"},
        {"letter that is no hex digit", kHex, ":04001000010G0304E2\n:00000001FF\n", Syntax,
         h + " at line 1. \"G\" at column 13 is not a hex digit"},
        {"control character", kHex, std::string(":0400\0" "1000010203E2\n", 19), Syntax,
         h + " at line 1. Byte 00 at column 6 is not a hex digit"},
        {"blank inside a record", kHex, "\n:04 00100001020304E2\n:00000001FF\n", Syntax,
         h + " at line 2. \" \" at column 4 is not a hex digit"},
        {"unknown record type", kHex, ":0400100001020304E2\n:00000006FA\n:00000001FF\n", Syntax,
         h + " at line 2. The record type 06 is unknown"},
        {"end-of-file record with data", kHex, ":0400100001020304E2\n:020000010000FD\n", Syntax,
         h + " at line 2. The record type 01 needs the byte count 00, not 02"},
        {"base record of the wrong size", kHex, ":03000004000100F8\n:00000001FF\n", Syntax,
         h + " at line 1. The record type 04 needs the byte count 02, not 03"},
        {"data after the end-of-file record", kHex, ":0400100001020304E2\n:00000001FF\n:01002000AA35\n", AfterEnd,
         h + " at line 3. Text follows the end-of-file record on line 2"},
        {"anything after the end-of-file record", kHex, ":0400100001020304E2\n:00000001FF\n\n \nend\n", AfterEnd,
         h + " at line 5. Text follows the end-of-file record on line 2"},
        {"no end-of-file record", kHex, ":0400100001020304E2\n", NoEnd,
         h + ". The file ends without an end-of-file record"},
        {"data past FFFFFFFF", kHex,
         ":02000004FFFFFC\n:11FFF000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF0088\n:00000001FF\n", Address,
         h + " at line 2. The record's data runs from FFFFFFF0 to 100000000, past the top of the 32-bit address "
             "space"},
        {"data past the end of its segment", kHex, ":020000021000EC\n:04FFFE0001020304F5\n:00000001FF\n", Address,
         h + " at line 2. The record's data runs past offset FFFF of segment 1000; it is not clear whether it wraps"},
        {"overlap, records out of order", kHex,
         ":0400100001020304E2\n:01003000AA25\n:03000E00BBCCDD8B\n:00000001FF\n", Overlap,
         h + " at lines 1 and 3. Both records give address 00000010"},
        {"overlap, records in order", kHex, ":0400100001020304E2\n:02001200BBCC65\n:00000001FF\n", Overlap,
         h + " at lines 1 and 2. Both records give address 00000012"},
        {"the same record twice, through two bases", kHex,
         ":020000040001F9\n:0100000011EE\n:020000021000EC\n:0100000011EE\n:00000001FF\n", Overlap,
         h + " at lines 2 and 4. Both records give address 00010000"},
        {"no data", kHex, ":0000000000\n:00000001FF\n", NoData, h + ". No record in the file holds data"},
        {"empty file", kHex, "", Empty, h + ". The file is empty"},
        {"blank lines alone", kHex, "\n \r\n\t\n", Empty, h + ". The file holds no records"},
        {"binary file", kHex, std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), Syntax,
         h + " at line 1. The line starts with byte 7F, not with \":\""},
        {"S-record given as Intel HEX", kHex, "S1061000010203E3\n", Syntax,
         h + " at line 1. The line starts with \"S\", not with \":\""},
        {"line too long", kHex, ":" + std::string(1100, '0') + "\n", Syntax,
         h + " at line 1. The line is longer than 1024 characters"},
        // S-record
        {"S checksum", kSrec, "S1061000010203E4\n", Checksum, s + " at line 1. The record's checksum is E4, but its bytes give E3"},
        {"S byte count", kSrec, "S1071000010203E3\n", Syntax,
         s + " at line 1. The byte count 07 calls for 17 hex digits after \"S\", but the line holds 15"},
        {"S too short", kSrec, "S10\n", Syntax,
         s + " at line 1. The line holds 2 hex digits after \"S\", too few for a record (at least 5)"},
        {"S letter that is no hex digit", kSrec, "S1061000010Z03E3\n", Syntax,
         s + " at line 1. \"Z\" at column 12 is not a hex digit"},
        {"S type that is no digit", kSrec, "SX061000010203E3\n", Syntax,
         s + " at line 1. \"X\" at column 2 is not a hex digit"},
        {"S4 is no type", kSrec, "S1061000010203E3\nS4030000FC\n", Syntax, s + " at line 2. The record type S4 is unknown"},
        {"S9 with data", kSrec, "S1061000010203E3\nS904000000FB\n", Syntax,
         s + " at line 2. The record type S9 needs the byte count 03, not 04"},
        {"S1 without room for its address", kSrec, "S10200FD\n", Syntax,
         s + " at line 1. The record type S1 needs a byte count of at least 03, not 02"},
        {"S5 count disagrees", kSrec, "S1061000010203E3\nS5030002FA\n", Count,
         s + " at line 2. The count record gives 0002 data records, but 0001 come before it"},
        {"S6 count disagrees", kSrec, "S104000011EA\nS604000002F9\nS104000122D8\n", Count,
         s + " at line 2. The count record gives 000002 data records, but 000001 come before it"},
        {"data after the end record", kSrec, "S1061000010203E3\nS9030000FC\nS1040020AA31\n", AfterEnd,
         s + " at line 3. Text follows the S9 end record on line 2"},
        {"S data past FFFFFFFF", kSrec, "S316FFFFFFF0000102030405060708090A0B0C0D0E0F1074\n", Address,
         s + " at line 1. The record's data runs from FFFFFFF0 to 100000000, past the top of the 32-bit address "
             "space"},
        {"S overlap", kSrec, "S1061000010203E3\nS1041002AA3F\n", Overlap, s + " at lines 1 and 2. Both records give address 00001002"},
        {"S no data", kSrec, "S00600004844521B\nS9030000FC\n", NoData, s + ". No record in the file holds data"},
        {"S empty file", kSrec, "", Empty, s + ". The file is empty"},
        {"binary file as S-record", kSrec, std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), Syntax,
         s + " at line 1. The line starts with byte 7F, not with \"S\""},
        {"Intel HEX given as S-record", kSrec, ":00000001FF\n", Syntax, s + " at line 1. The line starts with \":\", not with \"S\""},
    };
    // The trace names the case in each failure. The ASSERT below keeps an empty optional from
    // being dereferenced, and it ends the whole test, so the cases after a text that wrongly opens
    // are not run.
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<ImageFormatError> e = OpenError(c.Text, c.Format);
        ASSERT_TRUE(e);
        // what() is compared with a std::string, so this compares the characters and not the
        // pointers.
        EXPECT_EQ(e->what(), c.Message);
        EXPECT_EQ(e->Kind(), c.Kind);
        EXPECT_EQ(e->Path(), c.Format == kHex ? "image.hex" : "image.s19");
    }
}

// A line holds at most 1024 characters before its line end, whether that
// is LF or CR LF; a blank line as much as a record padded with blanks.
TEST(ImageSource, ALineHoldsAtMost1024CharactersBeforeEitherLineEnd) {
    // std::cref lets the braced list refer to the two registry entries; listing kHex and kSrec
    // directly would copy them into the list.
    for (const ImageFormat& format : {std::cref(kHex), std::cref(kSrec)}) {
        const std::string record = format == kHex ? ":0400100001020304E2" : "S1061000010203E3";
        const std::string end = format == kHex ? ":00000001FF" : "S9030000FC";
        for (const std::string lineEnd : {"\n", "\r\n"}) {
            for (const bool blank : {false, true}) {
                for (const std::size_t chars : {std::size_t{1024}, std::size_t{1025}}) {
                    // The line comes out at exactly `chars` characters: the 19 characters of the
                    // Intel record take 1005 or 1006 blanks. Blanks after a record are allowed, so
                    // the length is the only thing that can get the line refused.
                    const std::string line =
                        blank ? std::string(chars, ' ') : record + std::string(chars - record.size(), ' ');
                    const std::string text = line + lineEnd + (blank ? record + lineEnd : "") + end + lineEnd;
                    SCOPED_TRACE(std::string(format.Name) + (lineEnd == "\n" ? " LF, " : " CRLF, ") +
                                 (blank ? "blank line of " : "record line of ") + std::to_string(chars));
                    const std::optional<ImageFormatError> e = OpenError(text, format);
                    if (chars == 1024) {
                        // The streamed part is evaluated only when the expectation fails, so an
                        // empty optional is not dereferenced when the text opens as it should.
                        EXPECT_FALSE(e) << e->what();
                        continue;
                    }
                    ASSERT_TRUE(e);
                    EXPECT_EQ(e->Line(), 1u);
                    // Only the tail of the message is looked for, because the path before it
                    // differs between the two formats.
                    EXPECT_NE(std::string(e->what()).find("at line 1. The line is longer than 1024 characters"),
                              std::string::npos)
                        << e->what();
                }
            }
        }
    }
}

// A stream cannot be read again, nor asked its size: refused before any
// read, naming it.
// Standard input is told to name the file; a named stream (a pipe, or a
// pseudo-file that gives no size) to be copied to a regular file.
TEST(ImageSource, RefusesAStream) {
    // The path alone selects the message: "-" gets the advice to name the file, another path the
    // advice to copy it.
    const struct {
        const char* Path;
        const char* Message;
    } cases[] = {
        {"-", "Cannot read image \"-\". An Intel HEX or S-record image cannot be read from a stream such as standard "
              "input; name the file"},
        {"/proc/self/status", "Cannot read image \"/proc/self/status\". An Intel HEX or S-record image cannot be read "
                              "from a stream (a pipe, a device, or a file that gives no size), which reads only once; "
                              "copy it to a regular file first"},
    };
    for (const auto& c : cases) {
        // The text is a valid image, so being a stream is the only reason left for refusing it.
        auto stream = TextSource(":0400100001020304E2\n:00000001FF\n", c.Path);
        stream->ActAsStream();
        bool read = false;
        // The hook records whether the source was read at all. A stream gives its bytes only once,
        // so a refusal that came after a read would already have used up part of the input.
        stream->BeforeEachRead([&](MemorySource&) { read = true; });
        try {
            OpenImageSource(std::move(stream), kHex);
            ADD_FAILURE() << "opened a stream";
        } catch (const ImageFormatError& e) {
            EXPECT_STREQ(e.what(), c.Message);
            EXPECT_EQ(e.Kind(), ImageErrorKind::Stream);
            EXPECT_EQ(e.Path(), c.Path);
            EXPECT_EQ(e.Line(), 0u);
        }
        // This stands outside the catch block so that it is checked on either outcome.
        EXPECT_FALSE(read);
    }
}

// The bytes of `records` from `first` for `count` bytes, `fill` where none.
std::vector<std::uint8_t> Expected(const std::map<std::uint64_t, std::uint8_t>& image, std::uint64_t first,
                                   std::size_t count, std::uint8_t fill) {
    // This overload takes the expected bytes from a map of single addresses, where the one above
    // takes spans of hex digits. lower_bound skips everything below `first`, so bytes outside the
    // requested range are ignored and addresses missing from the map keep the fill.
    std::vector<std::uint8_t> bytes(count, fill);
    for (auto it = image.lower_bound(first); it != image.end() && it->first < first + count; ++it)
        bytes[it->first - first] = it->second;
    return bytes;
}

// Images whose text is several times the reader's buffer and checkpoint
// spacing, with records in address order (read through checkpoints) and
// out of it (read through the index), read whole and then at random
// places, forwards and back, in random sizes; the text source also hands
// over its text in small pieces.
TEST(ImageSource, ReadsLargeImagesAnywhereInEitherRecordOrder) {
    for (const bool shuffled : {false, true}) {
        for (const ImageFormat& format : {std::cref(kHex), std::cref(kSrec)}) {
            // Zero means that the text source is left uncapped. 777 makes records straddle the
            // borders between reads, so the parser has to carry a partial line over.
            for (const std::size_t textPiece : {0, 777}) {
                SCOPED_TRACE(std::string(shuffled ? "shuffled " : "ascending ") + std::string(format.Name) +
                             (textPiece ? ", small text reads" : ""));
                const std::vector<ImageRecordData> records =
                    testing::RandomImageRecords(shuffled ? 5 : 6, 0x0800FF00, 40, 20000, shuffled);
                const auto image = ImageBytes(records);
                const std::string text = format == kHex ? testing::WriteIntelHex(records, shuffled ? "\r\n" : "\n")
                                                        : testing::WriteSRecords(records, shuffled ? "\r\n" : "\n");
                // The size is asserted because the test depends on it: a text that fitted the
                // reader's buffer would pass without using checkpoints or the index.
                ASSERT_GT(text.size(), 1000000u);
                auto textSource = TextSource(text, "big");
                // The cap has to be set before the source is moved into the image, as the pointer
                // is empty afterwards.
                if (textPiece) textSource->CapReadsAt(textPiece);
                const auto source = OpenImageSource(std::move(textSource), format, std::byte{0x5C});
                const std::uint64_t lowest = image.begin()->first;
                const std::uint64_t highest = image.rbegin()->first;
                ASSERT_EQ(source->LowestAddress(), lowest);
                ASSERT_EQ(source->HighestAddress(), highest);

                EXPECT_EQ(ReadImage(*source, lowest, highest - lowest + 1),
                          Expected(image, lowest, highest - lowest + 1, 0x5C));
                // Reads anywhere, each after asking whether its range holds
                // data, which moves the same reader.
                std::mt19937 random(7);
                // Counts the ranges found to hold no data, so that the end of the loop can tell
                // whether that answer was tested at all.
                int gaps = 0;
                for (int i = 0; i < 200; ++i) {
                    // Starts run from 100 below the lowest address to 99 above the highest, so
                    // reads that begin in the leading fill and reads that begin past the end both
                    // occur.
                    std::uint64_t at = lowest - 100 + random() % (highest - lowest + 200);
                    // Every fourth read may be up to 70000 bytes long; the others stay within 600,
                    // so that many of them fall inside a few records.
                    std::size_t count = 1 + random() % (i % 4 == 0 ? 70000 : 600);
                    if (i % 3 == 1) { // within the next gap between records
                        // This walks from the first data byte at or after `at` to the last byte of
                        // its unbroken run, which is where a gap begins.
                        auto last = image.lower_bound(at);
                        while (last != image.end() && std::next(last) != image.end() &&
                               std::next(last)->first == last->first + 1)
                            ++last;
                        // The last run of the image has no gap after it. In that case the random
                        // place chosen above is kept.
                        if (last != image.end() && std::next(last) != image.end()) {
                            // Say the run ends at 100 and the next data byte is at 108. The range
                            // then starts at 101 or 102 and has 1 to 8 bytes: 101 with 7 bytes
                            // stops just short of 108 and holds nothing, with 8 bytes it includes
                            // 108. Both sides of the edge are therefore reached.
                            at = last->first + 1 + random() % 2;
                            count = 1 + random() % (std::next(last)->first - last->first);
                        }
                    }
                    const std::size_t piece = 1 + random() % 5000;
                    // The part of the request that lies inside the image. With the highest address
                    // at 1FF, a read of 600 bytes from 1FE gives 2. Starts past the end are
                    // handled first, because the subtraction is unsigned and would wrap.
                    const std::size_t inImage = at > highest ? 0 : std::min<std::uint64_t>(count, highest + 1 - at);
                    // The expected answer comes from the map alone: the range holds data when the
                    // first byte at or after its start lies before its end.
                    const auto data = image.lower_bound(at);
                    const bool holds = data != image.end() && data->first < at + count;
                    ASSERT_EQ(source->HoldsData({at, count}), holds) << at << "+" << count;
                    gaps += !holds;
                    ASSERT_EQ(ReadImage(*source, at, count, piece), Expected(image, at, inImage, 0x5C)) << at;
                }
                // Without at least one empty range, a HoldsData that answered true every time
                // would pass the loop.
                EXPECT_GT(gaps, 0);
            }
        }
    }
}

// Whether a range holds data, at the edges of records and gaps, for a range
// with no bytes and one running to the top of the address space.
TEST(ImageSource, SaysWhetherARangeHoldsAnyRecordByte) {
    // Data at 1000 to 1003, 1008, and 20000 to 20001.
    const std::vector<ImageRecordData> records = {{0x1000, {1, 2, 3, 4}}, {0x1008, {5}}, {0x20000, {6, 7}}};
    // 1004 with 4 bytes ends at 1007, just before the byte at 1008, and a fifth byte reaches it.
    // 1009 plus 1EFF7 is 20000, an end that is not part of the range, so one byte more turns the
    // answer. An empty range holds nothing even where a record byte stands. From 1005 with the
    // largest length, start plus length wraps to 1004 in 64 bits, and the answer must still be
    // true.
    const struct {
        std::uint64_t Start;
        std::uint64_t Length;
        bool Holds;
    } cases[] = {
        {0, 0x1000, false},           {0, 0x1001, true},     {0x1003, 1, true},
        {0x1004, 4, false},           {0x1004, 5, true},     {0x1009, 0x1EFF7, false},
        {0x1009, 0x1EFF8, true},      {0x20001, 1, true},    {0x20002, 0x100, false},
        {0x1000, 0, false},           {0, UINT64_MAX, true}, {0x1005, UINT64_MAX, true},
        {0x20002, UINT64_MAX, false},
    };
    // Reversing the records gives a text out of address order. The same table must hold for it,
    // since the order of the lines does not change the memory they describe.
    for (const bool reversed : {false, true}) {
        std::vector<ImageRecordData> order = records;
        if (reversed) std::reverse(order.begin(), order.end());
        for (const ImageFormat& format : {std::cref(kHex), std::cref(kSrec)}) {
            const auto image =
                OpenText(format == kHex ? testing::WriteIntelHex(order) : testing::WriteSRecords(order), format);
            for (const auto& c : cases)
                EXPECT_EQ(image->HoldsData({c.Start, c.Length}), c.Holds)
                    << (reversed ? "reversed " : "") << format.Name << " " << std::hex << c.Start << "+"
                    << c.Length;
        }
    }
}

// Records in no address order at all, over many windows: a pass front to
// back reads the text a bounded number of times (counted at the source),
// and the opening twice, whatever the order.
TEST(ImageSource, AShuffledImageReadsItsTextABoundedNumberOfTimes) {
    // The records are generated in order and then mixed across the whole image with a fixed seed,
    // so neighbouring addresses can stand anywhere in the text and each run sees the same mixture.
    std::vector<ImageRecordData> records = testing::RandomImageRecords(11, 0x20000000, 40, 50000, false);
    std::shuffle(records.begin(), records.end(), std::mt19937(12));
    const auto image = ImageBytes(records);
    const std::uint64_t lowest = image.begin()->first, highest = image.rbegin()->first;
    for (const ImageFormat& format : {std::cref(kHex), std::cref(kSrec)}) {
        const std::string text = format == kHex ? testing::WriteIntelHex(records) : testing::WriteSRecords(records);
        ASSERT_GT(text.size(), 2000000u);
        // The limits go down to 1000 bytes or 20 records for a window. The bound on reading must
        // stay the same however many windows the image falls into.
        for (const WindowLimits limits : {WindowLimits{}, WindowLimits{64 * 1024, 1500}, WindowLimits{1000, 20}}) {
            SCOPED_TRACE(std::string(format.Name) + ", windows of " + std::to_string(limits.Bytes) +
                         " bytes, " + std::to_string(limits.Records) + " records");
            auto counted = TextSource(text, "shuffled");
            // The image takes over ownership of the source, but the object itself stays where it
            // is, so this reference can go on reading its counter for as long as `source` lives.
            const MemorySource& raw = *counted;
            // The image is opened one level lower than in the other tests because the window
            // limits are passed in here.
            const auto source =
                OpenRecordImage(std::move(counted), format == kHex ? RecordSyntax::IntelHex : RecordSyntax::SRecord,
                                format, std::byte{0x5C}, limits);
            // For a text of 2,000,000 bytes the open may read at most 4,000,000.
            EXPECT_LE(raw.BytesRead(), 2 * text.size());
            // The reads of the open are noted here and taken off below, so that the pass is
            // measured on its own.
            const std::uint64_t opening = raw.BytesRead();
            EXPECT_EQ(ReadImage(*source, lowest, highest - lowest + 1),
                      Expected(image, lowest, highest - lowest + 1, 0x5C));
            EXPECT_LE(raw.BytesRead() - opening, kWindowReadFactor * text.size());
        }
    }
}

// The pass reads an image as it reads any file.
TEST(ImageSource, TheChecksumPassReadsItUnchanged) {
    const std::vector<ImageRecordData> records = testing::RandomImageRecords(9, 0x100, 8, 3000, true);
    const auto image = ImageBytes(records);
    const auto source = OpenText(testing::WriteIntelHex(records), kHex, std::byte{0xFF});
    // The expected bytes start at address 0 and not at the lowest data address, so that an index
    // into them equals the address the ranges use. The fill must match the one the image was
    // opened with.
    const std::vector<std::uint8_t> expected = Expected(image, 0, source->HighestAddress() + 1, 0xFF);
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(expected.data()), expected.size());
    // The three ranges are the whole image, a part that starts at the odd address 123, where no
    // unit wider than one byte is aligned, and one whose length of 100000000 runs far past the end
    // of the image.
    for (const ChecksumRange range : {ChecksumRange{0, source->Size()}, ChecksumRange{0x123, 0x1000},
                                      ChecksumRange{source->LowestAddress(), 0x100000000ull}}) {
        for (const UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight}) {
            const PassSettings settings{width, ByteOrder::Big, {{0x200, 9}}, std::byte{0xFF}, {}};
            // The same range and settings go to both sides, once read through the image and once
            // from plain bytes in memory, so a difference points to how the image is read.
            EXPECT_EQ(RunChecksumPass(*source, range, settings), testing::ReferencePass(bytes, range, settings));
        }
    }
}

// The text's lines, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
    // The text must end with a line end. If it did not, find would give npos, npos + 1 is 0, and
    // the loop would begin again at the start. "a\nb\n" gives "a\n" and "b\n".
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// The inverse of Lines: joining all the lines gives the text back byte for byte, so offsets in the
// joined part are offsets in the text.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line;
    return text;
}

// A text that changes after the open is never read as if it had not: a new
// size fails every size and read at once; a record that no longer checks,
// or no longer sits where it did, fails the read that reaches it.
TEST(ImageSource, ATextChangedAfterTheOpenFailsTheRead) {
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "records out of order" : "records in order");
        const std::vector<ImageRecordData> records = testing::RandomImageRecords(3, 0, 30, 5000, shuffled);
        const std::string text = testing::WriteIntelHex(records);
        const std::uint64_t size = ImageBytes(records).rbegin()->first + 1;

        auto grows = TextSource(text, "grows.hex");
        MemorySource& grown = *grows;
        const auto grownImage = OpenImageSource(std::move(grows), kHex);
        // An added line end would leave the records just as valid, so what gives this change away
        // is the size of the text, even before a line is parsed.
        grown.Bytes().push_back(std::byte{'\n'});
        EXPECT_THROW(grownImage->Size(), FileReadError);
        try {
            ReadImage(*grownImage, 0, size);
            ADD_FAILURE() << "read a grown text";
        } catch (const FileReadError& e) {
            EXPECT_STREQ(e.what(),
                         "Cannot read file \"grows.hex\" at offset 00000000. The file changed after the image was opened");
        }

        // Two edits that keep the size and the line ends: one digit of a data
        // record (its checksum no longer holds), and two data records of the
        // same length trading places (each still checks).
        std::vector<std::string> lines = Lines(text);
        // In a line ":LLAAAATT..." the type stands at offsets 7 and 8 and the data begins at 9.
        // The search starts a third of the way in, so the edited record has others before it, and
        // skips base records, whose type is not 00.
        std::size_t first = lines.size() / 3;
        while (lines[first].compare(7, 2, "00") != 0) ++first;
        // The partner must have the same length, or the lines between the two would move and the
        // swap would change more than the order of two records.
        std::size_t second = first + 1;
        while (lines[second].size() != lines[first].size() || lines[second].compare(7, 2, "00") != 0) ++second;
        std::string digitEdited = text;
        // The length of the lines before the record plus 9 is the offset of its first data digit
        // in the text.
        char& digit = digitEdited[Join({lines.begin(), lines.begin() + first}).size() + 9];
        // The new digit differs from the old one in every case. As the upper digit of its byte, it
        // changes the record's sum by a multiple of 16 below 256, so the old checksum cannot still
        // fit.
        digit = digit == '0' ? '1' : '0';
        // Both records remain valid in themselves, so a check of the checksums alone would miss
        // this edit; only the place where each address is found has changed.
        std::swap(lines[first], lines[second]);
        const std::string swapped = Join(lines);

        for (const std::string& edited : {digitEdited, swapped}) {
            auto edits = TextSource(text, "edited.hex");
            MemorySource& raw = *edits;
            const auto image = OpenImageSource(std::move(edits), kHex);
            // The bytes are overwritten inside the source that the image already holds. This
            // relies on both edits having kept the length of the text, which also means that the
            // size check cannot notice them.
            std::memcpy(raw.Bytes().data(), edited.data(), edited.size());
            try {
                ReadImage(*image, 0, size);
                ADD_FAILURE() << "read an edited text";
            } catch (const FileReadError& e) {
                // The line number is left open, since it depends on the edit and on the order in
                // which the reader goes through the text.
                EXPECT_NE(std::string(e.what()).find("The file changed after the image was opened (line "),
                          std::string::npos)
                    << e.what();
            }
            // Put back, the text reads again.
            std::memcpy(raw.Bytes().data(), text.data(), text.size());
            // A failed read must not leave the reader in a broken state: the same image, not a new
            // one, has to give every byte once the text is as it was.
            EXPECT_EQ(ReadImage(*image, 0, size), Expected(ImageBytes(records), 0, size, 0));
        }
    }
}

// A read error of the text's source reaches the caller as the source's own
// FileReadError, at the open and at a read.
TEST(ImageSource, ReadErrorsOfTheTextPropagate) {
    const std::string text = testing::WriteSRecords(testing::RandomImageRecords(4, 0, 4, 70000, false));
    auto failing = TextSource(text, "failing.s19");
    // Set before the open, so the failure hits while the text is being scanned for the first time.
    failing->FailReadsReaching(100);
    EXPECT_THROW(OpenImageSource(std::move(failing), kSrec), FileReadError);

    auto later = TextSource(text, "later.s19");
    MemorySource& raw = *later;
    const auto source = OpenImageSource(std::move(later), kSrec);
    // Set after the open has succeeded, so only the later read can fail. Reading the whole image
    // has to pass the middle of the text, whichever place the reader starts from.
    raw.FailReadsReaching(text.size() / 2);
    EXPECT_THROW(ReadImage(*source, 0, source->HighestAddress() + 1), FileReadError);
}

// Opening goes through OpenSourceFile: its refusals hold for images, and a
// real file reads as its text says.
TEST(ImageSource, OpensFilesThroughTheSourceFileRules) {
    TempDir dir;
#ifdef _WIN32
    const std::string fifo = "NUL"; // no FIFOs in a Windows folder: a device instead
#else
    const std::string fifo = (dir.Path() / "fifo.hex").string();
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. An
    // open that did not check the kind of file first would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    const std::string dirPath = dir.Path().string();
    // The explicit length of 8 keeps the NUL and what follows it. A C string ends at the NUL, so
    // passing the path on unchecked would open "a", which is created below for that reason: the
    // mistake would then succeed and be noticed.
    const std::string nul = dirPath + std::string("/a\0b.hex", 8); // would open "a"
    dir.Write("a", {});
    // Gives the refusal's message, or "opened" when there was none, so that one comparison covers
    // both outcomes. Exceptions other than FileOpenError pass through and fail the test.
    const auto openError = [](const std::string& path) -> std::string {
        try {
            OpenImageSource(path, kHex);
        } catch (const FileOpenError& e) {
            return e.what();
        }
        return "opened";
    };
    EXPECT_EQ(openError(fifo), "Cannot open file \"" + fifo + "\". Not a regular file or block device"); // no hang
    EXPECT_EQ(openError(dirPath), "Cannot open file \"" + dirPath + "\". Is a directory");
    EXPECT_THROW(OpenImageSource(nul, kHex), FileOpenError);
    EXPECT_EQ(openError(dirPath + "/missing.hex"),
              "Cannot open file \"" + dirPath + "/missing.hex\". No such file or directory");

    const std::string text = "S1061000010203E3\n";
    const std::string path = dir.WriteText("real.s19", text);
    const auto source = OpenImageSource(path, kSrec, std::byte{0xEE});
    EXPECT_EQ(source->Path(), path);
    // Ten bytes are requested from FFE. Two of fill come before the data at 1000 to 1002, and the
    // image ends there, so only five arrive.
    EXPECT_EQ(ReadImage(*source, 0xFFE, 10), (std::vector<std::uint8_t>{0xEE, 0xEE, 1, 2, 3}));
}

// The same through a real file edited in place on disk between the open and
// the read, as a build that rewrites the image while the window has it open.
TEST(ImageSource, AFileEditedOnDiskAfterTheOpenFailsTheRead) {
    TempDir dir;
    const std::string text = ":0400100001020304E2\n:00000001FF\n";
    const std::string path = dir.WriteText("edited.hex", text);
    const auto source = OpenImageSource(path, kHex);
    {
        // Opening for both input and output keeps the file's contents, where output alone would
        // truncate it. The inner block closes the stream, which puts the change on disk before the
        // image is read.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        // Offset 10 is the upper-to-lower second digit of the first data byte, 01, which becomes
        // 09. The sum grows from 1E to 26 and would need the checksum DA, but the record still
        // says E2.
        file.seekp(10);
        file.put('9'); // :040010000(1 -> 9)020304E2: the checksum no longer holds
    }
    try {
        ReadImage(*source, 0x10, 4);
        ADD_FAILURE() << "read a file edited on disk";
    } catch (const FileReadError& e) {
        // The two numbers in the message belong to different things: the offset is the address in
        // the image at which the read failed, the line is the place in the text.
        EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + path +
                                             "\" at offset 00000010. The file changed after the image was opened (line 1)");
        EXPECT_EQ(e.Kind(), ReadErrorKind::Changed);
        EXPECT_EQ(e.Line(), 1u);
        EXPECT_EQ(e.Offset(), 0x10u);
    }
}

// The CLI's --input auto: the first character that is not blank decides.
TEST(ImageSource, DetectsTheFormatFromTheFirstCharacter) {
    // The blanks skipped are spaces, tabs and line ends; a NUL is not one of them, so it ends the
    // search without a match. A lower-case "s" is not taken for an S-record either.
    const struct {
        std::string Text;
        const ImageFormat* Format;
    } cases[] = {
        {":00000001FF\n", &kHex},
        {"S9030000FC\n", &kSrec},
        {"\r\n \t\n\n  :garbage", &kHex},
        {std::string(10000, ' ') + "S", &kSrec}, // past the first read
        {"", nullptr},
        {" \n\r\t", nullptr},
        {"s1061000010203E3", nullptr},
        {std::string("\0:", 2), nullptr},
        {"\x7F" "ELF", nullptr},
        {"# :comment", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 20));
        auto source = TextSource(c.Text, "detect");
        // With three bytes for each read, the colon of ":garbage" at offset 8 arrives only with
        // the third one, so detection has to go on across several reads.
        source->CapReadsAt(3);
        // Detection must start from the beginning wherever the source stands. From offset 5 the
        // first case would show a "0" and match nothing.
        source->SetPosition(5);
        EXPECT_EQ(DetectImageFormat(*source), c.Format);
        // The source is left at its start, on a match or without one, so that whoever opens it
        // next sees the whole text.
        EXPECT_EQ(source->Position(), 0u);
    }
}

// What the window's Open Firmware Image and --input auto share: the file as
// the image its first character names, or the file left as it was.
TEST(ImageSource, OpensTheDetectedImageOrLeavesTheFileAlone) {
    // The variable has the base type because the call takes the pointer by reference and empties
    // it when it makes an image; a pointer to MemorySource would not bind to that parameter.
    std::unique_ptr<SourceFile> hex = TextSource(":020010000102EB\n:020020000A0BC9\n:00000001FF\n", "a.hex");
    const std::unique_ptr<ImageSource> image = OpenDetectedImage(hex, std::byte{0xEE});
    ASSERT_TRUE(image);
    EXPECT_FALSE(hex);
    EXPECT_EQ(image->Format(), kHex);
    // The range is a start and a length. The data lies at 10 to 11 and 20 to 21, so from 10 to the
    // last byte it is 12 bytes in hex, the gap included.
    EXPECT_EQ(DefaultImageRange(*image), (ChecksumRange{0x10, 0x12}));
    // Address 11 is the last byte of the first record; 12 and 13 lie in the gap and give the fill
    // passed to the open.
    EXPECT_EQ(ReadImage(*image, 0x11, 3), (std::vector<std::uint8_t>{0x02, 0xEE, 0xEE}));

    std::unique_ptr<MemorySource> elf = TextSource("\x7F" "ELF", "a.out");
    // The address is kept before the pointer is moved, to prove below that the caller still holds
    // the very same object and not one that was opened again.
    MemorySource* const kept = elf.get();
    std::unique_ptr<SourceFile> binary = std::move(elf);
    EXPECT_FALSE(OpenDetectedImage(binary));
    EXPECT_EQ(binary.get(), kept);
    EXPECT_EQ(kept->Position(), 0u);
}

} // namespace
} // namespace vellomar
