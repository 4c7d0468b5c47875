// Addresses by linker symbols in the session: the option table keeps a
// symbol's text in the recipe and writes it back as given, a range with a
// symbol splits where its bounds do, and ResolveSymbols sets every field
// for one file's symbols or refuses, naming the option and the symbol.

#include "Options.h"
#include "Recipe.h"
#include "Symbols.h"

#include "MemorySource.h"

#include <gtest/gtest.h>

namespace vellomar {
namespace {

// An ELF's symbols as ReadElfSymbols gives them: by name, then address.
ElfSymbols Table() {
    return ElfSymbols("app.elf",
                      {{"__app_crc", 0x08000400, 0x08000400, 0},
                       {"__app_end", 0x08000400, 0x08000400, 0},
                       {"__app_start", 0x08000000, 0x08000000, 0},
                       {"counter", 0x20000000, 0x08000380, 4}, // .data: runs in RAM, loads in flash
                       {"twin", 0x080001A8, 0x080001A8, 4},
                       {"twin", 0x080001AC, 0x080001AC, 4},
                       {"zero", 0, 0, 0}},
                      true);
}

// The recipe of option and value pairs, through the option table's rows.
Recipe Read(const std::vector<std::string>& words) {
    Recipe recipe;
    OptionValues values;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) values.emplace_back(FindOption(words[i]), words[i + 1]);
    if (const auto bad = ParseOptions(recipe, values)) ADD_FAILURE() << bad->Message;
    return recipe;
}

TEST(Symbols, RangesSplitWhereTheirBoundsDo) {
    const SymbolAddress a{"a", 0, false}, b{"b", 0, false};
    struct Case {
        std::string Text;
        AddressText First;
        AddressText Second;
        bool Length;
    };
    const Case cases[] = {
        {"@a+4", a, std::uint64_t{4}, true},
        {"@a+10+4", SymbolAddress{"a", 0x10, false}, std::uint64_t{4}, true},
        {"@a-@b", a, b, false},
        {"@a-@b-1", a, SymbolAddress{"b", 1, true}, false},
        {"@a-4-@b", SymbolAddress{"a", 4, true}, b, false},
        {"0x100-@b+3", std::uint64_t{0x100}, SymbolAddress{"b", 3, false}, false},
        {"@a+0x8", a, std::uint64_t{8}, true},
        {"@a-1FF", a, std::uint64_t{0x1FF}, false},
    };
    for (const Case& c : cases) {
        Recipe recipe;
        ASSERT_TRUE(IsSymbolicRange(c.Text));
        const auto bad = ReadSymbolicRange(recipe, AddressField::Exclude, "--exclude", c.Text);
        ASSERT_FALSE(bad) << c.Text << ": " << *bad;
        ASSERT_EQ(recipe.Symbolic.size(), 1u);
        const SymbolicAddress& read = recipe.Symbolic[0];
        EXPECT_EQ(read.First, c.First) << c.Text;
        EXPECT_EQ(read.Second, std::optional<AddressText>(c.Second)) << c.Text;
        EXPECT_EQ(read.SecondIsLength, c.Length) << c.Text;
        EXPECT_EQ(recipe.Settings.Excluded.size(), 1u);
    }
    for (const std::string text : {"@a", "@a+@b", "@a--4", "@a+4+4+4+4", "@a+4-@b+1+2", "@-4", "@a+xyz", "@a+4-"}) {
        Recipe recipe;
        const auto bad = ReadSymbolicRange(recipe, AddressField::Exclude, "--exclude", text);
        EXPECT_TRUE(bad) << text;
        if (bad) {
            EXPECT_NE(bad->find(text), std::string::npos) << *bad;
        }
        EXPECT_TRUE(recipe.Symbolic.empty()) << text;
    }
}

TEST(Symbols, TheOptionTableKeepsTheTextAndResolvingSetsEveryField) {
    Recipe recipe = Read({"--start", "@__app_start", "--to", "@__app_end-1", "--exclude", "@counter+4", "--exclude",
                          "10-1F", "--verify", "@__app_crc"});
    ASSERT_FALSE(ReadAddressOption(recipe, AddressField::Store, "--store", "@__app_crc+4"));
    // Written back as given, for a list's header.
    EXPECT_EQ(ListedOptions(recipe), (std::vector<std::pair<std::string, std::string>>{
                                         {"--start", "@__app_start"},
                                         {"--to", "@__app_end-1"},
                                         {"--exclude", "@counter+4"},
                                         {"--exclude", "10+10"}}));

    const std::vector<ResolvedSymbol> resolved = ResolveSymbols(recipe, Table());
    EXPECT_TRUE(recipe.Symbolic.empty());
    EXPECT_EQ(recipe.Start, 0x08000000u);
    EXPECT_EQ(recipe.To, 0x080003FFu);
    EXPECT_EQ(recipe.Settings.Excluded, (std::vector<ChecksumRange>{{0x08000380, 4}, {0x10, 0x10}}));
    EXPECT_EQ(recipe.Verify, 0x08000400u);
    EXPECT_EQ(recipe.Store->Address, 0x08000404u);
    ASSERT_EQ(resolved.size(), 5u);
    EXPECT_EQ(ResolvedLine(resolved[1]), "--to @__app_end-1: __app_end is at 08000400, so 080003FF");
    EXPECT_EQ(ResolvedLine(resolved[0]), "--start @__app_start: __app_start is at 08000000");
    // Numbers once resolved.
    EXPECT_EQ(ListedOptions(recipe).front(), (std::pair<std::string, std::string>{"--start", "8000000"}));
}

TEST(Symbols, RefusalsNameTheOptionAndTheSymbol) {
    struct Case {
        std::vector<std::string> Words;
        std::string Kind;
        std::vector<std::string> Named;
    };
    const Case cases[] = {
        {{"--start", "@nothing"}, "unknown-symbol", {"nothing", "--start @nothing", "app.elf"}},
        {{"--to", "@twin"}, "ambiguous-symbol", {"twin", "080001A8", "080001AC"}},
        {{"--start", "@zero-1"}, "symbol-range", {"zero"}},
        {{"--start", "@__app_end", "--to", "@__app_start"}, "inverted-range", {"--start @__app_end", "app.elf"}},
        {{"--start", "9000000", "--to", "@__app_start"}, "inverted-range", {"--to @__app_start"}},
        {{"--exclude", "@__app_end-@__app_start"}, "inverted-range", {"--exclude @__app_end-@__app_start"}},
    };
    for (const Case& c : cases) {
        Recipe recipe = Read(c.Words);
        try {
            ResolveSymbols(recipe, Table());
            ADD_FAILURE() << c.Words[1] << " resolved";
        } catch (const AddressError& e) {
            EXPECT_EQ(e.Kind(), c.Kind) << e.what();
            for (const std::string& part : c.Named) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
    // The field's size is known once its bounds are.
    Recipe identify;
    ASSERT_FALSE(ReadSymbolicRange(identify, AddressField::Identify, "--identify", "@__app_start-@__app_crc"));
    EXPECT_THROW(ResolveSymbols(identify, Table()), AddressError);
    ASSERT_FALSE(ReadSymbolicRange(identify, AddressField::Identify, "--identify", "@__app_crc+4"));
    ResolveSymbols(identify, Table());
    EXPECT_EQ(identify.Identify, (ChecksumRange{0x08000400, 4}));

    // A file that is not read as ELF has no symbols to give.
    Recipe binary = Read({"--store", "@__app_crc"});
    testing::MemorySource bytes(std::vector<std::byte>(16), "rom.bin");
    try {
        ResolveSymbols(binary, bytes);
        ADD_FAILURE() << "resolved over a binary";
    } catch (const AddressError& e) {
        EXPECT_EQ(e.Kind(), "symbol-not-elf");
        EXPECT_NE(std::string(e.what()).find("--store @__app_crc"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--input elf"), std::string::npos) << e.what();
    }
    // Without symbols nothing is opened or changed.
    Recipe plain = Read({"--start", "0x10"});
    EXPECT_TRUE(ResolveSymbols(plain, bytes).empty());
    EXPECT_EQ(plain.Start, 0x10u);
    // A length is a number of bytes.
    const auto values = std::get<OptionValues>(ReadOptionWords(std::vector<std::string>{"--length", "@__app_end"}));
    Recipe length;
    const auto bad = ParseOptions(length, values);
    ASSERT_TRUE(bad);
    EXPECT_NE(bad->Message.find("--to"), std::string::npos) << bad->Message;
}

// END and END-HEX, counted back from the data's end: kept as typed like a
// symbol, resolved against each file's own end without any ELF, and a
// field counted so must take 1 to 8 bytes and end at the end or before it.
TEST(Symbols, AddressesFromTheEndResolveAgainstEachFilesEnd) {
    struct Good {
        std::vector<std::string> Words;
        std::uint64_t Start, To, Store; // over a file of 0x1000 bytes
        std::vector<ChecksumRange> Excluded;
    };
    const Good good[] = {
        {{"--to", "END-5", "--store", "END-4"}, 0, 0xFFB, 0xFFC, {}},
        {{"--start", "end-0x10", "--to", "END-1", "--store", "10"}, 0xFF0, 0xFFF, 0x10, {}},
        {{"--start", "END", "--exclude", "END-8+4", "--exclude", "0-END-F9", "--store", "END-0"},
         0x1000, 0, 0x1000, {{0xFF8, 4}, {0, 0xF08}}},
        {{"--exclude", "END-8-END-5", "--store", "END-1000"}, 0, 0, 0, {{0xFF8, 4}}},
    };
    testing::MemorySource bytes(std::vector<std::byte>(0x1000), "rom.bin");
    for (const Good& c : good) {
        Recipe recipe = Read(c.Words);
        // Written back as typed, for a list's header and a printed command.
        for (const auto& [option, value] : ListedOptions(recipe)) {
            if (value.find("END") == std::string::npos && value.find("end") == std::string::npos) continue;
            EXPECT_NE(std::find(c.Words.begin(), c.Words.end(), value), c.Words.end()) << option << " " << value;
        }
        ResolveSymbols(recipe, bytes);
        EXPECT_TRUE(recipe.Symbolic.empty());
        EXPECT_EQ(recipe.Start.value_or(0), c.Start) << c.Words[1];
        EXPECT_EQ(recipe.To.value_or(0), c.To) << c.Words[1];
        EXPECT_EQ(recipe.Store->Address, c.Store) << c.Words[1];
        EXPECT_EQ(recipe.Settings.Excluded, c.Excluded) << c.Words[1];
    }
    // An ELF's end is its image's; beside a symbol, END resolves too.
    Recipe mixed = Read({"--start", "@__app_start", "--to", "END-5"});
    const std::vector<ResolvedSymbol> resolved = ResolveSymbols(mixed, Table(), 0x08000408);
    EXPECT_EQ(mixed.To, 0x08000403u);
    ASSERT_EQ(resolved.size(), 2u);
    EXPECT_EQ(ResolvedLine(resolved[1]), "--to END-5: END is at 08000408, so 08000403");

    // Text that begins with END but reads no further, and addresses before 0.
    for (const std::string text : {"END+4", "END-", "END-xyz", "END-4-1", "ENDS"}) {
        Recipe recipe;
        const auto bad = ReadAddressOption(recipe, AddressField::To, "--to", text);
        ASSERT_TRUE(bad) << text;
        EXPECT_NE(bad->find("--to"), std::string::npos) << *bad;
        EXPECT_TRUE(recipe.Symbolic.empty()) << text;
    }
    Recipe far = Read({"--to", "END-1001"});
    try {
        ResolveSymbols(far, bytes);
        ADD_FAILURE() << "resolved before address 0";
    } catch (const AddressError& e) {
        EXPECT_EQ(e.Kind(), "before-data");
        EXPECT_NE(std::string(e.what()).find("--to END-1001"), std::string::npos) << e.what();
    }
    Recipe piped = Read({"--verify", "END-4"});
    testing::MemorySource stream(std::vector<std::byte>(16), "-");
    stream.ActAsStream();
    EXPECT_THROW(ResolveSymbols(piped, stream), AddressError);

    // A field counted from the end.
    struct Field {
        std::string Text;
        std::optional<std::uint64_t> Back; // none: refused
        std::string Named;                 // in the refusal
    };
    const Field fields[] = {
        {"END-4+4", 4, ""},
        {"END-10+2", 0x10, ""},
        {"END-8-END-5", 8, ""},
        {"END-1+1", 1, ""},
        {"END-2+4", std::nullopt, "END-M+N with M at least N"},
        {"END+4", std::nullopt, "M at least N"},
        {"END-10+9", std::nullopt, "1 to 8 bytes, not 9"},
        {"END-10+0", std::nullopt, "1 to 8 bytes, not 0"},
        {"END-5-END-8", std::nullopt, "ends before it starts"},
        {"END-4", std::nullopt, "END-4+4"},
    };
    for (const Field& f : fields) {
        Recipe recipe;
        const auto bad = ReadSymbolicRange(recipe, AddressField::Identify, "--identify", f.Text);
        EXPECT_EQ(!bad, f.Back.has_value()) << f.Text << ": " << bad.value_or("");
        if (bad) {
            EXPECT_NE(bad->find(f.Named), std::string::npos) << *bad;
            continue;
        }
        EXPECT_EQ(IdentifyBeforeEnd(recipe), f.Back) << f.Text;
        ResolveSymbols(recipe, bytes);
        EXPECT_EQ(recipe.Identify, (ChecksumRange{0x1000 - *f.Back, f.Text == "END-10+2" ? 2u : f.Text == "END-1+1" ? 1u : 4u}));
    }
    // A field from a fixed address is not counted from the end.
    Recipe fixed;
    ASSERT_FALSE(ReadSymbolicRange(fixed, AddressField::Identify, "--identify", "100-END-1"));
    EXPECT_FALSE(IdentifyBeforeEnd(fixed));
}

TEST(Symbols, TheListingIsSortedByAddressWithoutMappingSymbols) {
    const ElfSymbols symbols("app.elf",
                             {{"$d", 0x08000000, 0x08000000, 0},
                              {"$t.1", 0x08000008, 0x08000008, 0},
                              {"$data", 0x08000010, 0x08000010, 0},
                              {"reset", 0x08000008, 0x08000008, 0},
                              {"counter", 0x20000000, 0x08000380, 4},
                              {"vectors", 0x08000000, 0x08000000, 8}},
                             true);
    EXPECT_EQ(SymbolListing(symbols), (std::vector<std::string>{"08000000 vectors", "08000008 reset",
                                                                 "08000010 $data", "08000380 counter"}));
}

} // namespace
} // namespace vellomar
