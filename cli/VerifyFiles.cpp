/*
 * Checks files one after another against the checksum each holds inside itself. For each file,
 * symbols are resolved into a private copy of the command, SumFile computes the value, and the
 * file is then opened a second time to compare the stored bytes with that report. A file that
 * fails at one of these steps is reported and the loop moves on to the next. The status returned
 * is the largest one met, so a later good file cannot hide an earlier failure.
 */
#include "VerifyFiles.h"

#include "ExitCodes.h"
#include "HelpText.h"
#include "JsonReport.h"
#include "OpenInput.h"
#include "VerifyStored.h"

#include "vellomar/FileErrors.h"
#include "vellomar/ImageFormatError.h"

namespace vellomar::cli {

int VerifyFiles(const CommandLine& given, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    std::ostream nowhere(nullptr);
    // A stream without a buffer discards what is written to it, so the code below needs no test
    // for --status. Errors still go to err itself; only result lines and warnings are silenced.
    std::ostream& shown = given.Status ? nowhere : out;
    std::ostream& warn = given.Status ? nowhere : err;
    int status = kExitOk;
    for (const std::string& path : given.Files) {
        // Each file's own symbols name its field and range.
        CommandLine line = given;
        if (const FileSum resolved = ResolveFor(path, line, open); !resolved.Error.empty()) {
            // Flushed before writing to err, so that the two streams keep their order when they
            // share a terminal.
            shown.flush();
            err << kProgram << ": " << resolved.Error << '\n';
            if (line.Json) shown << JsonErrorLine(path, line, resolved);
            status = std::max(status, resolved.Status);
            continue;
        } else if (line.Debug) {
            shown.flush();
            err << SymbolLines(path, resolved);
        }
        // Read only after ResolveFor, which may have set the address from a symbol. Verify must
        // hold a value here.
        const std::uint64_t address = *line.Verify;
        // A second copy, because the check and the JSON line below still need the settings as the
        // command gave them.
        CommandLine withField = line;
        withField.Settings = VerifySettings(line, address);
        const FileSum sum = SumFile(path, withField, open, line.Threads.value_or(0));
        if (!sum.Report) {
            shown.flush();
            err << kProgram << ": " << sum.Error << '\n';
            if (line.Json) shown << JsonErrorLine(path, line, sum);
            status = std::max(status, sum.Status);
            continue;
        }
        if (!sum.Warning.empty()) {
            shown.flush();
            warn << kProgram << ": " << sum.Warning << '\n';
        }
        StoredCheck check;
        try {
            // The field as the file holds it, read as the calculation read
            // the file (an image's memory by address).
            CommandLine asRead = line;
            asRead.Input = sum.Input;
            const OpenedInput input = OpenInput(open(path), sum.Input, line.Settings.Fill);
            check = CheckStored(asRead, *input.Source, address, *sum.Report);
        } catch (const FileOpenError& e) {
            err << kProgram << ": " << e.what() << '\n';
            status = std::max(status, kExitFileError);
            continue;
        } catch (const FileReadError& e) {
            err << kProgram << ": " << e.what() << '\n';
            status = std::max(status, kExitFileError);
            continue;
        } catch (const ImageFormatError& e) {
            err << kProgram << ": " << e.what() << '\n';
            status = std::max(status, kExitFileError);
            continue;
        }
        // With --strict, a range that was clipped or holds no data fails
        // even where the value matches.
        const bool ok = check.Ok() && !(line.Strict && !sum.Warning.empty());
        if (!ok) status = std::max(status, kExitFileError);
        // When the value matches but --strict rejects the warning, check.Ok() is true and ok is
        // false, which selects the --strict wording.
        if (line.Json) shown << JsonVerifiedLine(path, line, sum.Input, *sum.Report, address, check, ok);
        else if (!ok) shown << path << ": " << (check.Ok() ? "FAILED (--strict)" : CheckVerdict(check)) << '\n';
        else if (!line.Quiet) shown << path << ": OK\n";
    }
    return status;
}

} // namespace vellomar::cli
