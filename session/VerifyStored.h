#pragma once

// Checking a value stored in a file (vellomar-sum --verify, the window's
// Verify Stored Value): the recipe's value computed with the field read as
// the fill byte, as it was when the value was stored, compared with the
// bytes the field holds, read in the stored byte order.

#include "Recipe.h"

#include "vellomar/ChecksumReport.h"
#include "vellomar/PassSettings.h"
#include "vellomar/SourceFile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellomar {

struct StoredCheck {
    unsigned Size = 0; // the field's bytes
    // The field's bytes as a number in the stored order; none when the
    // field lies past the data, where nothing is stored.
    std::optional<std::uint64_t> Stored;
    std::uint64_t Computed = 0; // the shown value, as many bytes as the field takes
    bool Ok() const { return Stored == Computed; }
};

// The settings the check's pass runs with: the recipe's, with the field at
// `address` (its value's size) read as the fill byte.
PassSettings VerifySettings(const Recipe& recipe, std::uint64_t address);

// Compares the value `report` gives under the recipe with what the field at
// `address` of `source` (opened as the recipe's input) holds. Read errors
// throw FileReadError.
StoredCheck CheckStored(const Recipe& recipe, SourceFile& source, std::uint64_t address, const ChecksumReport& report);

// "OK", or "FAILED (stored 4E1ECF27, computed 27CF1E4E)", each value in as
// many digits as its field holds ("nothing" stored past the data).
std::string CheckVerdict(const StoredCheck& check);

} // namespace vellomar
