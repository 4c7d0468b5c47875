#pragma once

// The body both image fuzz targets share: the input is the text of an image.
// The engine's image source must accept exactly the texts the simple parser
// accepts, refuse the others with an ImageFormatError naming the file and a
// line of the text (or none), and read an accepted image exactly as the
// simple parser's byte map says, with the fill byte wherever the map has no
// byte. The fill byte, how the text source hands out the text (in pieces or
// not), the window records out of order are read through, and where the
// reads go are derived from the input, so every input replays the same way.

#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ImageSource.h"
#include "image/RecordWindow.h"
#include "MemorySource.h"
#include "SimpleImageParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vellomar::fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

inline std::uint64_t Mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Reads [first, first + count) in pieces of the given size after one seek,
// and compares with the map and the fill.
inline void CheckRange(ImageSource& image, const std::map<std::uint64_t, std::uint8_t>& bytes, std::uint8_t fill,
                       std::uint64_t first, std::uint64_t count, std::size_t piece) {
    const std::uint64_t size = image.HighestAddress() + 1;
    const std::uint64_t inImage = first >= size ? 0 : std::min(count, size - first);
    std::vector<std::uint8_t> got(static_cast<std::size_t>(count));
    image.SetPosition(first);
    std::uint64_t done = 0;
    while (done < count) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, count - done));
        const std::size_t n = image.Read({reinterpret_cast<std::byte*>(got.data() + done), want});
        if (n == 0) break;
        if (n != want && done + n != inImage) Fail("short read inside the image at " + FormatHex(first + done, 8));
        done += n;
    }
    if (done != inImage)
        Fail("read " + std::to_string(done) + " bytes from " + FormatHex(first, 8) + ", expected " +
             std::to_string(inImage));
    auto it = bytes.lower_bound(first);
    for (std::uint64_t i = 0; i < inImage; ++i) {
        const bool data = it != bytes.end() && it->first == first + i;
        const std::uint8_t want = data ? it->second : fill;
        if (data) ++it;
        if (got[i] != want)
            Fail("byte at " + FormatHex(first + i, 8) + " is " + FormatHex(got[i], 2) + ", expected " + FormatHex(want, 2));
    }
}

// The reads every image fuzz target makes of an accepted image against the
// map: its extent; every run of data with a few bytes of fill either side,
// from the top down (so each read seeks back), in pieces of varying size
// (a long run's first 64 KiB), with the gap after each run asked whether it
// holds data; and the whole extent when it is small.
inline void CheckImageReads(ImageSource& image, const std::map<std::uint64_t, std::uint8_t>& expected,
                            std::uint8_t fill, std::uint64_t& state) {
    const std::uint64_t lowest = expected.begin()->first;
    const std::uint64_t highest = expected.rbegin()->first;
    if (image.LowestAddress() != lowest || image.HighestAddress() != highest || image.Size() != highest + 1)
        Fail("extent " + FormatHex(image.LowestAddress(), 8) + ".." + FormatHex(image.HighestAddress(), 8) +
             ", expected " + FormatHex(lowest, 8) + ".." + FormatHex(highest, 8));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (const auto& [address, byte] : expected) {
        (void)byte;
        if (!runs.empty() && runs.back().second == address) ++runs.back().second;
        else runs.push_back({address, address + 1});
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // The gap after the run holds no record byte; with a byte more at
        // either end it does. Asked between reads, which share the reader.
        if (run != runs.rbegin()) {
            const std::uint64_t gap = run->second, length = std::prev(run)->first - gap;
            if (image.HoldsData({gap, length}) || !image.HoldsData({gap - 1, length + 1}) ||
                !image.HoldsData({gap, length + 1}))
                Fail("holds data wrongly around the gap at " + FormatHex(gap, 8));
        }
        const std::uint64_t first = run->first - std::min<std::uint64_t>(run->first, 3);
        const std::uint64_t count = std::min<std::uint64_t>(run->second - first, 1 << 16) + 3;
        CheckRange(image, expected, fill, first, count, 1 + Mix(state) % 40);
    }
    if (highest - lowest < (1u << 16)) CheckRange(image, expected, fill, lowest, highest - lowest + 1, 1 + Mix(state) % 70000);
}

inline int FuzzImageText(const std::uint8_t* data, std::size_t size, const ImageFormat& format) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto expected = testing::SimpleParseImage(text, format.Key == "ihex");

    std::uint64_t state = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 0x100000001B3ull;
    const std::uint8_t fill = static_cast<std::uint8_t>(Mix(state));
    const std::uint64_t pieces = Mix(state);
    // Records out of order are read through windows; most inputs get small
    // ones, so that a text of a few lines already needs several.
    const std::uint64_t shape = Mix(state);
    const WindowLimits limits = shape % 4 == 0
                                    ? WindowLimits{}
                                    : WindowLimits{1 + shape / 4 % 512, 1 + static_cast<std::size_t>(shape >> 32) % 40};

    std::vector<std::byte> bytes(size);
    if (size) std::memcpy(bytes.data(), data, size);
    auto text_source = std::make_unique<testing::MemorySource>(std::move(bytes), "fuzz.txt");
    if (pieces % 4 == 0) text_source->CapReadsAt(1 + pieces / 4 % 300);

    std::unique_ptr<ImageSource> image;
    try {
        image = OpenRecordImage(std::move(text_source), format.Key == "ihex" ? RecordSyntax::IntelHex : RecordSyntax::SRecord,
                                format, std::byte{fill}, limits);
    } catch (const ImageFormatError& e) {
        if (expected) Fail(std::string("refused a text the simple parser accepts: ") + e.what());
        const std::string message = e.what();
        const std::string prefix = "Cannot read image \"fuzz.txt\"";
        if (message.rfind(prefix, 0) != 0) Fail("message without the file: " + message);
        const std::uint64_t lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (e.Line() > lines || e.OtherLine() > lines || (e.OtherLine() && e.OtherLine() <= e.Line()))
            Fail("message names lines the text does not have: " + message);
        return 0;
    }
    if (!expected) Fail("accepted a text the simple parser refuses");

    CheckImageReads(*image, *expected, fill, state);
    // And past the end.
    CheckRange(*image, *expected, fill, image->HighestAddress(), 5, 2);
    return 0;
}

} // namespace vellomar::fuzz
