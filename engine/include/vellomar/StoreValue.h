#pragma once

// Storing a computed checksum into a copy of the file it was computed over:
// a binary, an Intel HEX or an S-record file, written in its own format,
// proved and only then put in place.

#include "vellomar/Algorithm.h"
#include "vellomar/ByteSink.h"
#include "vellomar/ChecksumRange.h"
#include "vellomar/ChecksumReport.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/PassSettings.h"
#include "vellomar/UnitWidth.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellomar {

// The bytes a stored value takes: the add width for the sum; the value's
// width rounded up to whole bytes for the others (CRC-5: 1, CRC-32: 4,
// Fletcher-16: 2).
unsigned StoredSize(const Algorithm& algorithm, UnitWidth addWidth);

// The low `size` bytes of `value` as they lie in the file, in `order`.
std::vector<std::byte> StoredBytes(std::uint64_t value, unsigned size, ByteOrder order);

struct StoreJob {
    std::string Input;       // the file the value was computed over
    std::string Destination; // where the patched copy goes (Input for in place)
    bool InPlace = false;
    // The input's format, whose patcher writes the copy; nullptr for the
    // plain file (BinaryFormat).
    const ImageFormat* Format = nullptr;
    // Where the value goes (a file offset, or an image address) and its
    // bytes in file order.
    std::uint64_t Address = 0;
    std::vector<std::byte> Bytes;
    // The calculation, to be run again over the copy: it must give Report
    // again, so that the value stored is the copy's own and storing again
    // changes nothing. Range is the range as asked (not as the first pass
    // clipped it): a field past the data makes the copy longer, and a range
    // that reaches past the data would then read more of the copy than of
    // the input. Settings must exclude the field; Settings.Fill is also what
    // extends a binary up to a field past its end.
    ChecksumRange Range;
    PassSettings Settings;
    ChecksumReport Report;
    // The range was read as asked, past the data as the fill byte
    // (PaddedSource), and the copy is read so too.
    bool Pad = false;
    // Test seam: wraps the temporary file's sink (e.g. to fail at a byte).
    std::function<std::unique_ptr<ByteSink>(std::unique_ptr<ByteSink>)> WrapSink;
};

// Milliseconds spent in each step, for --debug and the benchmark.
struct StoreTimes {
    double Writing = 0;  // the patched copy written to the temporary file
    double Flushing = 0; // fsync of the file, then of its folder after the rename
    double Checking = 0; // the copy read back and the calculation run again
};

// The copy read back right, but the same calculation over it gives another
// report (Copy) than over the input: the value would not be the copy's own.
// Nothing was written.
class StoredValueNotOwn : public StoreError {
public:
    StoredValueNotOwn(const std::string& message, ChecksumReport copy) : StoreError(message), Copy(copy) {}
    ChecksumReport Copy;
};

// Whether two names reach one file (same device and inode, or on Windows the
// same volume and file index, through links of either kind); false when
// either cannot be looked up.
bool IsSameFile(const std::string& a, const std::string& b);

// How many bytes longer than the input (`inputSize` bytes) the patched copy
// of a binary will be: what a field past its end adds, the fill up to the
// field and the field's bytes past the end; 0 when the field lies within
// it, and 0 for an image, whose copy grows only by the few records that
// take field bytes no record held. StoreError, naming the destination and
// the field, when a binary's copy would be longer than FFFFFFFFFFFFFFFF
// bytes, the largest size a file can have.
std::uint64_t CopyGrowth(const StoreJob& job, std::uint64_t inputSize);

// Refuses, with StoreError naming `destination` as given, a name the
// patched copy may not be written to. A copy goes to a regular file, or
// through symbolic links to one (the links stay, the file they lead to is
// replaced), or to a new name in an existing folder. Anything else is
// refused: an empty name, a folder or a name ending in a separator, a link
// to a folder, a device, a FIFO, a socket, a link that loops or leads to
// nothing, a name in a folder that does not exist, a file of the kernel's
// pseudo-file systems, and a link through them (/proc/self/fd/1,
// /dev/stdout: a process's open file, whose place a rename would take).
// It looks only at names, so front ends call it before any calculation;
// StoreInCopy calls it first too.
void CheckDestination(const std::string& destination);

// Writes the input with the field replaced into a temporary file in the
// destination's folder, flushes it, reads it back (the field holds the
// bytes, every other address reads as in the input, the calculation gives
// the same report) and renames it over the destination, keeping the mode of
// the file it replaces. On any failure the destination is untouched, the
// temporary file is gone, and StoreError (or the engine's file and image
// errors) is thrown. Refused before anything is read or written: a
// destination CheckDestination refuses, a binary's field
// past the last offset (CopyGrowth), and a copy larger than the input that
// needs more than the free space of the destination's disk.
//
// The copy is written by the input's format (its Patch, in
// image/formats/). Binary: a copy with the field's bytes replaced; a field past the end
// extends it, the bytes between the old end and the field being the fill.
// Intel HEX and S-record: every line that holds no byte of the field is
// copied byte for byte; a record holding some is rewritten with the new
// bytes and checksum, keeping its type, address, length, blanks, line end
// and letter case. Field bytes no record holds go into new data records
// before the first data record above them (or the end record), with
// extended-address records around them in Intel HEX so that every other
// record still reads at its old address; S5/S6 counts after them are raised.
// ELF: the field must lie inside one loadable segment's file bytes (by load
// address); the bytes at the matching file offsets are replaced and every
// other byte of the file stays as it was. A field outside every segment's
// file bytes is refused (StoreError): it needs a section of its own in the
// linker script.
StoreTimes StoreInCopy(const StoreJob& job);

} // namespace vellomar
