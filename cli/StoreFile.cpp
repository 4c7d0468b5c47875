#include "StoreFile.h"

#include "ChecksumLines.h"
#include "ExitCodes.h"
#include "HelpText.h"
#include "JsonReport.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/HexDigits.h"
#include "vellomar/ImageFormatError.h"
#include "OpenInput.h"
#include "StorePlan.h"
#include "vellomar/Algorithm.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/StoreValue.h"
#include "vellomar/MessageName.h"

#include <chrono>
#include <cstdio>

namespace vellomar::cli {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// A value whose field lies inside its own range: the field reads as the
// fill byte there. A sum in two's or ones' complement form belongs inside
// (it makes the range sum to zero, or to all ones); a CRC, Fletcher, Adler
// or plain sum is usually stored after its range.
bool FieldBelongsOutside(const CommandLine& line) {
    return !IsAdditive(line.Settings.Algo) || line.Form == SumForm::Sum;
}

bool Overlaps(const ChecksumRange& a, std::uint64_t start, std::uint64_t size) {
    const std::uint64_t aEnd = a.Length > UINT64_MAX - a.Start ? UINT64_MAX : a.Start + a.Length;
    return a.Length > 0 && start < aEnd && start + size > a.Start;
}

// An image read as its bytes because no --input was given: patching its
// text there would write a binary's field into it.
std::optional<std::string> ImageReadAsBinary(const CommandLine& line, const std::string& path,
                                             const SourceOpener& open) {
    if (line.InputGiven || path == "-") return std::nullopt;
    try {
        std::unique_ptr<SourceFile> file = open(path);
        if (file->IsStream()) return std::nullopt;
        const std::optional<std::string> key = DetectedInput(*file);
        const ImageFormat* format = key ? FindImageFormat(*key) : nullptr;
        if (!format || format->Key == "elf") return key;
        // A binary may start with ':' or 'S' by chance: it holds records only
        // when its first record line reads as one (a later damaged line
        // still makes it a damaged image, not a binary).
        const std::uint64_t first = FirstTextLine(*file);
        try {
            format->Open(std::move(file), std::byte{0});
        } catch (const ImageFormatError& e) {
            if (e.Line() != 0 && e.Line() <= first) return std::nullopt;
        }
        return key;
    } catch (const std::exception&) {
        return std::nullopt; // the pass reports it
    }
}

} // namespace

int StoreFile(const CommandLine& given, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    const std::string& path = given.Files[0];
    // The field and the range by the file's symbols, before anything is
    // planned from them.
    CommandLine line = given;
    if (const FileSum resolved = ResolveFor(path, line, open); !resolved.Error.empty()) {
        err << kProgram << ": " << resolved.Error << '\n';
        if (line.Json) out << JsonErrorLine(path, line, resolved);
        return resolved.Status;
    } else if (line.Debug) {
        err << SymbolLines(path, resolved);
    }
    const StoreTarget& target = *line.Store;
    const StorePlan plan = PlanStore(line, path);
    if (!target.InPlace && plan.IntoInput) {
        err << kProgram << ": -o " << MessageName(target.Destination) << " is " << MessageName(path)
            << " itself; --in-place stores into the input\n";
        return kExitUsage;
    }

    // A destination that is no place for the copy, before the input is
    // even looked at.
    if (const std::optional<std::string> refusal = StoreRefusal(plan, line, line.Input, std::nullopt)) {
        err << kProgram << ": " << *refusal << '\n';
        return kExitUsage;
    }

    if (const std::optional<std::string> image = ImageReadAsBinary(line, path, open)) {
        const ImageFormat* format = FindImageFormat(*image);
        err << kProgram << ": " << MessageName(path) << " holds " << (format ? format->Name : *image)
            << " records, but is read as its bytes; give --input " << *image
            << " (or --input auto) to store into the image, or --input binary to patch its text\n";
        return kExitUsage;
    }

    // A binary's copy growing further than asked, before any work.
    std::string key = line.Input;
    std::optional<std::uint64_t> inputSize;
    try {
        std::unique_ptr<SourceFile> file = open(path);
        if (!file->IsStream()) {
            if (key == kAutoInput) key = DetectedInput(*file).value_or(kBinaryInput);
            inputSize = file->Size();
        }
    } catch (const std::exception&) {
        // The pass reports it.
    }
    if (const std::optional<std::string> refusal = StoreRefusal(plan, line, key, inputSize)) {
        err << kProgram << ": " << *refusal << '\n';
        return kExitUsage;
    }

    CommandLine withField = line;
    withField.Settings = plan.Settings;
    const auto started = std::chrono::steady_clock::now();
    const FileSum sum = SumFile(path, withField, open, line.Threads.value_or(0));
    const double calculation = MillisecondsSince(started);
    if (!sum.Report) {
        err << kProgram << ": " << sum.Error << '\n';
        if (line.Json) out << JsonErrorLine(path, line, sum);
        return sum.Status;
    }
    const ChecksumReport& report = *sum.Report;
    const std::string shown = ValueLine(report, line);
    if (!sum.Warning.empty()) {
        err << kProgram << ": " << sum.Warning << '\n';
        if (line.Strict) {
            out << (line.OneLine ? ChecksumLine(shown, path) + '\n' : ResultText(report, line));
            out.flush();
            err << kProgram << ": " << MessageName(path) << ": --strict: nothing was stored\n";
            return kExitFileError;
        }
    }
    if (FieldBelongsOutside(line) && Overlaps({report.Start, report.Length}, target.Address, plan.Size))
        err << kProgram << ": " << MessageName(path) << ": the field " << FormatHex(target.Address, 8) << "+"
            << plan.Size << " lies inside the range and is read there as the fill byte; such a value is usually "
            << "stored after its range\n";
    if (line.Expect && !SameSum(shown, *line.Expect)) {
        out << (line.OneLine ? ChecksumLine(shown, path) + '\n' : ResultText(report, line));
        out.flush();
        err << kProgram << ": " << MessageName(path) << ": checksum mismatch: expected " << *line.Expect
            << ", computed " << shown << "; nothing was stored\n";
        return kExitFileError;
    }

    // In the file's own format: for --input auto, the one found.
    const StoreJob job = StoreJobFor(plan, line, sum.Input, *sum.Range, report);

    int status = kExitOk;
    std::string failure;
    try {
        const StoreTimes times = StoreInCopy(job);
        if (line.Debug)
            err << kProgram << ": store: calculation " << Milliseconds(calculation) << ", writing "
                << Milliseconds(times.Writing) << ", flushing " << Milliseconds(times.Flushing) << ", check "
                << Milliseconds(times.Checking) << '\n';
    } catch (const StoredValueNotOwn& e) {
        // The range reaches past the data, and the field, past it too,
        // makes the copy's data longer: over the copy the same options read
        // more, and give another value.
        const auto span = [](const ChecksumReport& r) {
            return r.Length == 0 ? "nothing at " + FormatHex(r.Start, 8)
                                 : FormatHex(r.Start, 8) + "-" + FormatHex(r.Start + r.Length - 1, 8);
        };
        failure = MessageName(target.Destination) + ": not written: over the copy the same options read " +
                  span(e.Copy) + " and give " + ValueLine(e.Copy, line) + ", over the input " + span(report) +
                  " and " + shown + ", as the field past the data makes the copy's data reach further; give the "
                  "range's end (--to or --length) with --pad to read the bytes past the data as the fill byte, or "
                  "end the range at the data";
    } catch (const StoreError& e) {
        failure = e.what();
    } catch (const FileOpenError& e) {
        failure = e.what();
    } catch (const FileReadError& e) {
        failure = e.what();
    } catch (const ImageFormatError& e) {
        failure = e.what();
    }
    if (!failure.empty()) status = kExitFileError;

    if (line.Json && status == kExitOk) out << JsonStoredLine(path, line, sum.Input, report, job.Address, job.Bytes);
    else if (line.Json) out << JsonReportLine(path, line, sum.Input, report);
    else if (line.OneLine) out << ChecksumLine(shown, path) << '\n';
    else out << ResultText(report, line);
    if (!failure.empty()) {
        out.flush();
        err << kProgram << ": " << failure << '\n';
    }
    return status;
}

} // namespace vellomar::cli
