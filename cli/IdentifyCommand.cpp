#include "IdentifyCommand.h"

#include "ExitCodes.h"
#include "HelpText.h"
#include "Identification.h"
#include "IdentifySearch.h"
#include "Options.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/Identify.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/MessageName.h"
#include "SumFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vellomar::cli {

namespace {

#ifdef _WIN32
// A file name as cmd.exe and the C runtime read it back: in double quotes
// when it holds anything but the characters names usually have, the
// backslashes between folders included. A Windows name holds no quote; a
// backslash just before the closing one is doubled, lest it escape it.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                "0123456789_-+./\\,:@%=") == std::string::npos &&
                       word[0] != '-';
    if (plain) return word;
    std::string quoted = "\"" + std::string(word[0] == '-' ? ".\\" : "") + word;
    const std::size_t last = quoted.find_last_not_of('\\');
    quoted.append(quoted.size() - 1 - last, '\\');
    return quoted + "\"";
}
#else
// A file name as a shell reads it back: quoted when it holds anything but
// the characters names usually have.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                "0123456789_-+./,:@%=") == std::string::npos &&
                       word[0] != '-';
    if (plain) return word;
    std::string quoted = word[0] == '-' ? "./" : "";
    quoted = "'" + quoted;
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
#endif

// The options that give a match, as vellomar-sum takes them: the recipe
// the match gives (MatchToRecipe), through the option table.
std::vector<std::string> Options(const Recipe& recipe) {
    std::vector<std::string> options;
    for (auto [option, value] : CommandOptions(recipe)) {
        // Addresses with the digits of the range line, 8 at least (those
        // counted from the end as they are).
        const bool fromEnd = value.starts_with("END");
        if (!fromEnd && (option == "--start" || option == "--to" || option == "--length"))
            value = FormatHex(std::stoull(value, nullptr, 16), 8);
        if (!fromEnd && option == "--exclude" && value.find('+') != std::string::npos)
            value = FormatHex(std::stoull(value.substr(0, value.find('+')), nullptr, 16), 8) +
                    value.substr(value.find('+'));
        options.push_back(value.empty() ? option : option + " " + ShellWord(value));
    }
    return options;
}

} // namespace

int IdentifyCommand(const CommandLine& given, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    // One field and one range for every file: by symbols, each file must
    // give the same addresses, but for those counted from each file's end.
    CommandLine line = given;
    for (std::size_t i = 0; i < given.Files.size() && !given.Symbolic.empty(); ++i) {
        const std::string& path = given.Files[i];
        CommandLine own = given;
        const FileSum resolved = ResolveFor(path, own, open);
        if (!resolved.Error.empty()) {
            err << kProgram << ": " << resolved.Error << '\n';
            return resolved.Status;
        }
        if (given.Debug) err << SymbolLines(path, resolved);
        if (i == 0) {
            line = own;
        } else if (!SearchesAlike(given, line, own)) {
            err << kProgram << ": " << MessageName(path) << ": its symbols or its end give other addresses than those of "
                << MessageName(given.Files[0]) << "; --identify searches one field and range in every FILE (each "
                << "FILE's own, counted from its end, with --identify END-M+N and --start or --to END-HEX)\n";
            return kExitUsage;
        }
    }
    std::vector<IdentifyInput> inputs;
    try {
        for (const std::string& path : line.Files)
            inputs.push_back(LoadIdentifyInput(open(path), line.Input, "--identify reads each FILE whole"));
    } catch (const FileOpenError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    } catch (const FileReadError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    } catch (const ImageFormatError& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    } catch (const std::invalid_argument& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    }

    const IdentifyRequest request = IdentifyRequestOf(given, line, inputs[0]);
    IdentifyFindings findings;
    try {
        findings = FindChecksums(inputs, request, line, line.Threads.value_or(0));
    } catch (const std::invalid_argument& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    }
    if (findings.WideSearchUnavailable)
        err << kProgram << ": this build has no search for CRCs of other widths outside the catalogue\n";
    const IdentifyOutcome& outcome = findings.Outcome;
    // Ranges found by their start or end, and models fitted, in too few
    // files to rule chance out are candidates, not matches: they go to
    // standard error with their odds, and the search has not found the
    // checksum (exit 1).
    const std::vector<IdentifyMatch>& candidates = findings.ChanceRanges;
    const std::vector<IdentifyMatch>& models = findings.ChanceModels;
    const std::size_t needed = findings.FilesRulingOutModels;
    struct Row {
        const IdentifyMatch* Match;
        Recipe Given; // the recipe that gives it
        std::vector<std::string> Options;
    };
    std::vector<Row> rows;
    for (const IdentifyMatch& match : outcome.Matches) {
        Recipe recipe = MatchToRecipe(match, request, line);
        std::vector<std::string> options = Options(recipe);
        rows.push_back({&match, std::move(recipe), std::move(options)});
    }
    std::string files;
    for (const std::string& path : line.Files) files.append(" ").append(ShellWord(path));
    for (const Row& row : rows) {
        std::string command = kProgram;
        for (const std::string& option : row.Options) command.append(" ").append(option);
        command += files;
        if (line.Json) {
            const IdentifyMatch& m = *row.Match;
            // Where the command counts an address from each file's end, so
            // does its JSON: "END-5" in place of the first file's address.
            const auto relative = [&](AddressField field, std::string absolute) {
                return SymbolicText(row.Given, field).value_or(std::move(absolute));
            };
            nlohmann::json object = {
                {"command", command},
                {"algorithm", AlgorithmText(m.Algo)},
                {"read", UnitBytes(m.Read)},
                {"endian", ByteOrderName(m.Order)},
                {"start", relative(AddressField::Start, FormatHex(m.Range.Start, 8))},
                // The range's last byte, as --to takes it.
                {"to", relative(AddressField::To, FormatHex(m.Range.Start + m.Range.Length - 1, 8))},
                {"fill", FormatHex(static_cast<std::uint64_t>(m.Fill), 2)},
                {"value_endian", ByteOrderName(m.ValueOrder)},
                {"bits", m.ValueBits},
                {"tried", outcome.TriedByBits.at(m.ValueBits)},
            };
            if (IsAdditive(m.Algo)) {
                object["add"] = UnitBytes(m.Add);
                object["form"] = SumFormName(m.Form);
            }
            object["exclude"] = m.Excluded ? nlohmann::json(relative(AddressField::Exclude,
                                                                     FormatHex(m.Excluded->Start, 8) + "+" +
                                                                         std::to_string(m.Excluded->Length)))
                                           : nlohmann::json(nullptr);
            out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        } else {
            out << command << "  # " << MatchOddsText(outcome, *row.Match, inputs.size()) << '\n';
        }
    }
    if (rows.empty() && !candidates.empty()) {
        // Name a few, so that a second file can be chosen to tell them apart.
        err << kProgram << ": " << candidates.size()
            << " ranges give the stored value, as many as chance would; give more files to rule them out:\n";
        for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) {
            std::string command = kProgram;
            for (const std::string& option : Options(MatchToRecipe(candidates[i], request, line))) command += " " + option;
            err << "  " << command << files << '\n';
        }
    }
    if (rows.empty() && !models.empty()) {
        for (const IdentifyMatch& match : models) {
            std::string command = kProgram;
            for (const std::string& option : Options(MatchToRecipe(match, request, line))) command += " " + option;
            err << kProgram << ": candidate: " << command << files << "  # " << MatchOddsText(outcome, match, inputs.size())
                << '\n';
        }
        err << kProgram << ": " << inputs.size() << (inputs.size() == 1 ? " file leaves" : " files leave")
            << " these to chance; " << needed << " files of the same layout rule chance out\n";
    }
    if (rows.empty()) {
        // JSON says so too, in one object, so that a reader of it alone sees the search ended.
        if (line.Json)
            out << nlohmann::json{{"match", nullptr}, {"tried", outcome.Tried}}.dump(-1, ' ', false) << '\n';
        err << kProgram << ": " << NoMatchText(outcome, request, inputs[0])
            << "; --start and --to narrow the search to a range of your own (a header's CRC over the data after "
               "the header: --start where that data begins)\n";
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace vellomar::cli
