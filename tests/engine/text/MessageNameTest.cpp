// Names in messages: shown as they are, or, when they hold a control
// character, quoted for the shell exactly as GNU coreutils quotes them.

#include "vellomar/MessageName.h"

#include "SpawnProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace vellomar {
namespace {

TEST(MessageName, NamesWithControlCharactersAreShellQuoted) {
    const struct {
        std::string name, shown;
    } cases[] = {
        // Shown as they are, in messages' own quotes where they use them.
        {"plain.bin", "plain.bin"},
        {"it's a \"b\" $x *", "it's a \"b\" $x *"},
        {"Größe 校验和", "Größe 校验和"},
        {"latin-1 \xE9t\xE9 \xFF", "latin-1 \xE9t\xE9 \xFF"},
        // Quoted: each run of controls in one $'...', quotes as \'.
        {"a\nb", "'a'$'\\n''b'"},
        {"\nb", "''$'\\n''b'"},
        {"a\n", "'a'$'\\n'"},
        {"a\n\nb", "'a'$'\\n\\n''b'"},
        {"a\rb", "'a'$'\\r''b'"},
        {"\x1b[31mred", "''$'\\033''[31mred'"},
        {"\a\b\t\v\f\x7f", "''$'\\a\\b\\t\\v\\f\\177'"},
        {"it's\nx", "'it'\\''s'$'\\n''x'"},
        {"\n'", "''$'\\n'\\'''"},
        {"'\n'", "''\\'''$'\\n'\\'''"},
        {"a\\b\n", "'a\\b'$'\\n'"},
        // Once quoted, bytes that are no UTF-8 are escaped too; a C1
        // control, as a character or a stray byte, calls for the quotes.
        {"\xFF\n", "''$'\\377\\n'"},
        {"\xC2\x9B"
         "2J",
         "''$'\\302\\233''2J'"},
        {"x\x9By", "'x'$'\\233''y'"},
        {"é\n", "'é'$'\\n'"},
    };
    for (const auto& c : cases) {
        const bool quoted = c.shown[0] == '\'';
        EXPECT_EQ(HoldsControlCharacter(c.name), quoted) << c.shown;
        EXPECT_EQ(MessageName(c.name), c.shown);
        EXPECT_EQ(QuotedMessageName(c.name), quoted ? c.shown : "\"" + c.name + "\"");
    }
}

#ifndef _WIN32 // bash and sha256sum, host programs, as oracles
// Random names holding a control character: bash reads each quoted name
// back as the name, and coreutils' sha256sum, failing to open it, shows it
// the same way (in a UTF-8 locale; names without a single quote, which
// coreutils 9.1 quotes inconsistently when a control character is near).
TEST(MessageName, QuotedNamesReadBackInBashAndMatchCoreutils) {
    testing::TempDir dir;
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const testing::Outcome probe = testing::Spawn(dir, {{"sha256sum", "a\nb"}, dir.Path().string(), {}});
    if (probe.err != "sha256sum: 'a'$'\\n''b': No such file or directory\n")
        GTEST_SKIP() << "no sha256sum quoting names in a UTF-8 locale here: " << probe;

    const std::string pieces[] = {"a",    " ",    "'",    "\"",       "\\",   "é",    "\n",       "\r", "\t",
                                  "\x1b", "\x7f", "\x01", "\xC2\x85", "\xFF", "\x85", "\xE2\x80", "$",  "校"};
    std::mt19937 random(7);
    for (int k = 0; k < 100; ++k) {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) name += pieces[random() % std::size(pieces)];
        if (!HoldsControlCharacter(name)) name += "\n";
        const std::string quoted = ShellQuoted(name);
        EXPECT_EQ(testing::Spawn(dir, {{"bash", "-c", "printf %s " + quoted}, dir.Path().string(), {}}).out, name)
            << quoted;
        if (name.find('\'') != std::string::npos) continue;
        EXPECT_EQ(testing::Spawn(dir, {{"sha256sum", "--", name}, dir.Path().string(), {}}).err,
                  "sha256sum: " + quoted + ": No such file or directory\n");
    }
}
#endif

} // namespace
} // namespace vellomar
