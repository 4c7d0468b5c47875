/*
 * Holds the fixed texts the program prints about itself and builds the version text on request.
 * The two constants point to string literals, so they are ready before any code runs and nobody
 * has to free them, while the version text is a new string at each call because it takes in
 * kVersion. Each text ends with a line break, so the usage lines and the help can be written one
 * after the other with nothing between them. No option is parsed here: a default or limit stated
 * in the help has to be changed together with the code that applies it.
 */
#include "HelpText.h"

#include "vellomar/Version.h"

namespace vellomar::cli {

// The extern declaration in the header is what makes this constant visible elsewhere. A const at
// namespace scope is otherwise private to its source file, and other files using it would fail to
// link. The same goes for kHelp.
const char* const kUsage = "Usage: vellomar-sum [OPTION]... FILE...\n"
                           "  or:  vellomar-sum [OPTION]... --check LIST\n";

// The compiler joins these literals into one, so a row without its own \n would run into the next.
// SumOptions in cli/ListHeader.cpp leaves out settings that have the defaults named here (read and
// add 1, little, sum, fill 00, binary), so a changed default must be changed there too.
const char* const kHelp =
    "Adds up a byte range of each FILE as 1-, 2-, 4- or 8-byte units and prints the\n"
    "range line (first and last unit read, with their offsets) and the sum line.\n"
    "With several FILEs, or --one-line, each FILE gets one line: sum, two blanks,\n"
    "name. FILE - is standard input, read as a stream to its end.\n"
    "Every number is hexadecimal without a prefix; range fields take at most eight\n"
    "significant digits.\n"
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
    "                         prints them; - is standard input) with these options\n"
    "      --one-line         one line per FILE (sum, two blanks, name) even for one\n"
    "      --json             print one JSON object per FILE (JSON Lines)\n"
    "      --input KIND       binary (the file's bytes, the default), ihex or srec\n"
    "                         (the memory an Intel HEX or S-record file describes),\n"
    "                         or auto (as the file's first character says)\n"
    "      --threads N        read with N threads (decimal; default: one per core\n"
    "                         where that pays; 1 reads everything in order)\n"
    "      --algorithm NAME   sum (the default), a CRC by its catalogue name or a\n"
    "                         model line (width=16 poly=0x1021 ... as\n"
    "                         --list-algorithms prints them), fletcher-16,\n"
    "                         fletcher-32 or adler-32; each unit is fed most\n"
    "                         significant byte first; --add and --form apply\n"
    "                         to the sum only\n"
    "      --list-algorithms  print every algorithm's name, one a line, and exit\n"
    "      --debug            say on standard error which instruction set the\n"
    "                         kernels use (VELLOMAR_ISA=portable|sse2|avx2 may\n"
    "                         choose a plainer one)\n"
    "  -h, --help             display this help and exit\n"
    "  -V, --version          output version information and exit\n"
    "\n"
    "The range is clipped to the end of each FILE; trailing bytes that do not fill\n"
    "a whole unit are not read.\n"
    "\n"
    "Exit status: 0 done (and every check passed); 1 a FILE could not be opened or\n"
    "read, or a checksum did not match; 2 a bad option, field or range, or an\n"
    "internal error.\n"
    "\n"
    "Report bugs to: <https://vellomar.org/README.md> (the project's README says how).\n";

// The text starts as a std::string because two plain literals cannot be added with +. The literals
// after kVersion are joined before the + applies, so they are appended in one piece.
std::string VersionText() {
    return std::string("vellomar-sum (Vellomar) ") + kVersion +
           "\n"
           "Copyright (C) 2026 The Vellomar developers\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace vellomar::cli
