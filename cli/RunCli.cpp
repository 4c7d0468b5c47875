#include "RunCli.h"

#include "ChecksumLines.h"
#include "vellomar/ChecksumPass.h"
#include "CommandLine.h"
#include "vellomar/FileErrors.h"
#include "HelpText.h"
#include "vellomar/Algorithm.h"
#include "vellomar/ChecksumKernels.h"
#include "vellomar/HexDigits.h"
#include "vellomar/Kernels.h"
#include "InOrder.h"
#include "JsonReport.h"
#include "ListHeader.h"
#include "vellomar/ParallelPass.h"
#include "vellomar/UsableCores.h"
#include "vellomar/ResultLines.h"
#include "vellomar/StreamSource.h"
#include "StoreFile.h"
#include "SumFile.h"
#include "vellomar/ThreadBudget.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <variant>
#include <vector>

namespace vellomar::cli {

namespace {

// How the files of one command share its threads, --threads N or one per
// usable core up to kMaxPassWorkers, so that never more than that many read
// at once, whatever the number of files. One file's pass gets them all as
// its workers (where more than one pays, unless --threads names them).
// Several files are summed side by side, at most one thread each, and each
// of these threads holds one thread of a budget whose free threads the pass
// of a large file borrows for slice workers: the threads no file needs, and
// those of file threads that find no file left. --threads 1 reads
// everything in order on one thread.
class CommandThreads {
public:
    CommandThreads(const CommandLine& line, std::size_t files)
        : oneFile_(files <= 1), oneFileWorkers_(line.Threads.value_or(0)),
          fileThreads_(oneFile_ ? 1 : static_cast<unsigned>(std::min<std::size_t>(AllThreads(line), files))),
          budget_(AllThreads(line), fileThreads_) {}

    // The threads that sum files side by side.
    unsigned FileThreads() const { return fileThreads_; }

    PassThreads ForPass() { return oneFile_ ? PassThreads(oneFileWorkers_) : PassThreads(&budget_); }

    // Called by each file thread as it finds no file left.
    void Leave() { budget_.Give(1); }

private:
    static unsigned AllThreads(const CommandLine& line) {
        return line.Threads.value_or(std::min(UsableCores(), kMaxPassWorkers));
    }

    const bool oneFile_;
    const unsigned oneFileWorkers_;
    const unsigned fileThreads_;
    ThreadBudget budget_;
};

// Checksums every FILE of the command, printing in the order given.
int SumFiles(const CommandLine& line, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    const bool oneLineEach = line.OneLine || line.Files.size() > 1;
    CommandThreads threads(line, line.Files.size());
    int status = kExitOk;
    if (line.ListHeader) out << ListHeaderLine(line) << '\n';
    InOrder<FileSum>(
        line.Files.size(), threads.FileThreads(),
        [&](std::size_t i) { return SumFile(line.Files[i], line, open, threads.ForPass()); },
        [&](std::size_t i, FileSum& outcome) {
            const std::string& path = line.Files[i];
            if (!outcome.Report) {
                out.flush();
                err << kProgram << ": " << outcome.Error << '\n';
                if (line.Json) out << JsonErrorLine(path, line, outcome);
                status = std::max(status, outcome.Status);
                return;
            }
            const ChecksumReport& report = *outcome.Report;
            const std::string sum = SumLine(report, line.Add, line.Form);
            if (line.Json) out << JsonReportLine(path, line, outcome.Input, report);
            else if (oneLineEach) out << ChecksumLine(sum, path) << '\n';
            else out << ResultText(report, line.Add, line.Form);
            if (!outcome.Warning.empty()) {
                out.flush();
                err << kProgram << ": " << outcome.Warning << '\n';
                if (line.Strict) status = std::max(status, kExitFileError);
            }
            if (line.Expect && !SameSum(sum, *line.Expect)) {
                out.flush();
                err << kProgram << ": " << path << ": checksum mismatch: expected " << *line.Expect << ", computed " << sum
                    << '\n';
                status = std::max(status, kExitFileError);
            }
        },
        [&] { threads.Leave(); });
    return status;
}

// The whole text of a check list; small enough to hold (a line per file).
std::string ReadList(const std::string& path, const SourceOpener& open) {
    const auto file = open(path);
    std::string text;
    std::byte block[64 * 1024];
    for (std::size_t got; (got = file->Read(block)) > 0;)
        text.append(reinterpret_cast<const char*>(block), got);
    return text;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// Checks each file named in the list against its listed sum, with the
// settings of the list's header where the command line gives none. With
// --status nothing is printed but the errors of files that cannot be read.
int CheckList(const CommandLine& given, std::ostream& shown, std::ostream& err, const SourceOpener& open) {
    const std::string& listPath = *given.CheckList;
    const std::string listName = listPath == "-" ? "standard input" : listPath;
    std::string text;
    try {
        text = ReadList(listPath, open);
    } catch (const FileOpenError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    } catch (const FileReadError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    }

    std::ostream nowhere(nullptr);
    std::ostream& out = given.Status ? nowhere : shown;
    std::ostream& warn = given.Status ? nowhere : err;
    CommandLine line = given;
    std::size_t number = 0;
    std::size_t at = 0;
    if (IsListHeader(text)) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        auto header = ApplyListHeader(std::string_view(text).substr(0, end), given);
        if (const auto* reason = std::get_if<std::string>(&header)) {
            err << kProgram << ": " << listName << ": 1: the header's options do not read: " << *reason << '\n';
            return kExitFileError;
        }
        const HeaderSettings& settings = std::get<HeaderSettings>(header);
        line = settings.Line;
        for (const std::string& note : settings.Notes)
            warn << kProgram << ": " << listName << ": " << note << '\n';
        at = end + 1;
        number = 1;
    }

    // Every line of the list, with its number; blank lines are left out.
    struct Row {
        std::size_t Number;
        std::optional<ListedFile> Listed;
    };
    std::vector<Row> rows;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view row(text.data() + at, end - at);
        at = end + 1;
        ++number;
        if (!row.empty() && row != "\r") rows.push_back({number, ParseChecksumLine(row)});
    }

    std::size_t wellFormed = 0, malformed = 0, mismatched = 0, unreadable = 0;
    CommandThreads threads(line, rows.size());
    InOrder<std::optional<FileSum>>(
        rows.size(), threads.FileThreads(),
        [&](std::size_t i) -> std::optional<FileSum> {
            if (!rows[i].Listed) return std::nullopt;
            return SumFile(rows[i].Listed->Name, line, open, threads.ForPass());
        },
        [&](std::size_t i, std::optional<FileSum>& outcome) {
            const Row& row = rows[i];
            if (!row.Listed) {
                out.flush();
                warn << kProgram << ": " << listName << ": " << row.Number << ": improperly formatted checksum line\n";
                ++malformed;
                return;
            }
            ++wellFormed;
            const std::string name = EscapedName(row.Listed->Name);
            if (!outcome->Report) {
                out.flush();
                err << kProgram << ": " << outcome->Error << '\n';
                out << name << ": FAILED open or read\n";
                ++unreadable;
            } else if (const std::string sum = SumLine(*outcome->Report, line.Add, line.Form);
                       SameSum(sum, row.Listed->Sum)) {
                if (!line.Quiet) out << name << ": OK\n";
            } else {
                // A sum of another width was made with another --add or
                // algorithm, most likely: say so rather than a bare FAILED.
                out << name
                    << (row.Listed->Sum.size() != sum.size() ? ": FAILED (computed with other settings?)\n"
                                                             : ": FAILED\n");
                ++mismatched;
            }
        },
        [&] { threads.Leave(); });
    out.flush();
    if (wellFormed == 0) {
        err << kProgram << ": " << listName << ": no properly formatted checksum lines found\n";
        return kExitFileError;
    }
    if (malformed) warn << kProgram << ": WARNING: " << Counted(malformed, "line is", "lines are") << " improperly formatted\n";
    if (unreadable) warn << kProgram << ": WARNING: " << Counted(unreadable, "listed file", "listed files") << " could not be read\n";
    if (mismatched) warn << kProgram << ": WARNING: " << Counted(mismatched, "computed checksum", "computed checksums") << " did NOT match\n";
    return malformed || unreadable || mismatched ? kExitFileError : kExitOk;
}

// What --debug says of the kernels: the instruction set chosen (and why
// when VELLOMAR_ISA asked for another), then the CRC and Fletcher/Adler
// kernels it leads to.
std::string KernelsLine() {
    std::string text = std::string(kProgram) + ": kernels: " + IsaName(DetectIsa()) + " (block sums, hex decoding)";
    if (const char* forced = std::getenv("VELLOMAR_ISA")) {
        const std::optional<Isa> named = IsaFromName(forced);
        if (!named) text += ", VELLOMAR_ISA=" + std::string(forced) + " names no instruction set";
        else if (*named != DetectIsa()) text += ", VELLOMAR_ISA=" + std::string(forced) + " is not available here";
        else text += ", as VELLOMAR_ISA asks";
    }
    for (const auto& [name, kernel] : AvailableCrcKernels())
        if (kernel == ChosenCrcKernel()) text += std::string("; CRCs: ") + name;
    return text + "; Fletcher and Adler: " + ChosenRunningSumsKernels().Name + '\n';
}

} // namespace

std::unique_ptr<SourceFile> OpenInput(const std::string& path) {
    return path == "-" ? OpenStandardInput() : OpenSourceFile(path);
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    const auto parsed = ParseCommandLine(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << kProgram << ": " << usage->Message << '\n';
        if (usage->ShowUsage) err << kUsage << "Try 'vellomar-sum --help' for more information.\n";
        return kExitUsage;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.Help) {
        out << kUsage << kHelp;
        return kExitOk;
    }
    if (line.Version) {
        out << VersionText();
        return kExitOk;
    }
    if (line.ListAlgorithms) {
        for (const std::string& name : AlgorithmListing()) out << name << '\n';
        return kExitOk;
    }

    if (line.Debug) err << KernelsLine();
    // A firmware image summed as the bytes of its text is a mistake easily
    // made and not easily seen; the default stays binary.
    if (!line.InputGiven)
        for (const std::string& path : line.Files)
            if (HasImageName(path))
                err << kProgram << ": " << path
                    << ": read as its bytes; for the memory its records describe, use --input auto\n";
    const int status = line.Store       ? StoreFile(line, out, err, open)
                       : line.CheckList ? CheckList(line, out, err, open)
                                        : SumFiles(line, out, err, open);
    out.flush();
    if (!out) {
        err << kProgram << ": cannot write the result\n";
        return kExitFileError;
    }
    return status;
}

} // namespace vellomar::cli
