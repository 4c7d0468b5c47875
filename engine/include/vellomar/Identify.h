#pragma once

// Finding which checksum a stored value is: every additive sum and every
// algorithm, over the ranges a firmware image usually covers, fed every way
// a device reads it, tried against the value stored in one or more files.

#include "vellomar/Algorithm.h"
#include "vellomar/ChecksumRange.h"
#include "vellomar/ResultLines.h"
#include "vellomar/UnitWidth.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace vellomar {

// One file, read into memory once: its bytes from its first address on,
// with an image's gaps read as 00 (Bytes[0]) and as FF (Bytes[1]); a binary
// has no gaps and both are the same.
struct IdentifyInput {
    std::string Name;
    bool Image = false;
    std::uint64_t Lowest = 0; // the address of the first byte (0 for a binary)
    std::shared_ptr<const std::vector<std::byte>> Bytes[2];
    std::uint64_t End() const { return Lowest + Bytes[0]->size(); }
};

// Where the stored value is, and a range to try beside the usual ones.
struct IdentifyRequest {
    std::uint64_t Address = 0;
    unsigned Size = 4; // 1 to 8 bytes, in either byte order (a sum only in 1, 2, 4 or 8)
    std::optional<ChecksumRange> Range;
    // Counted from each input's own end (one past its data's last byte)
    // where set: the field starts this many bytes before it, in place of
    // Address, so that builds of different lengths are searched together.
    std::optional<std::uint64_t> BeforeEnd = std::nullopt;
    // The same for the end of Range (one past its last byte): this many
    // bytes before each input's end, in place of its Length.
    std::optional<std::uint64_t> RangeBeforeEnd = std::nullopt;
    // The same for Range's start: this many bytes before each input's end,
    // in place of its Start.
    std::optional<std::uint64_t> RangeStartBeforeEnd = std::nullopt;
};

// The request as it holds for one input: the field at its own address and
// the range at its own length there, counted from the input's end where
// the request counts so; else the request as it is. A field that lies
// before the input's data gives an address CheckIdentifyField's callers
// refuse.
IdentifyRequest FieldIn(const IdentifyRequest& request, const IdentifyInput& input);

// A field that no file can hold a stored value in: of another size than 1
// to 8 bytes, whose end runs past the last address there is,
// FFFFFFFFFFFFFFFF (it would wrap to a small one), or counted from the end
// with fewer bytes before the end than it takes. An error in what was
// asked, whatever the files hold, so front ends report it as one.
class IdentifyFieldError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws IdentifyFieldError for such a field; front ends call it before
// any file is read, and Identify and SearchCrcModels check it first too.
void CheckIdentifyField(const IdentifyRequest& request);

// Which of the ranges tried a match came from, for the options that give it.
enum class RangeKind {
    UpToField, // from the first byte to the one before the field (--to)
    Whole,     // the first byte to the last, the field read as fill (--exclude)
    AfterField,// from just after the field to the end (--start)
    Given,     // the range asked for
    GivenWithoutField, // the range asked for, the field read as fill
};

// One combination that gives the stored value in every file.
struct IdentifyMatch {
    Algorithm Algo;
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little; // the units' byte order (and a sum's)
    UnitWidth Add = UnitWidth::One;       // the sum's width
    SumForm Form = SumForm::Sum;
    RangeKind Kind = RangeKind::Whole;
    ChecksumRange Range;                  // as the pass was asked (to the end: UINT64_MAX length)
    std::optional<ChecksumRange> Excluded;
    std::byte Fill{0};                    // what gaps and excluded bytes read as
    ByteOrder ValueOrder = ByteOrder::Little; // how the value is stored
    unsigned ValueBits = 0;               // the algorithm's width
    // Found by the polynomial search: its init and xorout were fitted to the
    // first input, so only the others tell it from chance.
    bool Searched = false;
    // Found by the search for CRCs of any width: how many bits of the
    // inputs' values went into fitting its polynomial, init and xorout
    // (the rest tell it from chance); 0 for every other match.
    unsigned Fitted = 0;
    // Found by trying every start before the field (UpToField) or every end
    // after it (AfterField), not the one range from the data's first byte
    // or to its last: Range is the longest of the `Ranges` ranges of this
    // kind that match every input.
    bool Ranged = false;
    std::uint64_t Ranges = 1;
    // A Ranged match before a field counted from the end whose start lies
    // alike before every input's end (a trailer of one size), not at one
    // address: its start is counted back from DataEnd too.
    bool StartFromEnd = false;
    // Where the inputs' data ends differ and the field is counted from each
    // one's end: the first input's end (one past its last byte), from which
    // Range and Excluded (the first input's) are counted back, so that the
    // front ends give the range as it holds for every input.
    std::optional<std::uint64_t> DataEnd;
};

struct IdentifyOutcome {
    std::vector<IdentifyMatch> Matches; // in the order tried
    std::uint64_t Tried = 0;            // combinations compared with the stored value
    std::map<unsigned, std::uint64_t> TriedByBits; // of those, by the value's width in bits
    // The ranges tried besides (every start before the field, every end
    // after it), in each input, by the value's width: what a Ranged match's
    // odds are counted against.
    std::map<unsigned, std::uint64_t> RangedTriedByBits;
};

// Tries every combination over `inputs` (all of the same layout) on
// `threads` workers (0: one per usable core). The field must lie wholly in
// every input's data; a field that does not throws std::invalid_argument
// naming the file, and one CheckIdentifyField refuses throws
// IdentifyFieldError. A stop requested through `stop` ends the search after
// the combinations under way (each a pass or a few over the data) and
// throws PassCancelled.
IdentifyOutcome Identify(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request, unsigned threads = 0,
                         std::stop_token stop = {});

// CRCs beyond the catalogue, for widths 8 and 16 where the field holds
// them: with two or more inputs whose range has the same length, the XOR of
// two inputs' messages cancels init and xorout, so every polynomial (and
// reflection) is tried against the XOR of their stored values; init and
// xorout are then solved from the first input (with inputs of one length
// only their combined effect can be known: the simplest pair is given). A
// model counts only when a pass with it gives the stored value in every
// input. Each match's Algo is a CRC with no name. `tried` receives, by
// width, the polynomials compared. The field is checked as by Identify. A
// stop requested through `stop` ends the search within the polynomials
// under way and throws PassCancelled.
std::vector<IdentifyMatch> SearchCrcModels(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request,
                                           std::map<unsigned, std::uint64_t>& tried, unsigned threads = 0,
                                           std::stop_token stop = {});

// CRCs beyond the catalogue of any width from 3 bits to the field's (at
// most 64) whose every stored value fits in it, from two or more inputs:
// the polynomial from the greatest common divisor of what init and xorout
// cancel from (two inputs of one length, or three of different lengths),
// init and xorout then from two inputs of different lengths (with one
// length only, the simplest pair that explains the value), both input and
// output reflections tried. A model counts only when a pass with it gives
// the stored value in every input; each match has Fitted set. `tried`
// receives, by width, the searches made (one per range, fill, reflection
// and byte order). The field is checked as by Identify. In a build without
// the binary-polynomial library (WideCrcSearchAvailable() false) it finds
// nothing. A stop requested through `stop` ends it after the searches under
// way (one width, reflection and byte order each) and throws PassCancelled.
std::vector<IdentifyMatch> SearchWideCrcModels(const std::vector<IdentifyInput>& inputs,
                                               const IdentifyRequest& request,
                                               std::map<unsigned, std::uint64_t>& tried, unsigned threads = 0,
                                               std::stop_token stop = {});
bool WideCrcSearchAvailable();

// The value stored in the field of `input`, read in `order`.
std::uint64_t StoredValue(const IdentifyInput& input, const IdentifyRequest& request, ByteOrder order);

} // namespace vellomar
