#pragma once

#include "image/records/RecordReader.h"
#include "image/records/RecordSyntax.h"
#include "vellomar/SourceFile.h"

#include <cstdint>
#include <vector>

namespace vellomar {

// Where data records' addresses start from: Intel HEX's base from its last
// 02 or 04 record (none yet: a linear base of 0); S-records keep 0.
struct AddressBase {
    std::uint32_t Base = 0;
    bool Segmented = false;
};

// A place in a text whose data records ascend: a data record's line and
// offset, its address and the base in force there. Reading from any address
// at or after it can start decoding there.
struct ImageCheckpoint {
    std::uint64_t TextOffset = 0;
    std::uint64_t Line = 0;
    std::uint32_t Address = 0;
    AddressBase Base;
};

// One data record of a text whose records do not ascend: 32 bytes each, the
// whole of what such an image holds per record besides a bounded window.
struct IndexedRecord {
    std::uint64_t TextOffset = 0;
    std::uint64_t Line = 0;
    std::uint32_t Address = 0;      // where its first byte lies
    std::uint32_t AddressField = 0; // as written on its line
    std::uint16_t Length = 0;
    std::uint16_t Chars = 0; // its line's characters, line end included

    std::uint64_t EndAddress() const { return std::uint64_t(Address) + Length; }
    std::uint64_t TextEnd() const { return TextOffset + Chars; }
};
static_assert(sizeof(IndexedRecord) == 32);

// What the open found: the image's extent and how to find its data again.
struct ImageLayout {
    std::uint64_t TextSize = 0;
    std::uint64_t Lowest = 0;
    std::uint64_t Highest = 0;
    // Each data record (with bytes) starts at or after the previous one's
    // end, in the order of the lines: the data is read by decoding the text
    // onward from the checkpoint at or below the address wanted.
    bool Ascending = true;
    std::vector<ImageCheckpoint> Checkpoints;
    // Otherwise every data record with bytes, by address.
    std::vector<IndexedRecord> Records;
};

// Checks every line of the text and returns the image's layout; any damage
// throws ImageFormatError. Reads the text once, or twice when the records do
// not ascend (the second time to index them, into an index sized once from
// the count the first reading found).
ImageLayout ScanImage(SourceFile& text, RecordSyntax syntax);

// Text bytes between two checkpoints, at least: reading from an address
// decodes at most about this much text before reaching it.
// (512 bytes in the fuzz targets' build, VELLOMAR_SMALL_BUFFERS, so that
// small texts hold many.)
#ifdef VELLOMAR_SMALL_BUFFERS
inline constexpr std::uint64_t kCheckpointSpacing = 512;
#else
inline constexpr std::uint64_t kCheckpointSpacing = 64 * 1024;
#endif

} // namespace vellomar
