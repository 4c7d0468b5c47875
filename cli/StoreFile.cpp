#include "StoreFile.h"

#include "ChecksumLines.h"
#include "ExitCodes.h"
#include "HelpText.h"
#include "JsonReport.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/HexDigits.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ResultLines.h"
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

} // namespace

int StoreFile(const CommandLine& line, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    const std::string& path = line.Files[0];
    const StoreTarget& target = *line.Store;
    const unsigned size = StoredSize(line.Settings.Algo, line.Add);
    if (!target.InPlace && IsSameFile(path, target.Destination)) {
        err << kProgram << ": -o " << MessageName(target.Destination) << " is " << MessageName(path)
            << " itself; --in-place stores into the input\n";
        return kExitUsage;
    }

    // The field reads as the fill byte wherever it lies in the range, so
    // the value does not depend on what the field holds now, and a run over
    // the patched file with the same options gives it again.
    CommandLine withField = line;
    withField.Settings.Excluded.push_back({target.Address, size});
    const auto started = std::chrono::steady_clock::now();
    const FileSum sum = SumFile(path, withField, open, line.Threads.value_or(0));
    const double calculation = MillisecondsSince(started);
    if (!sum.Report) {
        err << kProgram << ": " << sum.Error << '\n';
        if (line.Json) out << JsonErrorLine(path, line, sum);
        return sum.Status;
    }
    const ChecksumReport& report = *sum.Report;
    const std::string shown = SumLine(report, line.Add, line.Form);
    if (line.Expect && !SameSum(shown, *line.Expect)) {
        out << (line.OneLine ? ChecksumLine(shown, path) + '\n' : ResultText(report, line.Add, line.Form));
        out.flush();
        err << kProgram << ": " << MessageName(path) << ": checksum mismatch: expected " << *line.Expect
            << ", computed " << shown << "; nothing was stored\n";
        return kExitFileError;
    }

    StoreJob job;
    job.Input = path;
    job.Destination = target.Destination;
    job.InPlace = target.InPlace;
    if (sum.Input == InputKind::IntelHex) job.Format = FindImageFormat("ihex");
    if (sum.Input == InputKind::SRecord) job.Format = FindImageFormat("srec");
    job.Address = target.Address;
    job.Bytes = StoredBytes(SumValue(report, line.Add, line.Form), size, line.Settings.Order);
    // The range as the pass clipped it: a field past the end of a binary
    // makes the copy longer, and the check must not read that far.
    job.Range = {report.Start, report.Length};
    job.Settings = withField.Settings;
    job.Report = report;

    int status = kExitOk;
    std::string failure;
    try {
        const StoreTimes times = StoreInCopy(job);
        if (line.Debug)
            err << kProgram << ": store: calculation " << Milliseconds(calculation) << ", writing "
                << Milliseconds(times.Writing) << ", flushing " << Milliseconds(times.Flushing) << ", check "
                << Milliseconds(times.Checking) << '\n';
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
    else out << ResultText(report, line.Add, line.Form);
    if (!failure.empty()) {
        out.flush();
        err << kProgram << ": " << failure << '\n';
    }
    return status;
}

} // namespace vellomar::cli
