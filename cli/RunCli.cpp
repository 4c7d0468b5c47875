#include "RunCli.h"

#include "ChecksumLines.h"
#include "vellomar/ChecksumPass.h"
#include "CommandLine.h"
#include "vellomar/FileErrors.h"
#include "vellomar/ImageFormatError.h"
#include "OpenInput.h"
#include "HelpText.h"
#include "vellomar/Algorithm.h"
#include "vellomar/HexDigits.h"
#include "vellomar/Kernels.h"
#include "InOrder.h"
#include "JsonReport.h"
#include "ListLines.h"
#include "vellomar/MessageName.h"
#include "ListHeader.h"
#include "vellomar/ParallelPass.h"
#include "vellomar/UsableCores.h"
#include "vellomar/ResultLines.h"
#include "vellomar/StreamSource.h"
#include "IdentifyCommand.h"
#include "StoreFile.h"
#include "VerifyFiles.h"
#include "SumFile.h"
#include "vellomar/ThreadBudget.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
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
            if (line.Debug && !outcome.Symbols.empty()) {
                out.flush();
                err << SymbolLines(path, outcome);
            }
            if (!outcome.Report) {
                out.flush();
                err << kProgram << ": " << outcome.Error << '\n';
                if (line.Json) out << JsonErrorLine(path, line, outcome);
                status = std::max(status, outcome.Status);
                return;
            }
            const ChecksumReport& report = *outcome.Report;
            const std::string sum = ValueLine(report, line);
            if (line.Json) out << JsonReportLine(path, line, outcome.Input, report);
            else if (oneLineEach) out << ChecksumLine(sum, path) << '\n';
            else out << ResultText(report, line);
            if (!outcome.Warning.empty()) {
                out.flush();
                err << kProgram << ": " << outcome.Warning << '\n';
                if (line.Strict) status = std::max(status, kExitFileError);
            }
            if (line.Expect && !SameSum(sum, *line.Expect)) {
                out.flush();
                err << kProgram << ": " << MessageName(path) << ": checksum mismatch: expected " << *line.Expect
                    << ", computed " << sum << '\n';
                status = std::max(status, kExitFileError);
            }
        },
        [&] { threads.Leave(); });
    return status;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// One line of a check list that is not blank, as taken from the list.
struct ListEntry {
    ListLine Line;
    std::optional<ListedFile> Listed; // none: the line is malformed
};

// Checks each file named in the list against its listed sum, with the
// settings of the list's header where the command line gives none. The list
// is read as a stream, a line at a time as the files are summed, so memory
// does not grow with it. With --status nothing is printed but the errors of
// files that cannot be read.
int CheckList(const CommandLine& given, std::ostream& shown, std::ostream& err, const SourceOpener& open) {
    const std::string& listPath = *given.CheckList;
    const std::string listName = listPath == "-" ? "standard input" : MessageName(listPath);
    std::unique_ptr<SourceFile> list;
    try {
        list = open(listPath);
    } catch (const FileOpenError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    }
    ListLines lines(*list);

    std::ostream nowhere(nullptr);
    std::ostream& out = given.Status ? nowhere : shown;
    std::ostream& warn = given.Status ? nowhere : err;
    CommandLine line = given;
    // A first line that is a header sets the options the command line
    // leaves open; any other first line is the list's first entry.
    std::optional<ListLine> first;
    try {
        first = lines.Next();
    } catch (const FileReadError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    }
    if (first && !first->TooLong && !first->HoldsNul && IsListHeader(first->Text)) {
        std::string_view text = first->Text;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        auto header = ApplyListHeader(text, given);
        if (const auto* reason = std::get_if<std::string>(&header)) {
            err << kProgram << ": " << listName << ": 1: the header's options do not read: " << *reason << '\n';
            return kExitFileError;
        }
        const HeaderSettings& settings = std::get<HeaderSettings>(header);
        line = settings.Line;
        for (const std::string& note : settings.Notes) warn << kProgram << ": " << listName << ": " << note << '\n';
        first.reset();
    }

    std::size_t wellFormed = 0, malformed = 0, mismatched = 0, unreadable = 0;
    bool notText = false;
    std::optional<std::string> readError;
    // Several threads for a list of any length (its length is not known
    // before it ends); those that find no line left give theirs to the rest.
    CommandThreads threads(line, std::numeric_limits<std::size_t>::max());
    InOrderStream<ListEntry, std::optional<FileSum>>(
        threads.FileThreads(), 16 * std::size_t{threads.FileThreads()},
        [&]() -> std::optional<ListEntry> {
            // A read error ends the list where it stands: what came before it
            // is still checked and reported.
            if (readError) return std::nullopt;
            try {
                for (;;) {
                    std::optional<ListLine> next = first ? std::exchange(first, std::nullopt) : lines.Next();
                    if (!next) return std::nullopt;
                    if ((next->Text.empty() || next->Text == "\r") && !next->TooLong && !next->HoldsNul)
                        continue; // blank
                    ListEntry entry{std::move(*next), std::nullopt};
                    if (!entry.Line.TooLong && !entry.Line.HoldsNul) entry.Listed = ParseChecksumLine(entry.Line.Text);
                    return entry;
                }
            } catch (const FileReadError& e) {
                readError = e.what();
                return std::nullopt;
            }
        },
        [&](ListEntry& entry) -> std::optional<FileSum> {
            if (!entry.Listed) return std::nullopt;
            // Standard input is the list itself; as a listed file it would
            // take the list's own lines.
            if (listPath == "-" && entry.Listed->Name == "-") {
                FileSum refused;
                refused.Error = "-: standard input holds the list; a listed file cannot be read from it";
                refused.Status = kExitFileError;
                return refused;
            }
            return SumFile(entry.Listed->Name, line, open, threads.ForPass());
        },
        [&](ListEntry& entry, std::optional<FileSum>& outcome) {
            const ListLine& row = entry.Line;
            if (row.HoldsNul) {
                out.flush();
                err << kProgram << ": " << listName << ": " << row.Number
                    << ": a NUL byte: not a list of checksums; the rest of it is not read\n";
                notText = true;
                return;
            }
            if (!entry.Listed) {
                out.flush();
                warn << kProgram << ": " << listName << ": " << row.Number << ": improperly formatted checksum line";
                if (row.TooLong) warn << " (longer than " << kMaxListLineChars << " characters)";
                warn << '\n';
                ++malformed;
                return;
            }
            ++wellFormed;
            const std::string name = EscapedName(entry.Listed->Name);
            if (line.Json) {
                // One object per listed file; the summary stays on standard error.
                if (!outcome->Report) {
                    out.flush();
                    err << kProgram << ": " << outcome->Error << '\n';
                    out << JsonErrorLine(entry.Listed->Name, line, *outcome, entry.Listed->Sum);
                    ++unreadable;
                    return;
                }
                const bool ok = SameSum(ValueLine(*outcome->Report, line), entry.Listed->Sum);
                out << JsonCheckedLine(entry.Listed->Name, line, outcome->Input, *outcome->Report, entry.Listed->Sum, ok);
                if (!ok) ++mismatched;
                return;
            }
            if (!outcome->Report) {
                out.flush();
                err << kProgram << ": " << outcome->Error << '\n';
                out << name << ": FAILED open or read\n";
                ++unreadable;
            } else if (const std::string sum = ValueLine(*outcome->Report, line);
                       SameSum(sum, entry.Listed->Sum)) {
                if (!line.Quiet) out << name << ": OK\n";
            } else {
                // A sum of another width was made with another --add or
                // algorithm, most likely: say so rather than a bare FAILED.
                out << name
                    << (entry.Listed->Sum.size() != sum.size() ? ": FAILED (computed with other settings?)\n"
                                                               : ": FAILED\n");
                ++mismatched;
            }
        },
        [&] { threads.Leave(); });
    out.flush();
    if (readError) {
        err << kProgram << ": " << *readError << '\n';
        return kExitFileError;
    }
    if (wellFormed == 0) {
        if (!notText) err << kProgram << ": " << listName << ": no properly formatted checksum lines found\n";
        return kExitFileError;
    }
    if (malformed) warn << kProgram << ": WARNING: " << Counted(malformed, "line is", "lines are") << " improperly formatted\n";
    if (unreadable) warn << kProgram << ": WARNING: " << Counted(unreadable, "listed file", "listed files") << " could not be read\n";
    if (mismatched) warn << kProgram << ": WARNING: " << Counted(mismatched, "computed checksum", "computed checksums") << " did NOT match\n";
    return notText || malformed || unreadable || mismatched ? kExitFileError : kExitOk;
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
    return text + "; CRCs: " + Kernels().Crc.Name + "; Fletcher and Adler: " + Kernels().RunningSums.Name + '\n';
}

// --list-symbols: the ELF file's symbols at their load addresses.
int ListSymbols(const std::string& path, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    try {
        std::unique_ptr<SourceFile> file = open(path);
        if (DetectedInput(*file) != std::optional<std::string>("elf")) {
            err << kProgram << ": " << MessageName(path) << ": not an ELF file; only an ELF file has linker symbols\n";
            return kExitFileError;
        }
        for (const std::string& row : SymbolListing(ReadElfSymbols(*file))) out << row << '\n';
        return kExitOk;
    } catch (const FileOpenError& e) {
        err << kProgram << ": " << e.what() << '\n';
    } catch (const FileReadError& e) {
        err << kProgram << ": " << e.what() << '\n';
    } catch (const ImageFormatError& e) {
        err << kProgram << ": " << e.what() << '\n';
    }
    return kExitFileError;
}

} // namespace

std::unique_ptr<SourceFile> OpenNamedFile(const std::string& path) {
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
        out << kUsage << HelpText();
        return kExitOk;
    }
    if (line.Version) {
        out << VersionText();
        return kExitOk;
    }
    if (line.ListAlgorithms) {
        // Each line as the listing gives it, after the other names the
        // algorithm goes by, in brackets, where it has any.
        const std::vector<std::string> lines = AlgorithmListing();
        const std::vector<AlgorithmEntry> entries = NamedAlgorithms();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i < entries.size() && !entries[i].Aliases.empty()) {
                out << '[';
                for (std::size_t a = 0; a < entries[i].Aliases.size(); ++a)
                    out << (a ? ", " : "") << entries[i].Aliases[a];
                out << "] ";
            }
            out << lines[i] << '\n';
        }
        return kExitOk;
    }
    if (line.ListSymbols) {
        const int status = ListSymbols(line.Files[0], out, err, open);
        out.flush();
        return status;
    }

    if (line.Debug) err << KernelsLine();
    // A firmware image summed as the bytes of its text is a mistake easily
    // made and not easily seen; the default stays binary.
    if (!line.InputGiven)
        for (const std::string& path : line.Files)
            if (HasImageName(path))
                err << kProgram << ": " << MessageName(path)
                    << ": read as its bytes; for the memory its records describe, use --input auto\n";
    const int status = line.Identify    ? IdentifyCommand(line, out, err, open)
                       : line.Store     ? StoreFile(line, out, err, open)
                       : line.Verify    ? VerifyFiles(line, out, err, open)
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
