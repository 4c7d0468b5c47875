#include "StoreFile.h"

#include "ChecksumLines.h"
#include "ExitCodes.h"
#include "HelpText.h"
#include "JsonReport.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/HexDigits.h"
#include "vellomar/ImageFormatError.h"
#include "StorePlan.h"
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
    const StorePlan plan = PlanStore(line, path);
    if (!target.InPlace && plan.IntoInput) {
        err << kProgram << ": -o " << MessageName(target.Destination) << " is " << MessageName(path)
            << " itself; --in-place stores into the input\n";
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
    if (line.Expect && !SameSum(shown, *line.Expect)) {
        out << (line.OneLine ? ChecksumLine(shown, path) + '\n' : ResultText(report, line));
        out.flush();
        err << kProgram << ": " << MessageName(path) << ": checksum mismatch: expected " << *line.Expect
            << ", computed " << shown << "; nothing was stored\n";
        return kExitFileError;
    }

    // In the file's own format: for --input auto, the one found.
    const StoreJob job = StoreJobFor(plan, line, sum.Input, report);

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
    else out << ResultText(report, line);
    if (!failure.empty()) {
        out.flush();
        err << kProgram << ": " << failure << '\n';
    }
    return status;
}

} // namespace vellomar::cli
