#include "StorePlan.h"

#include "OpenInput.h"

#include "vellomar/Algorithm.h"
#include "vellomar/FormatHex.h"
#include "vellomar/MessageName.h"

#include <algorithm>

namespace vellomar {

unsigned FieldSize(const Recipe& recipe) { return StoredSize(recipe.Settings.Algo, recipe.Add); }

StorePlan PlanStore(const Recipe& recipe, const std::string& input) {
    StorePlan plan;
    plan.Input = input;
    plan.Target = *recipe.Store;
    plan.Size = FieldSize(recipe);
    plan.Settings = recipe.Settings;
    plan.Settings.Excluded.push_back({plan.Target.Address, plan.Size});
    plan.IntoInput = plan.Target.InPlace || IsSameFile(input, plan.Target.Destination);
    return plan;
}

std::optional<std::string> StoreRefusal(const StorePlan& plan, const Recipe& recipe, std::string_view format,
                                        std::optional<std::uint64_t> inputSize) {
    const std::string& destination = plan.Target.Destination;
    try {
        CheckDestination(destination);
        if (!inputSize) return std::nullopt;
        StoreJob job;
        job.Destination = destination;
        job.Format = StoreFormat(format);
        job.Address = plan.Target.Address;
        job.Bytes.resize(plan.Size);
        const std::uint64_t growth = CopyGrowth(job, *inputSize); // refuses a field past FFFFFFFFFFFFFFFF
        if (growth == 0) return std::nullopt;
        // A padded range reaching the field (or ending right before it)
        // asks for the copy to grow so far.
        const std::optional<std::uint64_t> padEnd = PadEnd(recipe, RequestedRange(recipe));
        if ((padEnd && job.Address <= *padEnd) || growth <= kMostCopyGrowth) return std::nullopt;
        return MessageName(destination) + ": not written: the field " + FormatHex(job.Address, 8) + "+" +
               std::to_string(plan.Size) + " would make the copy " + std::to_string(growth) +
               " bytes longer than the input's " + std::to_string(*inputSize) +
               " bytes; a copy grows by at most 16 MiB unless a padded range (--pad and the range's end) reaches the field";
    } catch (const StoreError& e) {
        return e.what();
    }
}

std::vector<std::byte> StoreBytes(const StorePlan& plan, const Recipe& recipe, const ChecksumReport& report) {
    return StoredBytes(ShownValue(report, recipe), plan.Size, StoredOrder(recipe));
}

StoreJob StoreJobFor(const StorePlan& plan, const Recipe& recipe, const std::string& format,
                     const ChecksumRange& asked, const ChecksumReport& report) {
    StoreJob job;
    job.Input = plan.Input;
    job.Destination = plan.Target.Destination;
    job.InPlace = plan.IntoInput;
    job.Format = StoreFormat(format);
    job.Address = plan.Target.Address;
    job.Bytes = StoreBytes(plan, recipe, report);
    // A range to the end of the data runs to the copy's end too: an image's
    // highest address may move with the field.
    job.Range = recipe.Length || recipe.To ? asked : ChecksumRange{asked.Start, UINT64_MAX};
    job.Pad = PadEnd(recipe, asked).has_value();
    job.Settings = plan.Settings;
    job.Report = report;
    return job;
}

std::uint64_t SuggestedStoreAddress(const ChecksumRange& range, std::uint64_t end, unsigned size) {
    const ChecksumRange covered = ClipRange(range, end);
    return covered.Length >= size ? covered.Start + covered.Length - size : covered.Start;
}

std::uint64_t SuggestedStoreAddress(const Recipe& recipe, std::uint64_t end) {
    const ChecksumRange asked = RequestedRange(recipe);
    const unsigned size = FieldSize(recipe);
    const bool inside = IsAdditive(recipe.Settings.Algo) && recipe.Form != SumForm::Sum;
    const ChecksumRange read = PadEnd(recipe, asked) ? asked : ClipRange(asked, end);
    if (inside || read.Start + read.Length > UINT64_MAX - (size - 1))
        return SuggestedStoreAddress(read, std::max(end, read.Start + read.Length), size);
    return read.Start + read.Length;
}

} // namespace vellomar
