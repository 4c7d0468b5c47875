#include "IdentifyCommand.h"

#include "ExitCodes.h"
#include "HelpText.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/Identify.h"
#include "vellomar/ImageFormatError.h"
#include "vellomar/ImageSource.h"
#include "vellomar/MessageName.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vellomar::cli {

namespace {

// The most one FILE may bring into memory: the search reads each whole.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 30;

std::vector<std::byte> ReadAll(SourceFile& source, std::uint64_t from, std::uint64_t to) {
    if (to - from > kMostBytes)
        throw std::invalid_argument(MessageName(source.Path()) +
                                    ": more than 1 GiB to search; --identify reads each FILE whole");
    std::vector<std::byte> bytes(static_cast<std::size_t>(to - from));
    source.SetPosition(from);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::size_t got = source.Read(std::span(bytes).subspan(have));
        if (got == 0) throw FileReadError::Shrank(source.Path(), from + have);
        have += got;
    }
    return bytes;
}

IdentifyInput Load(const std::string& path, const CommandLine& line, const SourceOpener& open) {
    IdentifyInput input;
    input.Name = path;
    std::unique_ptr<SourceFile> file = open(path);
    std::unique_ptr<ImageSource> image;
    switch (line.Input) {
    case InputKind::IntelHex: image = OpenImageSource(std::move(file), *FindImageFormat("ihex")); break;
    case InputKind::SRecord: image = OpenImageSource(std::move(file), *FindImageFormat("srec")); break;
    case InputKind::Auto: image = OpenDetectedImage(file); break;
    case InputKind::Binary: break;
    }
    if (!image) {
        input.Bytes[0] = std::make_shared<const std::vector<std::byte>>(ReadAll(*file, 0, file->Size()));
        input.Bytes[1] = input.Bytes[0];
        return input;
    }
    // The image's memory from its lowest to its highest address, once with
    // the gaps as 00 and once as FF.
    input.Image = true;
    input.Lowest = image->LowestAddress();
    const std::uint64_t end = image->HighestAddress() + 1;
    input.Bytes[0] = std::make_shared<const std::vector<std::byte>>(ReadAll(*image, input.Lowest, end));
    const auto filled = OpenImageSource(path, image->Format(), std::byte{0xFF});
    input.Bytes[1] = std::make_shared<const std::vector<std::byte>>(ReadAll(*filled, input.Lowest, end));
    return input;
}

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

std::string Hex(std::uint64_t value) { return FormatHex(value, 1); }

// The options that give a match, as vellomar-sum takes them.
std::vector<std::string> Options(const IdentifyMatch& match, const CommandLine& line, const IdentifyRequest& request) {
    std::vector<std::string> options;
    if (line.Input != InputKind::Binary) options.push_back(std::string("--input ") + InputName(line.Input));
    if (!IsAdditive(match.Algo)) options.push_back("--algorithm " + ShellWord(AlgorithmName(match.Algo)));
    if (match.Read != UnitWidth::One) options.push_back("--read " + std::to_string(UnitBytes(match.Read)));
    // --endian names the units' order; for bytes, the value's.
    const ByteOrder endian = match.Read == UnitWidth::One ? match.ValueOrder : match.Order;
    if (endian == ByteOrder::Big) options.push_back("--endian big");
    if (IsAdditive(match.Algo)) {
        if (match.Add != UnitWidth::One) options.push_back("--add " + std::to_string(UnitBytes(match.Add)));
        if (match.Form != SumForm::Sum) options.push_back(std::string("--form ") + SumFormName(match.Form));
    }
    switch (match.Kind) {
    case RangeKind::UpToField: options.push_back("--to " + Hex(request.Address - 1)); break;
    case RangeKind::AfterField: options.push_back("--start " + Hex(request.Address + request.Size)); break;
    case RangeKind::Given:
    case RangeKind::GivenWithoutField:
        if (line.Start) options.push_back("--start " + Hex(*line.Start));
        if (line.Length) options.push_back("--length " + Hex(*line.Length));
        if (line.To) options.push_back("--to " + Hex(*line.To));
        break;
    case RangeKind::Whole: break;
    }
    if (match.Excluded)
        options.push_back("--exclude " + Hex(match.Excluded->Start) + "+" + Hex(match.Excluded->Length));
    if (match.Fill != std::byte{0}) options.push_back("--fill FF");
    return options;
}

// How many of the combinations tried give a value of `bits` bits, and how
// many of those would match every file by chance alone.
std::string Odds(const IdentifyOutcome& outcome, unsigned bits, std::size_t files) {
    // (`files` counts the inputs that each tell a match from chance.)
    const std::uint64_t tried = outcome.TriedByBits.at(bits);
    const double chance = static_cast<double>(tried) * std::pow(2.0, -static_cast<double>(bits * files));
    std::string text = "# " + std::to_string(tried) + " combinations of " + std::to_string(bits) + " bits tried";
    if (chance >= 0.01) {
        char figure[64];
        std::snprintf(figure, sizeof figure, "; about %.2g would match by chance", chance);
        text += figure;
        text += files == 1 ? ": give more files to rule them out" : "";
    }
    return text;
}

} // namespace

int IdentifyCommand(const CommandLine& line, std::ostream& out, std::ostream& err, const SourceOpener& open) {
    std::vector<IdentifyInput> inputs;
    try {
        for (const std::string& path : line.Files) inputs.push_back(Load(path, line, open));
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

    IdentifyRequest request;
    request.Address = line.Identify->Start;
    request.Size = static_cast<unsigned>(line.Identify->Length);
    if (line.Start || line.Length || line.To) {
        const std::uint64_t start = line.Start.value_or(inputs[0].Lowest);
        if (line.Length) request.Range = ChecksumRange{start, *line.Length};
        else request.Range = ChecksumRange{start, line.To ? *line.To + 1 - start : inputs[0].End() - start};
    }
    IdentifyOutcome outcome;
    try {
        outcome = Identify(inputs, request, line.Threads.value_or(0));
        // Nothing known matched: with two files or more, a CRC of 8 or 16
        // bits may still be found by its polynomial.
        if (outcome.Matches.empty() && inputs.size() >= 2) {
            std::map<unsigned, std::uint64_t> tried;
            outcome.Matches = SearchCrcModels(inputs, request, tried, line.Threads.value_or(0));
            for (const auto& [bits, count] : tried) {
                outcome.TriedByBits[bits] += count;
                outcome.Tried += count;
            }
        }
    } catch (const std::invalid_argument& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitFileError;
    }

    // The simplest first: the fewest options, then in the order tried.
    struct Row {
        const IdentifyMatch* Match;
        std::vector<std::string> Options;
    };
    std::vector<Row> rows;
    for (const IdentifyMatch& match : outcome.Matches) rows.push_back({&match, Options(match, line, request)});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.Options.size() < b.Options.size(); });
    std::string files;
    for (const std::string& path : line.Files) files += " " + ShellWord(path);
    for (const Row& row : rows) {
        std::string command = kProgram;
        for (const std::string& option : row.Options) command += " " + option;
        command += files;
        if (line.Json) {
            const IdentifyMatch& m = *row.Match;
            nlohmann::json object = {
                {"command", command},
                {"algorithm", AlgorithmName(m.Algo)},
                {"read", UnitBytes(m.Read)},
                {"endian", ByteOrderName(m.Order)},
                {"start", FormatHex(m.Range.Start, 8)},
                {"fill", FormatHex(static_cast<std::uint64_t>(m.Fill), 2)},
                {"value_endian", ByteOrderName(m.ValueOrder)},
                {"bits", m.ValueBits},
                {"tried", outcome.TriedByBits.at(m.ValueBits)},
            };
            if (IsAdditive(m.Algo)) {
                object["add"] = UnitBytes(m.Add);
                object["form"] = SumFormName(m.Form);
            }
            object["exclude"] = m.Excluded ? nlohmann::json(FormatHex(m.Excluded->Start, 8) + "+" +
                                                            std::to_string(m.Excluded->Length))
                                           : nlohmann::json(nullptr);
            out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        } else {
            const std::size_t telling = inputs.size() - (row.Match->Searched ? 1 : 0);
            out << command << "  " << Odds(outcome, row.Match->ValueBits, telling) << '\n';
        }
    }
    if (rows.empty()) {
        err << kProgram << ": no match among " << outcome.Tried << " combinations tried\n";
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace vellomar::cli
