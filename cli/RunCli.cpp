#include "RunCli.h"

#include "ChecksumPass.h"
#include "CommandLine.h"
#include "FileErrors.h"
#include "RangeEntry.h"
#include "Version.h"

#include <variant>

namespace vellomar::cli {

namespace {

constexpr const char* kProgram = "vellomar-sum";

constexpr const char* kUsage =
    "Usage: vellomar-sum [--start HEX] [--length HEX | --to HEX] [--read 1|2|4] [--add 1|2|4] FILE\n";

constexpr const char* kHelp =
    "Adds up a byte range of FILE as 1-, 2- or 4-byte little-endian units and prints\n"
    "the range line (first and last unit read, with their offsets) and the sum.\n"
    "Every number is hexadecimal without a prefix, at most eight significant digits.\n"
    "\n"
    "  -s, --start HEX    offset of the first byte (default 0)\n"
    "  -l, --length HEX   number of bytes in the range (default: to the end of FILE)\n"
    "  -t, --to HEX       offset of the last byte of the range, inclusive\n"
    "  -r, --read 1|2|4   unit width in bytes (default 1)\n"
    "  -a, --add 1|2|4    width of the printed sum in bytes (default 1)\n"
    "  -h, --help         show this help\n"
    "  -V, --version      show the version\n"
    "\n"
    "The range is clipped to the end of FILE; trailing bytes that do not fill a\n"
    "whole unit are not read. Exit status: 0 done, 1 FILE could not be opened or\n"
    "read, 2 bad command or field.\n";

// Checks one field on its own, so that the message can name the option.
bool FieldIsValid(const std::string& text) {
    return std::holds_alternative<std::uint32_t>(ParseHexField(text));
}

} // namespace

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    const auto parsed = ParseCommandLine(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << kProgram << ": " << usage->Message << '\n' << kUsage << "Try 'vellomar-sum --help'.\n";
        return kExitUsage;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.Help) {
        out << kUsage << '\n' << kHelp;
        return kExitOk;
    }
    if (line.Version) {
        out << kProgram << ' ' << kVersion << '\n';
        return kExitOk;
    }

    const auto badField = [&](const char* option, const std::string& text) {
        err << kProgram << ": " << kInputErrorText << " (" << option << " \"" << text << "\")\n";
        return kExitUsage;
    };
    if (!FieldIsValid(line.StartText)) return badField("--start", line.StartText);
    if (line.LengthText && !FieldIsValid(*line.LengthText)) return badField("--length", *line.LengthText);
    if (line.ToText && !FieldIsValid(*line.ToText)) return badField("--to", *line.ToText);

    try {
        const auto file = open(line.Path);
        ChecksumRange range;
        if (line.LengthText || line.ToText) {
            const auto outcome = ResolveRange(line.StartText, line.LengthText ? *line.LengthText : *line.ToText,
                                              line.LengthText ? RangeMode::ByLength : RangeMode::To);
            if (std::holds_alternative<InvertedRange>(outcome)) {
                err << kProgram << ": " << kInvertedRangeText << '\n';
                return kExitUsage;
            }
            range = std::get<ChecksumRange>(outcome);
        } else {
            // Like the window after opening a file: the whole file from the
            // start offset, its size taken as a 64-bit value.
            range = {std::get<std::uint32_t>(ParseHexField(line.StartText)), file->Size()};
        }
        const ChecksumReport report = RunChecksumPass(*file, range, line.Read);
        out << report.RangeLine << '\n' << SumLine(report, line.Add) << '\n';
        out.flush();
        if (!out) {
            err << kProgram << ": cannot write the result\n";
            return kExitFileError;
        }
        return kExitOk;
    } catch (const FileOpenError& e) {
        err << kProgram << ": " << e.what() << '\n';
    } catch (const FileReadError& e) {
        err << kProgram << ": " << e.what() << '\n';
    }
    return kExitFileError;
}

} // namespace vellomar::cli
