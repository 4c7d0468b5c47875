#include "SumFile.h"

#include "ExitCodes.h"
#include "HelpText.h"
#include "OpenInput.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ImageSource.h"
#include "vellomar/MessageName.h"
#include "vellomar/ParallelPass.h"

#include <stdexcept>

namespace vellomar::cli {

namespace {

// Why a range that gave no whole unit holds no data, or nothing when it gave
// one. `end` is where the data ends (the file's size, or the highest
// address + 1), when known; `lowest` the image's lowest data address.
std::string NoDataReason(const ChecksumRange& asked, const ChecksumReport& report, std::optional<std::uint64_t> end,
                         bool image, std::uint64_t lowest) {
    const bool belowData = image && report.Length > 0 && report.Start + report.Length <= lowest;
    if (report.Units > 0 && !belowData) return {};
    if (image && (report.Start >= *end || belowData))
        return "the image's data lies from " + FormatHex(lowest, 8) + " to " + FormatHex(*end - 1, 8);
    if (asked.Length == 0) return "its length is 0";
    if (report.Length == 0)
        return end                 ? "the file ends at " + FormatHex(*end, 8)
               : report.Start == 0 ? std::string("the input is empty")
                                   : "the input ends at or before " + FormatHex(report.Start, 8);
    return "its " + std::to_string(report.Length) + (report.Length == 1 ? " byte makes" : " bytes make") +
           " no whole " + std::to_string(UnitBytes(report.Read)) + "-byte unit";
}

void Warn(FileSum& result, const std::string& path, const std::string& reason) {
    if (!reason.empty()) result.Warning = path + ": the range holds no data: " + reason;
}

// A range asked past the data's end (`end`), when not padded: the pass
// clips it there, which the user may not expect of a range given up to a
// flash's top.
void WarnClipped(FileSum& result, const std::string& path, const CommandLine& line, const ChecksumRange& asked,
                 std::uint64_t end) {
    if (!result.Warning.empty() || line.Pad || asked.Length == UINT64_MAX || asked.Start >= end) return;
    if (asked.Length <= end - asked.Start) return;
    const std::uint64_t last = asked.Length > UINT64_MAX - asked.Start ? UINT64_MAX : asked.Start + asked.Length - 1;
    result.Warning = path + ": the range is clipped to the data, which ends at " + FormatHex(end - 1, 8) +
                     ", not " + FormatHex(last, 8) + "; --pad reads the rest as the fill byte";
}

void Failed(FileSum& result, std::string message, std::string_view kind, int error) {
    result.Error = std::move(message);
    result.ErrorKind = kind;
    result.ErrorErrno = error;
    result.Status = kExitFileError;
}

ChecksumReport RunPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                       PassThreads threads) {
    if (ThreadBudget* const* budget = std::get_if<ThreadBudget*>(&threads))
        return RunParallelChecksumPass(file, range, settings, **budget);
    return RunParallelChecksumPass(file, range, settings, std::get<unsigned>(threads));
}

} // namespace

bool HasImageName(std::string_view path) { return FormatForName(path) != nullptr; }

namespace {

// Catches what stops a file's pass or its symbols' resolution, as the
// file's failure.
template <typename Work>
void Reporting(FileSum& result, const std::string& path, Work work) {
    try {
        work();
    } catch (const AddressError& e) {
        // A symbol the file cannot resolve is a mistake in the command.
        Failed(result, e.what(), e.Kind(), 0);
        result.Status = kExitUsage;
    } catch (const FileOpenError& e) {
        Failed(result, e.what(), KindName(e.Kind()), e.Errno());
    } catch (const FileReadError& e) {
        Failed(result, e.what(), KindName(e.Kind()), e.Errno());
    } catch (const ImageFormatError& e) {
        // What the file was read as, even when its text failed to read so.
        if (e.Format()) result.Input = e.Format()->Key;
        Failed(result, e.what(), KindName(e.Kind()), 0);
    } catch (const std::exception& e) {
        // A fault of the program's own, not of the file; still one file's
        // failure, named, and the other files go on.
        Failed(result, MessageName(path) + ": internal error: " + e.what(), "internal", 0);
    }
}

void SumOpened(FileSum& result, const std::string& path, const CommandLine& line, const OpenedInput& input,
               PassThreads threads) {
    if (!input.Image) {
        SourceFile& file = *input.Source;
        result.Range = RequestedRange(line);
        std::optional<std::uint64_t> size;
        if (!file.IsStream()) size.emplace(file.Size());
        const std::unique_ptr<SourceFile> padded = PassSource(file, line, *result.Range);
        result.Report = RunPass(*padded, *result.Range, line.Settings, threads);
        Warn(result, path, NoDataReason(*result.Range, *result.Report, size, false, 0));
        if (size) WarnClipped(result, path, line, *result.Range, *size);
        return;
    }
    ImageSource* const image = input.Image;
    // Addresses, from --start or the image's lowest data address, to
    // --length, --to or its highest data address.
    const std::optional<ChecksumRange> range =
        RangeOverData(line, image->LowestAddress(), image->HighestAddress() + 1);
    if (!range) {
        result.Error = MessageName(path) + ": The end offset lies before the image's lowest address, " +
                       FormatHex(image->LowestAddress(), 8) + ".";
        result.ErrorKind = "inverted-range";
        result.Status = kExitUsage;
        return;
    }
    result.Range = range;
    const std::unique_ptr<SourceFile> padded = PassSource(*image, line, *range);
    result.Report = RunPass(*padded, *range, line.Settings, threads);
    std::string reason =
        NoDataReason(*range, *result.Report, image->HighestAddress() + 1, true, image->LowestAddress());
    // Units read wholly from fill, in a gap between records.
    const ChecksumReport& report = *result.Report;
    if (reason.empty() && !image->HoldsData({report.Start, report.Length}))
        reason = "no record gives a byte from " + FormatHex(report.Start, 8) + " to " +
                 FormatHex(report.Start + report.Length - 1, 8);
    Warn(result, path, reason);
    WarnClipped(result, path, line, *range, image->HighestAddress() + 1);
}

} // namespace

FileSum SumFile(const std::string& path, const CommandLine& line, const SourceOpener& open, PassThreads threads) {
    FileSum result;
    Reporting(result, path, [&] {
        const OpenedInput input = OpenInput(open(path), line.Input, line.Settings.Fill);
        result.Input = input.Format;
        if (line.Symbolic.empty()) return SumOpened(result, path, line, input, threads);
        CommandLine resolved = line;
        result.Symbols = ResolveSymbols(resolved, *input.Source);
        SumOpened(result, path, resolved, input, threads);
    });
    return result;
}

FileSum ResolveFor(const std::string& path, CommandLine& line, const SourceOpener& open) {
    FileSum result;
    if (line.Symbolic.empty()) return result;
    Reporting(result, path, [&] {
        const OpenedInput input = OpenInput(open(path), line.Input, line.Settings.Fill);
        result.Input = input.Format;
        result.Symbols = ResolveSymbols(line, *input.Source);
    });
    return result;
}

std::string SymbolLines(const std::string& path, const FileSum& sum) {
    std::string lines;
    for (const ResolvedSymbol& symbol : sum.Symbols)
        lines += std::string(kProgram) + ": " + MessageName(path) + ": " + ResolvedLine(symbol) + '\n';
    return lines;
}

} // namespace vellomar::cli
