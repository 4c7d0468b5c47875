#pragma once

// What the user asked for, whichever front end asked: the command line's
// options, the window's fields and menus, or the match the search found.
// Front ends turn their own input into a Recipe and show what comes of it;
// the rest of the session works from the Recipe alone.

#include "Symbols.h"

#include "vellomar/ChecksumRange.h"
#include "vellomar/ChecksumReport.h"
#include "vellomar/PassSettings.h"
#include "vellomar/ResultLines.h"
#include "vellomar/SourceFile.h"
#include "vellomar/UnitWidth.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellomar {

// How a file is read, by its key as --input spells it: a key of the format
// registry ("binary", the plain file's; "ihex", "srec"), or "auto" for
// whichever image format the file's first bytes name.
inline constexpr const char* kBinaryInput = "binary";
inline constexpr const char* kAutoInput = "auto";

// Where a computed value is stored: its address (a file offset, or an image
// address) and the file the patched copy becomes.
struct StoreTarget {
    std::uint64_t Address = 0;
    std::string Destination; // the copy, or the input itself when InPlace
    bool InPlace = false;
};

struct Recipe {
    // The range: a start offset (an image's lowest address, or 0, when
    // none), then a length, or the offset of the last byte, or neither for
    // everything to the end. Never both a length and a last byte.
    std::optional<std::uint64_t> Start;
    std::optional<std::uint64_t> Length;
    std::optional<std::uint64_t> To;
    PassSettings Settings; // read width, byte order, excluded ranges, fill, algorithm
    // The additive sum's shown width and form; other algorithms have their own.
    UnitWidth Add = UnitWidth::One;
    SumForm Form = SumForm::Sum;
    std::string Input = kBinaryInput;
    // The range is read as asked even where it reaches past the data (a
    // binary's end, below an image's lowest or above its highest record),
    // those bytes reading as the fill byte, instead of being clipped to the
    // data.
    bool Pad = false;
    std::optional<StoreTarget> Store;
    // The byte order a stored value lies in; none: the units' (Settings.Order).
    std::optional<ByteOrder> StoreOrder;
    // Where a stored value is checked (--verify): its field's address.
    std::optional<std::uint64_t> Verify;
    // Where a stored value is identified (--identify): its field.
    std::optional<ChecksumRange> Identify;
    // The address options given by linker symbols, until ResolveSymbols
    // sets their fields (which hold stand-ins meanwhile) for a file.
    std::vector<SymbolicAddress> Symbolic;
};

// The byte order the recipe's value is stored and read back in.
ByteOrder StoredOrder(const Recipe& recipe);

// Where the data ends for a padded read of `range`: the range's end, when
// the recipe pads and the range has one (a range to the end of the data has
// nothing to pad); else none.
std::optional<std::uint64_t> PadEnd(const Recipe& recipe, const ChecksumRange& range);

// The source a pass under the recipe reads over `range` of `data`: `data`
// read on past its data up to PadEnd as the fill byte (PaddedSource), and
// as `data` alone when the recipe does not pad. Both front ends run their
// passes over it; `data` must outlive it.
std::unique_ptr<SourceFile> PassSource(SourceFile& data, const Recipe& recipe, const ChecksumRange& range);

// The range the recipe asks of a file read as its bytes: from Start (or 0),
// Length bytes, up to To, or to the end however large (the pass clips it).
// To must not lie before Start less one (the option table refuses it).
ChecksumRange RequestedRange(const Recipe& recipe);

// The range the recipe asks of data that lies from `lowest` up to `end`
// (exclusive): an image's memory, or a file's bytes from 0. Start defaults
// to `lowest`, the end to `end`; a Start past the end gives an empty range
// there. Nothing when To lies below the start (an image whose lowest
// address is above To).
std::optional<ChecksumRange> RangeOverData(const Recipe& recipe, std::uint64_t lowest, std::uint64_t end);

// The shown value, the second line and both lines of a pass made under the
// recipe: the additive sum at its add width and in its form, another
// algorithm's value as it is.
std::uint64_t ShownValue(const ChecksumReport& report, const Recipe& recipe);
std::string ValueLine(const ChecksumReport& report, const Recipe& recipe);
std::string ResultText(const ChecksumReport& report, const Recipe& recipe);

} // namespace vellomar
