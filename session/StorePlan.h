#pragma once

// Storing a recipe's value in a patched copy, prepared once for both front
// ends: the field's size, the field read as the fill byte so that the value
// does not depend on what the field holds now (and a calculation over the
// copy with the same options gives it again), whether the copy replaces the
// input, and the job for the store once the pass has its report.

#include "Recipe.h"

#include "vellomar/ChecksumRange.h"
#include "vellomar/ChecksumReport.h"
#include "vellomar/PassSettings.h"
#include "vellomar/StoreValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

struct StorePlan {
    std::string Input; // the file the value is computed over
    StoreTarget Target;
    unsigned Size = 0;     // the field's bytes (StoredSize)
    PassSettings Settings; // the recipe's, with the field excluded: the pass runs with these
    // The destination is the input itself, by this name or another (a
    // link): the copy then replaces it.
    bool IntoInput = false;
};

// The bytes the recipe's value takes in the file: the add width for the
// additive sum, the algorithm's width in whole bytes otherwise.
unsigned FieldSize(const Recipe& recipe);

// The plan for the recipe's Store target (which it must have) over `input`.
StorePlan PlanStore(const Recipe& recipe, const std::string& input);

// The most a binary's copy may grow past the input's end when no padded
// range reaches the field: a field further out is far more likely a typing
// error than a copy wanted that large.
inline constexpr std::uint64_t kMostCopyGrowth = std::uint64_t{16} << 20;

// Why the plan must not be carried out, found before any work (before the
// pass), in words for the user; none when it may. In this order: a
// destination CheckDestination refuses (named as given); for an input read
// as its bytes (`format`, an input key, and `inputSize`, its size; none
// when the input could not be looked at, which the pass then reports), a
// field running past FFFFFFFFFFFFFFFF, and a copy that would grow more than
// the recipe asks for: by more than kMostCopyGrowth, unless a padded range
// (--pad and a range's end) reaches the field or ends right before it. An
// image's copy grows by a few records at most.
std::optional<std::string> StoreRefusal(const StorePlan& plan, const Recipe& recipe, std::string_view format,
                                        std::optional<std::uint64_t> inputSize);

// The value's bytes as they lie in the file: the shown value of the report,
// in the field's size and the recipe's byte order.
std::vector<std::byte> StoreBytes(const StorePlan& plan, const Recipe& recipe, const ChecksumReport& report);

// The job for the store after the pass with the plan's settings over the
// range `asked` gave `report` over the input read as `format` (an input
// key: "binary", or the image format the copy is written in). The check
// runs the same request over the copy: the range as asked, not as the pass
// clipped it, so that a value that would not be the copy's own (a range
// reaching past the data, which a field past it extends) is refused.
StoreJob StoreJobFor(const StorePlan& plan, const Recipe& recipe, const std::string& format,
                     const ChecksumRange& asked, const ChecksumReport& report);

// Where a value of `size` bytes goes unless the user says otherwise: into
// the last bytes `range` covers of data ending at `end`, or at its start
// when it covers fewer. However near 2^64 the range ends, it is clipped
// without wrapping.
std::uint64_t SuggestedStoreAddress(const ChecksumRange& range, std::uint64_t end, unsigned size);

// Where the recipe's value goes unless the user says otherwise, over data
// ending at `end`: a sum in two's or ones' complement form, which makes its
// range sum to a fixed value, into the range's last bytes (as above); any
// other value (a CRC, Fletcher, Adler, a plain sum) right after the range,
// so that it is not read as part of what it checks. The range is the one
// the pass reads: as asked when the recipe pads it, else clipped to `end`.
// Where the bytes after the range would run past 2^64, its last bytes.
std::uint64_t SuggestedStoreAddress(const Recipe& recipe, std::uint64_t end);

} // namespace vellomar
