/*
 * Builds the command's fixed texts: the usage lines, the long help and the version notice. They
 * are returned or exposed as strings and not printed here, so the caller chooses the stream.
 */
#include "HelpText.h"

#include "Options.h"

#include "vellomar/Version.h"

namespace vellomar::cli {

// The extern declaration in the header gives this constant external linkage; a const pointer
// defined without it would be local to this source.
const char* const kUsage = "Usage: vellomar-sum [OPTION]... FILE...\n"
                           "  or:  vellomar-sum [OPTION]... --check LIST\n";

// Adjacent literals are joined before any + applies, so this is one literal, the option table's
// text from OptionHelp() and a second literal. An option's own help comes from that table; the
// prose around it must be kept in step by hand.
std::string HelpText() {
    return "Adds up a byte range of each FILE as 1-, 2-, 4- or 8-byte units and prints the\n"
           "range line (first and last unit read, with their offsets) and the sum line.\n"
           "With several FILEs, or --one-line, each FILE gets one line: sum, two blanks,\n"
           "name. FILE - is standard input, read as a stream to its end.\n"
           "Every number is hexadecimal, with or without a 0x prefix; offsets and lengths\n"
           "take at most 16 significant digits.\n"
           "\n" +
           OptionHelp() +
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
           "Reporting problems: see the README's section \"Reporting problems\", which\n"
           "says where to report them and what to include.\n";
}

// The first piece is made a std::string because + cannot join two bare literals.
std::string VersionText() {
    return std::string("vellomar-sum (Vellomar) ") + kVersion +
           "\n"
           "Copyright (C) 2026 The Vellomar developers\n"
           "\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace vellomar::cli
