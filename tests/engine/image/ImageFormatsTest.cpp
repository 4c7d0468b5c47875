// The format registry: each format's key, name and extensions, detection of
// a sample of it, lookups by key and by file name, and what its opener gives.

#include "vellomar/ImageFormat.h"
#include "vellomar/ImageSource.h"

#include "MemorySource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vellomar {
namespace {

std::unique_ptr<testing::MemorySource> TextSource(const std::string& text) {
    std::vector<std::byte> bytes(text.size());
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
    return std::make_unique<testing::MemorySource>(std::move(bytes), "sample");
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

const struct FormatCase {
    const char* Key;
    const char* Name;
    std::vector<std::string> Extensions;
    bool Image;
    // A file of the format, or for the plain file one no detector claims.
    std::string Sample;
} kCases[] = {
    {"binary", "binary", {}, false, std::string("\x7F" "ELF\0\0", 6)},
    {"ihex", "Intel HEX", {"hex", "ihx", "ihex"}, true, ":020010000102EB\n:00000001FF\n"},
    {"srec", "S-record", {"s19", "s28", "s37", "srec", "mot", "sx"}, true, "S1051000AABB85\nS9030000FC\n"},
    // An ELF32 little-endian header with one PT_LOAD of two bytes at 1000.
    {"elf", "ELF", {"elf", "axf"}, true,
     std::string("\x7F" "ELF\x01\x01\x01", 7) + std::string(9, '\0') +
         std::string("\x02\0\x28\0\x01\0\0\0\0\0\0\0\x34\0\0\0\0\0\0\0\0\0\0\0\x34\0\x20\0\x01\0\0\0\0\0\0\0", 36) +
         std::string("\x01\0\0\0\x54\0\0\0\0\x10\0\0\0\x10\0\0\x02\0\0\0\x02\0\0\0\x05\0\0\0\x01\0\0\0", 32) +
         "AB"},
};

TEST(ImageFormats, EachFormatIsOneEntryWithItsKeyNameExtensionsAndDetection) {
    ASSERT_EQ(ImageFormats().size(), std::size(kCases));
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const FormatCase& c = kCases[i];
        SCOPED_TRACE(c.Key);
        const ImageFormat* format = FindImageFormat(c.Key);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format, ImageFormats()[i]); // the registry's order is the order lists show
        EXPECT_TRUE(keys.insert(format->Key).second);
        EXPECT_EQ(format->Name, c.Name);
        EXPECT_EQ(std::vector<std::string>(format->Extensions.begin(), format->Extensions.end()), c.Extensions);
        EXPECT_EQ(format->Image, c.Image);
        ASSERT_TRUE(format->Open && format->Patch);

        for (const std::string& extension : c.Extensions) {
            EXPECT_EQ(FormatForName("fw." + extension), format) << extension;
            EXPECT_EQ(FormatForName("dir/FW." + Upper(extension)), format) << extension;
        }

        auto sample = TextSource(c.Sample);
        sample->SetPosition(3);
        EXPECT_EQ(DetectImageFormat(*sample), c.Image ? format : nullptr);
        EXPECT_EQ(sample->Position(), 0u);

        // The opener gives the plain file itself, an image format an
        // ImageSource that names its entry.
        testing::MemorySource* const raw = sample.get();
        const std::unique_ptr<SourceFile> opened = format->Open(std::move(sample), std::byte{0xFF});
        const auto* image = dynamic_cast<const ImageSource*>(opened.get());
        EXPECT_EQ(image != nullptr, c.Image);
        if (image) EXPECT_EQ(&image->Format(), format);
        else EXPECT_EQ(opened.get(), raw);
    }
    EXPECT_EQ(&BinaryFormat(), FindImageFormat("binary"));
}

TEST(ImageFormats, UnknownKeysAndNamesFindNothing) {
    for (const char* key : {"", "auto", "IHEX", "hex", "Intel HEX", "ELF", "srec "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(FindImageFormat(key), nullptr);
    }
    for (const char* name : {"", "fw", "fw.bin", "fw.", ".", "fw.hex.bin", "fw.s1", "fw.hexx", "fw hex",
                             "images.hex/fw", "fw.out", "hex"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FormatForName(name), nullptr);
    }
    // The last extension decides, wherever the folders lie.
    EXPECT_EQ(FormatForName("a.bin.hex"), FindImageFormat("ihex"));
    EXPECT_EQ(FormatForName(".S19"), FindImageFormat("srec"));
}

TEST(ImageFormats, OnlyImageFormatsOpenAsImages) {
    EXPECT_THROW(OpenImageSource(TextSource("anything"), BinaryFormat()), std::invalid_argument);
}

} // namespace
} // namespace vellomar
