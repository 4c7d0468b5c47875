#include "HelpText.h"

#include "vellomar/Algorithm.h"
#include "vellomar/ImageFormat.h"
#include "vellomar/Version.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace vellomar::cli {


const char* const kUsage = "Usage: vellomar-sum [OPTION]... FILE...\n"
                           "  or:  vellomar-sum [OPTION]... --check LIST\n";

// The options before --input, around --algorithm and after it; the formats
// and the algorithm names between come from the registries.
const char* const kHelpBefore =
    "Adds up a byte range of each FILE as 1-, 2-, 4- or 8-byte units and prints the\n"
    "range line (first and last unit read, with their offsets) and the sum line.\n"
    "With several FILEs, or --one-line, each FILE gets one line: sum, two blanks,\n"
    "name. FILE - is standard input, read as a stream to its end.\n"
    "Every number is hexadecimal, with or without a 0x prefix; offsets and lengths\n"
    "take at most 16 significant digits.\n"
    "\n"
    "  -s, --start HEX        offset of the first byte (default 0)\n"
    "  -l, --length HEX       number of bytes in the range (default: to the end)\n"
    "  -t, --to HEX           offset of the last byte of the range, inclusive\n"
    "  -r, --read 1|2|4|8     unit width in bytes (default 1)\n"
    "  -a, --add 1|2|4|8      width of the printed sum in bytes (default 1)\n"
    "      --endian little|big  byte order of each unit (default little)\n"
    "      --form sum|twos|ones  print the sum, its two's complement (the value\n"
    "                         that makes the data sum to zero) or its ones'\n"
    "                         complement (default sum)\n"
    "      --exclude RANGE    read the bytes of START-END (inclusive) or\n"
    "                         START+LENGTH as the fill byte; repeatable\n"
    "      --fill HH          the byte excluded bytes read as (default 00)\n"
    "      --expect HEX       with one FILE: fail unless the sum line equals HEX\n"
    "  -c, --check LIST       check the files named in LIST (lines as --one-line\n"
    "                         prints them; - is standard input) with the options\n"
    "                         of its header line, where the command line gives none\n"
    "      --quiet            with --check: print no OK lines\n"
    "      --status           with --check: print nothing; the exit status tells\n"
    "      --one-line         one line per FILE (sum, two blanks, name) even for one\n"
    "      --list-header      start those lines with a comment line holding the\n"
    "                         options that shaped the sums, which --check reads\n"
    "      --json             print one JSON object per FILE (JSON Lines)\n"
    "      --strict           fail (exit status 1) when a range holds no data,\n"
    "                         which is otherwise only a warning\n";

// --threads, between --input (from the format registry) and --algorithm.
const char* const kHelpThreads =
    "      --threads N        read with N threads (decimal; default: one per core\n"
    "                         where that pays; 1 reads everything in order)\n";

const char* const kHelpAfter =
    "      --list-algorithms  print every algorithm's name, one a line, and exit\n"
    "      --store HEX        with one FILE: write the value of the second line\n"
    "                         at offset (or image address) HEX in --endian byte\n"
    "                         order (--add bytes for the sum; the algorithm's\n"
    "                         width in whole bytes otherwise), in FILE's own\n"
    "                         format; those bytes read as the fill byte for the\n"
    "                         calculation\n"
    "  -o, --output FILE      with --store: write the patched copy to FILE\n"
    "      --in-place         with --store: replace FILE itself\n"
    "      --identify FIELD   find what the value stored at FIELD (START+N or\n"
    "                         START-END, N of 1, 2, 4 or 8 bytes) is: every sum\n"
    "                         and algorithm, feed and usual range is tried in\n"
    "                         each FILE, and each match printed as the command\n"
    "                         that gives it, simplest first; more FILEs of one\n"
    "                         layout rule out chance matches\n"
    "      --debug            say on standard error which instruction set the\n"
    "                         kernels use (VELLOMAR_ISA=portable|sse2|avx2 may\n"
    "                         choose a plainer one), and with --store the time\n"
    "                         each step took\n"
    "  -h, --help             display this help and exit\n"
    "  -V, --version          output version information and exit\n"
    "\n"
    "The range is clipped to the end of each FILE; trailing bytes that do not fill\n"
    "a whole unit are not read. A range that holds no whole unit (a start at or\n"
    "past the end; in an image, no data byte) still prints its lines, with a\n"
    "warning on standard error.\n"
    "\n"
    "With --store the copy is written beside its destination, flushed, read back\n"
    "and checked before it replaces anything; on any failure nothing changes.\n"
    "\n"
    "Exit status: 0 done (and every check passed); 1 a FILE could not be opened or\n"
    "read, a checksum did not match, or with --strict a range held no data; 2 a bad\n"
    "option, field or range, or an internal error.\n"
    "\n"
    "Report problems to <maintainers@vellomar.org>; the README's section\n"
    "\"Reporting problems\" says what to include.\n";

std::string VersionText() {
    return std::string("vellomar-sum (Vellomar) ") + kVersion +
           "\n"
           "Copyright (C) 2026 The Vellomar developers\n"
           "\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

namespace {

// An option's text: `option` at column 2, `words` from column 25 filled
// into lines of at most 80 columns, as the other options are written.
std::string OptionText(const std::string& option, const std::string& words) {
    constexpr std::size_t kIndent = 25, kWidth = 80;
    std::string text, line = "  " + option;
    bool fresh = true; // nothing on this line after the indent yet
    line.resize(std::max(line.size() + 1, kIndent), ' ');
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        if (!fresh && line.size() + 1 + word.size() > kWidth) {
            text += line + '\n';
            line = std::string(kIndent, ' ');
            fresh = true;
        }
        line += (fresh ? "" : " ") + word;
        fresh = false;
    }
    return text + line + '\n';
}

// "a, b or c"
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return text;
}

// The names of the algorithms that are neither the sum nor a CRC, from the
// registry: "fletcher-16, ..., adler-32 or internet-16".
std::string OtherAlgorithms() {
    std::vector<std::string> names;
    for (const AlgorithmEntry& entry : NamedAlgorithms())
        if (!IsAdditive(entry.Algo) && !ModelOf(entry.Algo)) names.push_back(entry.Name);
    return Listed(names);
}

// The formats --input takes, from the registry: the images by their keys and
// names, and the first extension of each for the hint.
std::string InputFormats() {
    std::vector<std::string> keys, names;
    std::string globs;
    for (const ImageFormat* format : ImageFormats()) {
        if (!format->Image) continue;
        keys.emplace_back(format->Key);
        names.emplace_back(format->Name);
        if (!format->Extensions.empty())
            globs += (globs.empty() ? "*." : ", *.") + std::string(format->Extensions.front());
    }
    return OptionText("    --input KIND", std::string(BinaryFormat().Key) + " (the file's bytes, the default), " +
                                               Listed(keys) + " (the memory an " + Listed(names) +
                                               " file describes), or auto (as the file's first character says);") +
           OptionText("", "without it, a FILE named " + globs + " and the like gets a hint on standard error");
}

} // namespace

std::string HelpText() {
    return kHelpBefore + InputFormats() + kHelpThreads +
           OptionText("    --algorithm NAME",
                      "sum (the default), a CRC by its catalogue name or a model line (width=16 poly=0x1021 ... "
                      "as --list-algorithms prints them), " +
                          OtherAlgorithms() +
                          "; each unit is fed most significant byte first; --add and --form apply to the sum only") +
           kHelpAfter;
}

} // namespace vellomar::cli
