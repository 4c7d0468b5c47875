#pragma once

#include "vellomar/ChecksumPass.h"
#include "CommandLine.h"
#include "vellomar/SourceFile.h"
#include "vellomar/ThreadBudget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellomar::cli {

// Opens a FILE named on the command line or in a check list.
using SourceOpener = std::function<std::unique_ptr<SourceFile>(const std::string& path)>;

// One file's pass as the command asked for it: its report, or the message
// of what stopped it, its kind (the engine error's KindName; "inverted-range"
// for a range that ends below the image, "internal" for any other fault) and
// errno (0 when none), and the exit status that calls for; and how the file
// was read (for --input auto, the format found).
struct FileSum {
    std::optional<ChecksumReport> Report;
    std::optional<ChecksumRange> Range; // the range the pass was asked for, with Report
    // With Report, when the range held no data: "PATH: the range holds no
    // data: " and why. Empty otherwise.
    std::string Warning;
    std::string Error;
    std::string ErrorKind;
    int ErrorErrno = 0;
    int Status = 0;
    std::string Input = kBinaryInput; // the key of the format it was read as
    std::vector<ResolvedSymbol> Symbols; // what the command's symbols resolved to, for --debug
};

// The threads a file's pass reads with: a number of workers as
// RunParallelChecksumPass takes it (0: as many as pay), or the budget that
// the passes of the files summed side by side share.
using PassThreads = std::variant<unsigned, ThreadBudget*>;

// Whether the name ends as an image format's files are named (FormatForName:
// .hex, .s19 and the others of the format registry; either case).
bool HasImageName(std::string_view path);

// Opens `path` with `open`, reads it as the command's --input says
// (OpenInput), and runs the pass over the command's range on `threads`.
// Never throws for a file that cannot be opened, read or parsed: that is
// the result's Error.
FileSum SumFile(const std::string& path, const CommandLine& line, const SourceOpener& open, PassThreads threads);

// Resolves the command's symbolic addresses (ResolveSymbols) for the file
// at `path`, opened as --input says, setting them in `line`. Gives what they
// resolved to in Symbols, or the failure as SumFile gives it (Error set);
// opens nothing for a command without symbols.
FileSum ResolveFor(const std::string& path, CommandLine& line, const SourceOpener& open);

// The --debug lines for the symbols a file's command resolved, each ending in
// a newline.
std::string SymbolLines(const std::string& path, const FileSum& sum);

} // namespace vellomar::cli
