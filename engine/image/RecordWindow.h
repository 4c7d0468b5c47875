#pragma once

#include "image/ImageScan.h"
#include "image/records/RecordReader.h"
#include "image/records/RecordSyntax.h"
#include "vellomar/ImageSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellomar {

// How much of an image whose records do not ascend is decoded at once: a
// window of at most `Bytes` addresses and at most `Records` records (each
// costs 8 bytes while the window loads).
struct WindowLimits {
    std::uint64_t Bytes = 32 * 1024 * 1024;
    std::size_t Records = 1024 * 1024;
};

// Text bytes a window's load reads at most, as a multiple of the characters
// of the lines holding its records.
inline constexpr std::uint64_t kWindowReadFactor = 3;

// Reads an image whose records do not ascend through one window of its
// memory. A read that reaches data outside the window loads the window that
// starts there: the records that lie in it are taken in the order of their
// lines, the text read in runs from one record's line to another's, so each
// load reads the text once at most, and no more than kWindowReadFactor times
// the text of the window's own lines. A pass front to back thus reads at
// most kWindowReadFactor times the text whatever the order of the records,
// with memory bounded by the limits (and the index, 32 bytes a record). The
// windows from a place to the end are made alike in size, so that none is
// left with a small part of the records strewn through the whole text.
class RecordWindow {
public:
    RecordWindow(const std::vector<IndexedRecord>& records, std::byte fill, WindowLimits limits);

    // Fills [at, stop) of the image into `out`, decoding through `reader`;
    // `at` advances as bytes are delivered. A record that is no longer on
    // its line as indexed throws RecordFault with the line (the text changed).
    void Read(RecordReader& reader, std::byte* out, std::uint64_t& at, std::uint64_t stop);

    // Forgets the window, so that the next read loads afresh.
    void Forget() { low_ = high_ = 0; }

private:
    void Load(RecordReader& reader, std::uint64_t at, std::size_t first);

    const std::vector<IndexedRecord>& records_;
    std::byte fill_;
    WindowLimits limits_;
    // The window's memory: addresses [low_, high_), fill where no record
    // gives a byte.
    std::vector<std::byte> bytes_;
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    // The window's records in text order, while it loads: each its text
    // offset above its place among the window's records.
    std::vector<std::uint64_t> order_;
};

// Opens `text` as an image of record syntax `syntax` (see OpenImageSource),
// which reports itself and its errors as `format`, the window an
// out-of-order image is read through set by `limits`: what a text-record
// format's Open calls, and tests that make the window small. The image
// keeps a reference to `format`, so it must be the registry's entry.
std::unique_ptr<ImageSource> OpenRecordImage(std::unique_ptr<SourceFile> text, RecordSyntax syntax,
                                             const ImageFormat& format, std::byte fill, WindowLimits limits = {});

} // namespace vellomar
