/*
 * Splits a stored-value check around a checksum pass: VerifySettings prepares it, CheckStored
 * takes its report and reads the field, CheckVerdict words the result. The report must come from a
 * pass with those settings at the same address, or the field's own bytes would enter the computed
 * value.
 */
#include "VerifyStored.h"

#include "StorePlan.h"

#include "vellomar/FormatHex.h"

#include <vector>

namespace vellomar {

PassSettings VerifySettings(const Recipe& recipe, std::uint64_t address) {
    PassSettings settings = recipe.Settings;
    settings.Excluded.push_back({address, FieldSize(recipe)});
    return settings;
}

StoredCheck CheckStored(const Recipe& recipe, SourceFile& source, std::uint64_t address, const ChecksumReport& report) {
    StoredCheck check;
    check.Size = FieldSize(recipe);
    const std::vector<std::byte> computed = StoredBytes(ShownValue(report, recipe), check.Size, StoredOrder(recipe));
    const auto number = [&](const std::vector<std::byte>& bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Picks the most significant byte first: little-endian bytes 27 CF 1E 4E are read from
            // the last and give 4E1ECF27.
            const std::size_t at = StoredOrder(recipe) == ByteOrder::Big ? i : bytes.size() - 1 - i;
            value = value << 8 | std::to_integer<std::uint64_t>(bytes[at]);
        }
        return value;
    };
    check.Computed = number(computed);

    std::vector<std::byte> field(check.Size);
    source.SetPosition(address);
    std::size_t have = 0;
    // A read may give fewer bytes than asked, so it repeats until nothing comes; a partly read
    // field leaves Stored empty, which never equals Computed.
    while (have < field.size())
        if (const std::size_t got = source.Read(std::span(field).subspan(have))) have += got;
        else break;
    if (have == field.size()) check.Stored = number(field);
    return check;
}

std::string CheckVerdict(const StoredCheck& check) {
    if (check.Ok()) return "OK";
    const int digits = static_cast<int>(2 * check.Size);
    return "FAILED (stored " + (check.Stored ? FormatHex(*check.Stored, digits) : std::string("nothing")) +
           ", computed " + FormatHex(check.Computed, digits) + ")";
}

} // namespace vellomar
