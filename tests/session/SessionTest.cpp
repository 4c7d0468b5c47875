// The session without a front end: the option table reads a recipe and
// writes it back the same way for every output, a match becomes the recipe
// that gives it, inputs open as their key says, and the store plan clips
// without wrapping.

#include "Identification.h"
#include "OpenInput.h"
#include "Options.h"
#include "Recipe.h"
#include "StorePlan.h"

#include "ImageWriter.h"
#include "MemorySource.h"
#include "RandomBytes.h"
#include "SpawnProgram.h"
#include "TempDir.h"

#include "vellomar/Algorithm.h"
#include "vellomar/CrcModel.h"
#include "vellomar/MessageName.h"
#include "vellomar/RangeEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#ifdef __linux__
#include "sources/DescriptorStream.h"
#include <unistd.h>
#endif

namespace vellomar {
namespace {

using testing::MemorySource;
using testing::TempDir;

// The recipe a list of option values gives, or a failure naming the error.
Recipe Parsed(const std::vector<std::string>& words) {
    Recipe recipe;
    const auto read = ReadOptionWords(words);
    if (const auto* error = std::get_if<OptionError>(&read)) {
        ADD_FAILURE() << error->Message;
        return recipe;
    }
    if (const auto bad = ParseOptions(recipe, std::get<OptionValues>(read))) ADD_FAILURE() << bad->Message;
    return recipe;
}

std::vector<std::string> Words(const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<std::string> words;
    for (const auto& [option, value] : options) {
        words.push_back(option);
        if (!value.empty()) words.push_back(value); // a flag stands alone
    }
    return words;
}

std::string Error(const std::vector<std::string>& words) {
    const auto read = ReadOptionWords(words);
    if (const auto* error = std::get_if<OptionError>(&read)) return error->Message;
    Recipe recipe;
    const auto bad = ParseOptions(recipe, std::get<OptionValues>(read));
    return bad ? bad->Message : "";
}

// Whatever it sets, a recipe read back from what ListedOptions writes is
// written the same again; and the identified command writes the same
// options in its own order.
TEST(OptionTable, EverySettingIsWrittenAndReadBackThroughItsRow) {
    const std::vector<std::string> cases[] = {
        {},
        {"--start", "10", "--length", "0x20", "--read", "4", "--add", "8", "--endian", "big", "--form", "twos"},
        {"-s", "8", "--to", "2FF", "--exclude", "20-2F", "--exclude", "40+4", "--fill", "a5", "--form", "ones"},
        {"--algorithm", "crc-32c", "-r", "2", "--input", "ihex"},
        {"--algorithm", "width=8 poly=0x07 init=0x00 refin=false refout=false xorout=0x55 check=0xa1 residue=0xac "
                        "name=\"mine\"",
         "--input=auto"},
        {"--algorithm", "adler-32", "--fill", "FF"},
        {"--to", "3FFFB", "--fill", "FF", "--pad", "--read", "4", "--store-endian", "big"},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const Recipe recipe = Parsed(words);
        const auto listed = ListedOptions(recipe);
        const Recipe again = Parsed(Words(listed));
        EXPECT_EQ(ListedOptions(again), listed);
        EXPECT_EQ(again.Start, recipe.Start);
        EXPECT_EQ(again.Length, recipe.Length);
        EXPECT_EQ(again.To, recipe.To);
        EXPECT_EQ(again.Settings.Excluded, recipe.Settings.Excluded);
        EXPECT_EQ(again.Settings.Algo, recipe.Settings.Algo);
        EXPECT_EQ(again.Input, recipe.Input);
        auto command = CommandOptions(recipe);
        auto header = listed;
        std::sort(command.begin(), command.end());
        std::sort(header.begin(), header.end());
        EXPECT_EQ(command, header);
    }
    // A model of the user's own is written whole, even with a name; a
    // catalogued one by its canonical name.
    EXPECT_EQ(ListedOptions(Parsed(cases[4])).front().second.substr(0, 8), "width=8 ");
    EXPECT_EQ(ListedOptions(Parsed(cases[3])),
              (std::vector<std::pair<std::string, std::string>>{
                  {"--read", "2"}, {"--algorithm", "CRC-32/ISCSI"}, {"--input", "ihex"}}));
}

// Every row that writes a setting is in both written orders, so that a new
// option cannot be left out of the list header or the identified command.
TEST(OptionTable, EveryWrittenOptionHasItsPlaceInEachOrder) {
    Recipe all = Parsed({"--start", "1", "--length", "2", "--read", "2", "--add", "2", "--endian", "big", "--form",
                         "twos", "--exclude", "0+1", "--fill", "FF", "--pad", "--input", "srec", "--store-endian",
                         "little"});
    Recipe algorithm = Parsed({"--to", "3", "--algorithm", "CRC-32"});
    std::set<std::string> listed, commanded;
    for (const Recipe* recipe : {&all, &algorithm}) {
        for (const auto& option : ListedOptions(*recipe)) listed.insert(option.first);
        for (const auto& option : CommandOptions(*recipe)) commanded.insert(option.first);
    }
    for (const OptionRow& row : OptionTable()) {
        if (!row.Print) continue;
        EXPECT_TRUE(listed.count(std::string(row.Long))) << row.Long;
        EXPECT_TRUE(commanded.count(std::string(row.Long))) << row.Long;
        EXPECT_TRUE(row.Parse) << row.Long << " is written but cannot be read back";
    }
}

TEST(OptionTable, ValuesAndCombinationsThatDoNotRead) {
    const struct {
        std::vector<std::string> Words;
        std::string Message;
    } cases[] = {
        {{"--json"}, "The following argument was not expected: --json"},  // not a setting
        {{"--store", "10"}, "The following argument was not expected: --store"},
        {{"--read"}, "--read: 1 required TEXT missing"},
        {{"--read", "3"}, "option --read takes 1, 2, 4 or 8, not \"3\""},
        {{"--input", "coff"}, "option --input takes binary, ihex, srec, elf or auto, not \"coff\""},
        {{"--start", "10", "--to", "E"}, kInvertedRangeText},
        {{"--to", "E", "-s", "10"}, kInvertedRangeText}, // the start is read first, wherever it stands
        {{"--length", "1", "--to", "2"}, kLengthWithToText},
        {{"--algorithm", "crc-32", "--add", "1"}, "--add does not apply to --algorithm CRC-32/ISO-HDLC"},
        {{"--form", "sum", "--algorithm", "fletcher-16"}, "--form does not apply to --algorithm fletcher-16"},
        {{"--exclude", "10-F"}, "The excluded range 10-F ends before it starts."},
        {{"--fill", "100"}, "Input error! (--fill \"100\"): hexadecimal digits only (0–9, A–F), 00 to FF."},
        {{"--algorithm", "crc-99"}, "option --algorithm: no algorithm is named \"crc-99\"; vellomar-sum "
                                    "--list-algorithms lists them"},
        // Of two bad values the first in --help's order is told.
        {{"--algorithm", "crc-99", "--read", "3"}, "option --read takes 1, 2, 4 or 8, not \"3\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Error(c.Words), c.Message) << c.Message;
    // The last of a repeated option counts, every --exclude does.
    const Recipe repeated = Parsed({"--read", "3", "--read", "2", "--exclude", "0+1", "--exclude", "8-9"});
    EXPECT_EQ(repeated.Settings.Read, UnitWidth::Two);
    EXPECT_EQ(repeated.Settings.Excluded, (std::vector<ChecksumRange>{{0, 1}, {8, 2}}));
}

TEST(OptionTable, HelpNamesEveryOptionInItsColumns) {
    const std::string help = "\n" + OptionHelp();
    std::size_t at = 0;
    for (const OptionRow& row : OptionTable()) {
        // Each in the order of the table, on a line of its own.
        const std::string names = (row.Short ? std::string("  -") + row.Short + ", " : std::string(6, ' ')) +
                                  std::string(row.Long) + (row.Value.empty() ? "" : " " + std::string(row.Value));
        const std::size_t found = help.find("\n" + names + " ", at);
        ASSERT_NE(found, std::string::npos) << row.Long;
        at = found + 1;
    }
    // Each line's help starts at column 25, or two blanks after names that
    // reach past it.
    for (std::size_t line = 1, end; (end = help.find('\n', line)) != std::string::npos; line = end + 1) {
        const std::string text = help.substr(line, end - line);
        EXPECT_LE(text.size(), 80u) << text;
        const std::size_t start = text.find_first_not_of(' ');
        if (start == 25) continue; // a further line of help
        EXPECT_TRUE(start == 2 || start == 6) << text;
        const std::size_t names = text.find("  ", start);
        const std::size_t words = text.find_first_not_of(' ', names);
        EXPECT_TRUE(words == 25 || (names >= 23 && words == names + 2)) << text;
    }
}

TEST(OptionTable, JsonSettingsAndTheStatusLine) {
    const Recipe sum = Parsed({"--read", "4", "--add", "2", "--endian", "big", "--form", "ones", "--fill", "A5"});
    std::map<std::string, std::variant<std::string, std::uint64_t>> json;
    for (const JsonSetting& setting : JsonSettings(sum)) json[setting.Key] = setting.Value;
    using Value = std::variant<std::string, std::uint64_t>;
    EXPECT_EQ(json, (std::map<std::string, Value>{{"input", Value("binary")},
                                                  {"read", Value(std::uint64_t{4})},
                                                  {"endian", Value("big")},
                                                  {"add", Value(std::uint64_t{2})},
                                                  {"form", Value("ones")},
                                                  {"algorithm", Value("sum")}}));

    const auto status = [](const Recipe& recipe) {
        std::vector<std::string> parts;
        for (const StatusPart& part : StatusParts(recipe)) parts.push_back(std::string(part.Option) + "=" + part.Text);
        return parts;
    };
    EXPECT_TRUE(status(Recipe{}).empty());
    EXPECT_EQ(status(sum), (std::vector<std::string>{"--endian=Big-endian", "--form=Ones' complement", "--fill=Fill A5"}));
    // The algorithm first; the form is not the sum's then, and excluded
    // ranges name the fill.
    EXPECT_EQ(status(Parsed({"--algorithm", "CRC-32", "--exclude", "0+4", "--exclude", "8+4", "--fill", "FF"})),
              (std::vector<std::string>{"--algorithm=CRC-32/ISO-HDLC", "--exclude=2 ranges excluded, fill FF"}));
}

// The three range kinds the search tries, and the range the command line
// asked for, as the options a command gives them with.
TEST(MatchToRecipe, GivesTheOptionsOfEachKindOfMatch) {
    const IdentifyRequest request{0x3FC, 4, std::nullopt};
    Recipe asked;
    asked.Input = "ihex";
    asked.Start = 0x100;
    asked.Length = 0x200;
    IdentifyMatch crc;
    crc.Algo = *FindAlgorithm("CRC-32/MPEG-2");
    crc.Read = UnitWidth::Four;
    crc.Order = ByteOrder::Big;
    crc.ValueOrder = ByteOrder::Little;
    crc.Add = UnitWidth::Two; // not the sum's: left out
    crc.Kind = RangeKind::UpToField;
    IdentifyMatch bytes; // one-byte units take the stored value's order
    bytes.ValueOrder = ByteOrder::Big;
    bytes.Form = SumForm::TwosComplement;
    bytes.Kind = RangeKind::AfterField;
    IdentifyMatch whole;
    whole.Kind = RangeKind::Whole;
    whole.Excluded = ChecksumRange{0x3FC, 4};
    whole.Fill = std::byte{0xFF};
    IdentifyMatch given;
    given.Kind = RangeKind::Given;
    const auto command = [&](const IdentifyMatch& match) {
        std::string text;
        for (const auto& [option, value] : CommandOptions(MatchToRecipe(match, request, asked)))
            text += option + " " + value + " ";
        return text;
    };
    // Words big-endian, the value stored little-endian: the command says both.
    EXPECT_EQ(command(crc), "--input ihex --algorithm CRC-32/MPEG-2 --read 4 --endian big --to 3FB --store-endian little ");
    EXPECT_EQ(command(bytes), "--input ihex --endian big --form twos --start 400 ");
    EXPECT_EQ(command(whole), "--input ihex --exclude 3FC+4 --fill FF ");
    EXPECT_EQ(command(given), "--input ihex --start 100 --length 200 ");
    EXPECT_EQ(OptionCount(given, request, asked), 3u);

    // Simplest first (3, 3, 4 and 6 options), the order tried kept among
    // equals.
    std::vector<IdentifyMatch> matches{crc, given, bytes, whole};
    SortSimplestFirst(matches, request, asked);
    std::vector<RangeKind> kinds;
    for (const IdentifyMatch& match : matches) kinds.push_back(match.Kind);
    EXPECT_EQ(kinds, (std::vector<RangeKind>{RangeKind::Given, RangeKind::Whole, RangeKind::AfterField,
                                             RangeKind::UpToField}));
}

TEST(OpenInput, EachKeyOpensItsFormat) {
    EXPECT_EQ(InputKeys(), (std::vector<std::string>{"binary", "ihex", "srec", "elf", "auto"}));
    TempDir dir;
    const std::string hex = dir.WriteText("fw.hex", testing::WriteIntelHex({{0x1000, {1, 2, 3, 4}}}));
    const std::string srec = dir.WriteText("fw.s19", testing::WriteSRecords({{0x2000, {5, 6}}}));
    const struct {
        std::string Path, Key, Format;
        std::uint64_t Lowest;
    } cases[] = {
        {hex, "binary", "binary", 0}, {hex, "ihex", "ihex", 0x1000}, {hex, "auto", "ihex", 0x1000},
        {srec, "auto", "srec", 0x2000}, {srec, "srec", "srec", 0x2000},
    };
    for (const auto& c : cases) {
        const OpenedInput opened = OpenInput(c.Path, c.Key);
        EXPECT_EQ(opened.Format, c.Format) << c.Key;
        EXPECT_EQ(opened.Image != nullptr, c.Format != "binary") << c.Key;
        EXPECT_EQ(InputKeyOf(*opened.Source), c.Format);
        EXPECT_EQ(LowestDataAddress(*opened.Source), c.Lowest);
    }
    // A stream cannot be read twice, so auto reads it as its bytes.
    auto stream = std::make_unique<MemorySource>(std::vector<std::byte>{std::byte{':'}}, "-");
    stream->ActAsStream();
    EXPECT_EQ(OpenInput(std::move(stream), "auto").Format, "binary");
    EXPECT_THROW(OpenInput(hex, "coff"), std::invalid_argument);
    EXPECT_TRUE(IsImageInput("srec"));
    EXPECT_FALSE(IsImageInput("binary") || IsImageInput("auto"));
}

// A source of more than 1 GiB whose name needs quoting.
class HugeSource : public SourceFile {
public:
    const std::string& Path() const override { return path_; }
    std::uint64_t Size() const override { return kMostIdentifyBytes + 1; }
    void SetPosition(std::uint64_t) override {}
    std::size_t Read(std::span<std::byte>) override { throw std::logic_error("read"); }

private:
    std::string path_ = "two\nlines.bin";
};

TEST(LoadIdentifyInput, ReadsImagesTwiceAndRefusesMoreThanOneGiB) {
    TempDir dir;
    const std::string hex = dir.WriteText("fw.hex", testing::WriteIntelHex({{0x10, {1, 2}}, {0x14, {3}}}));
    const IdentifyInput image = LoadIdentifyInput(OpenSourceFile(hex), "auto", "reads it whole");
    EXPECT_TRUE(image.Image);
    EXPECT_EQ(image.Lowest, 0x10u);
    const auto gap = [](std::uint8_t b) { return std::byte{b}; };
    EXPECT_EQ(*image.Bytes[0], (std::vector<std::byte>{gap(1), gap(2), gap(0), gap(0), gap(3)}));
    EXPECT_EQ(*image.Bytes[1], (std::vector<std::byte>{gap(1), gap(2), gap(0xFF), gap(0xFF), gap(3)}));
    const IdentifyInput binary = LoadIdentifyInput(OpenSourceFile(hex), "binary", "reads it whole");
    EXPECT_FALSE(binary.Image);
    EXPECT_EQ(binary.Bytes[0], binary.Bytes[1]);

    try {
        LoadIdentifyInput(std::make_unique<HugeSource>(), "binary", "the search reads the file whole");
        ADD_FAILURE() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  MessageName("two\nlines.bin") + ": more than 1 GiB to search; the search reads the file whole");
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

// Save Copy's and Verify's address unless the user gives one: a sum in
// two's or ones' complement form into the last bytes of the range the pass
// reads, any other value right after it; padded, the range as asked.
TEST(StorePlan, SuggestsTheFieldAfterTheRangeUnlessTheFormBelongsInside) {
    struct Case {
        const char* algorithm; // empty: the additive sum
        UnitWidth add;
        SumForm form;
        bool pad;
        ChecksumRange range;
        std::uint64_t address;
    };
    const Case cases[] = {
        {"", UnitWidth::Two, SumForm::TwosComplement, false, {0, 0x40}, 0x3E},
        {"", UnitWidth::Four, SumForm::OnesComplement, false, {0x10, UINT64_MAX - 0xF}, 0xFC},
        {"", UnitWidth::Four, SumForm::TwosComplement, true, {0, 0x200}, 0x1FC},
        {"", UnitWidth::Four, SumForm::Sum, false, {0, 0x40}, 0x40},
        {"", UnitWidth::One, SumForm::Sum, false, {0x80, UINT64_MAX}, 0x100}, // clipped to the data
        {"CRC-32", UnitWidth::One, SumForm::TwosComplement, false, {0, 0x3FFFC}, 0x100},
        {"CRC-32", UnitWidth::One, SumForm::Sum, true, {0, 0x3FFFC}, 0x3FFFC},
        {"fletcher-16", UnitWidth::One, SumForm::Sum, false, {0x200, 8}, 0x200}, // past the data
        {"adler-32", UnitWidth::One, SumForm::Sum, true, {0x200, 8}, 0x208},
        // The bytes after the range would pass 2^64: its last bytes.
        {"CRC-16/MODBUS", UnitWidth::One, SumForm::Sum, true, {0x10, UINT64_MAX - 0x10}, UINT64_MAX - 2},
    };
    for (const Case& c : cases) {
        Recipe recipe;
        if (*c.algorithm) recipe.Settings.Algo = *FindAlgorithm(c.algorithm);
        recipe.Add = c.add;
        recipe.Form = c.form;
        recipe.Pad = c.pad;
        recipe.Start = c.range.Start;
        recipe.Length = c.range.Length;
        EXPECT_EQ(SuggestedStoreAddress(recipe, 0x100), c.address)
            << c.algorithm << " from " << c.range.Start << " length " << c.range.Length;
    }
}

// The source a recipe's pass reads: padded to the range's end with the fill
// byte when it pads, the data alone when not or when the range has no end.
TEST(Recipe, PassSourceReadsOnAsTheFillByteOnlyWhenPadded) {
    MemorySource data(std::vector<std::byte>(8, std::byte{1}));
    Recipe recipe;
    recipe.Settings.Fill = std::byte{0xFF};
    EXPECT_EQ(PassSource(data, recipe, {0, 16})->Size(), 8u);
    recipe.Pad = true;
    const std::unique_ptr<SourceFile> padded = PassSource(data, recipe, {4, 12});
    EXPECT_EQ(padded->Size(), 16u);
    std::vector<std::byte> bytes(16);
    padded->SetPosition(6);
    std::size_t have = 0;
    while (const std::size_t got = padded->Read(std::span(bytes).subspan(have))) have += got;
    EXPECT_EQ(have, 10u);
    EXPECT_EQ(bytes[1], std::byte{1});
    EXPECT_EQ(bytes[2], std::byte{0xFF});
    EXPECT_EQ(bytes[9], std::byte{0xFF});
    EXPECT_EQ(PassSource(data, recipe, {0, UINT64_MAX})->Size(), 8u);
}

#ifdef __linux__
// A stream has no size to read up to: a pseudo-file of /proc and a pipe are
// read to their end, into memory as a file is, rather than asked a size.
TEST(LoadIdentifyInput, ReadsStreamsToTheirEnd) {
    std::unique_ptr<SourceFile> version = OpenSourceFile("/proc/version");
    ASSERT_TRUE(version->IsStream());
    const IdentifyInput proc = LoadIdentifyInput(std::move(version), "auto", "reads it whole");
    EXPECT_FALSE(proc.Image);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(proc.Bytes[0]->data()), proc.Bytes[0]->size()),
              testing::Slurp("/proc/version"));

    // More than a pipe's buffer, written while it is read.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::vector<std::byte> sent = testing::RandomBytes(300000, 9);
    std::thread writer([&] {
        for (std::size_t at = 0; at < sent.size();) {
            const ssize_t put = ::write(ends[1], sent.data() + at, sent.size() - at);
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(ends[1]);
    });
    const IdentifyInput piped =
        LoadIdentifyInput(std::make_unique<DescriptorStream>(FileDescriptor(ends[0]), "pipe"), "binary", "whole");
    writer.join();
    EXPECT_EQ(*piped.Bytes[0], sent);
    EXPECT_EQ(piped.Bytes[1], piped.Bytes[0]);
}
#endif

// The window's Save Copy suggests the last bytes the range covers, clipped
// to the file without wrapping, however near 2^64 the range's end lies.
TEST(StorePlan, ClipsWithoutWrappingAndExcludesTheField) {
    EXPECT_EQ(ClipRange({0x10, UINT64_MAX}, 0x100), (ChecksumRange{0x10, 0xF0}));
    EXPECT_EQ(ClipRange({0x10, UINT64_MAX - 0x8}, 0x100), (ChecksumRange{0x10, 0xF0}));
    EXPECT_EQ(ClipRange({0x200, 4}, 0x100), (ChecksumRange{0x200, 0}));
    EXPECT_EQ(ClipRange({UINT64_MAX, UINT64_MAX}, UINT64_MAX), (ChecksumRange{UINT64_MAX, 0}));
    EXPECT_EQ(SuggestedStoreAddress({0x10, UINT64_MAX - 0xF}, 0x100, 4), 0xFCu);
    EXPECT_EQ(SuggestedStoreAddress({0x10, 2}, 0x100, 4), 0x10u);   // fewer bytes than the field
    EXPECT_EQ(SuggestedStoreAddress({0x200, 8}, 0x100, 4), 0x200u); // past the end

    TempDir dir;
    const std::string input = dir.WriteText("fw.bin", std::string(0x100, 'a'));
    const std::string link = (dir.Path() / "link.bin").string();
    std::filesystem::create_hard_link(input, link);
    Recipe recipe;
    recipe.Settings.Algo = *FindAlgorithm("CRC-16/MODBUS");
    recipe.Settings.Order = ByteOrder::Big;
    recipe.Settings.Excluded = {{0, 1}};
    recipe.Store = StoreTarget{0xFE, link, false};
    const StorePlan plan = PlanStore(recipe, input);
    EXPECT_EQ(plan.Size, 2u);
    EXPECT_EQ(plan.Settings.Excluded, (std::vector<ChecksumRange>{{0, 1}, {0xFE, 2}}));
    EXPECT_TRUE(plan.IntoInput); // another name of the input
    recipe.Store->Destination = (dir.Path() / "copy.bin").string();
    EXPECT_FALSE(PlanStore(recipe, input).IntoInput);

    ChecksumReport report;
    report.Start = 0x10;
    report.Length = 0xF0;
    report.Value = 0x1234;
    // A range to the end of the data runs to the copy's end in the check.
    EXPECT_EQ(StoreJobFor(PlanStore(recipe, input), recipe, "binary", {0x10, 0xF0}, report).Range,
              (ChecksumRange{0x10, UINT64_MAX}));
    recipe.Length = 0xF0;
    const StoreJob job = StoreJobFor(PlanStore(recipe, input), recipe, "binary", {0x10, 0xF0}, report);
    EXPECT_EQ(job.Bytes, (std::vector<std::byte>{std::byte{0x12}, std::byte{0x34}}));
    EXPECT_EQ(job.Range, (ChecksumRange{0x10, 0xF0}));
    EXPECT_EQ(job.Format, nullptr);
    EXPECT_FALSE(job.InPlace);
    EXPECT_EQ(StoreJobFor(plan, recipe, "ihex", {0x10, 0xF0}, report).Format, FindImageFormat("ihex"));
}

} // namespace
} // namespace vellomar
