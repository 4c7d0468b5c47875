#!/usr/bin/env python3
"""Keeps the engine's parts layered: a file may include its own part's
headers and those of the parts below it, never those above. Above the
engine lies session/, which sees only the engine's public headers in
engine/include/vellomar/ and its own; the front ends (cli/, ui/, bench/)
see those public headers and session/'s, and nothing inside the engine.
The engine never includes session/.

Usage: check_layers.py ROOT      check the tree at ROOT
       check_layers.py --self-test
Exit status 0 when the tree keeps the rules; 1 with one line per break."""

import os
import re
import sys
import tempfile

# The parts from the bottom up. "base" is the plain value types that every
# part shares; the session sits above the engine, the front ends above it.
ORDER = ["base", "text", "kernels", "algorithms", "sources", "pass", "image", "store", "identify", "session", "front"]

# The part each public header belongs to. A new public header must be
# placed here, so that its place in the order is a decision, not an accident.
PUBLIC = {
    "UnitWidth.h": "base",
    "ChecksumRange.h": "base",
    "ChecksumReport.h": "base",
    "Version.h": "base",
    "HexDigits.h": "text",
    "FormatHex.h": "text",
    "RangeEntry.h": "text",
    "ExclusionEntry.h": "text",
    "ResultLines.h": "text",
    "MessageName.h": "text",
    "Kernels.h": "kernels",
    "CrcModel.h": "algorithms",
    "Algorithm.h": "algorithms",
    "PassSettings.h": "algorithms",
    "SourceFile.h": "sources",
    "StreamSource.h": "sources",
    "BufferSource.h": "sources",
    "PaddedSource.h": "sources",
    "FileErrors.h": "sources",
    "UsableCores.h": "sources",
    "ChecksumPass.h": "pass",
    "ParallelPass.h": "pass",
    "ThreadBudget.h": "pass",
    "ByteSink.h": "image",
    "ImageFormat.h": "image",
    "ImageFormatError.h": "image",
    "ImageSource.h": "image",
    "ElfSymbols.h": "image",
    "StoreValue.h": "store",
    "Identify.h": "identify",
}

ENGINE_PARTS = ["text", "kernels", "algorithms", "sources", "pass", "image", "store", "identify"]
FRONT_ENDS = {"session": "session", "cli": "front", "ui": "front", "bench": "front"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def part_of_file(relative):
    """The part a source file of the tree belongs to, or None."""
    pieces = relative.split("/")
    if pieces[0] == "engine" and len(pieces) > 2:
        if pieces[1] == "include":
            return PUBLIC.get(os.path.basename(relative).removesuffix(".in"), "unplaced")
        if pieces[1] in ENGINE_PARTS:
            return pieces[1]
    return FRONT_ENDS.get(pieces[0])


def session_headers(root):
    """The headers session/ offers, by the names the front ends include."""
    folder = os.path.join(root, "session")
    if not os.path.isdir(folder):
        return set()
    return {file for file in os.listdir(folder) if file.endswith(".h")}


def part_of_include(name, including, session):
    """The part an included header belongs to, or None for a header of the
    including file's own folder (or not ours). `including` is the part of
    the including file and `session` the names of session/'s headers."""
    if name.startswith("vellomar/"):
        return PUBLIC.get(name[len("vellomar/"):], "unplaced")
    first = name.split("/")[0]
    if first in ENGINE_PARTS:
        return first
    if name in session and including != "front":
        # A session header outside session/ and the front ends: the engine
        # reaching up. (session/ includes its own headers by these names.)
        return "session" if including != "session" else None
    if including == "session" and name not in session:
        return "outside"
    return None


def check(root):
    breaks = []
    session = session_headers(root)
    for top in ["engine", *FRONT_ENDS]:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith((".h", ".cpp", ".h.in")):
                    continue
                path = os.path.join(folder, file)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                part = part_of_file(relative)
                if part is None:
                    continue
                if part == "unplaced":
                    breaks.append(f"{relative}: a public header with no part; place it in tests/layers/check_layers.py")
                    continue
                with open(path, encoding="utf-8", errors="replace") as text:
                    source = text.read()
                for name in INCLUDE.findall(source):
                    included = part_of_include(name, part, session)
                    if included is None:
                        continue
                    if included == "unplaced":
                        breaks.append(f"{relative}: includes \"{name}\", a public header with no part")
                    elif included == "outside":
                        breaks.append(f"{relative}: includes \"{name}\", which is not the engine's public "
                                      "header nor session's own")
                    elif part in ("session", "front") and included != "session" and not name.startswith("vellomar/"):
                        breaks.append(f"{relative}: includes \"{name}\", which is inside the engine; "
                                      "session/ and front ends see only vellomar/")
                    elif ORDER.index(included) > ORDER.index(part):
                        breaks.append(f"{relative} ({part}): includes \"{name}\" of the higher part {included}")
    return breaks


def self_test():
    """The check finds a lower part including a higher one, and a front end
    reaching inside the engine; a sound tree passes."""
    cases = [
        ({"engine/text/A.cpp": '#include "vellomar/FormatHex.h"\n#include "vellomar/UnitWidth.h"\n'}, 0),
        ({"engine/pass/A.cpp": '#include "kernels/BlockSum.h"\n#include "sources/X.h"\n'}, 0),
        ({"engine/text/A.cpp": '#include "pass/PassInternal.h"\n'}, 1),
        ({"engine/kernels/A.cpp": '#include "vellomar/ImageSource.h"\n'}, 1),
        ({"engine/include/vellomar/FormatHex.h": '#include "vellomar/ChecksumPass.h"\n'}, 1),
        ({"engine/include/vellomar/New.h": "\n"}, 1),
        ({"engine/algorithms/A.cpp": '#include "kernels/Crc.h"\n#include "vellomar/CrcModel.h"\n'}, 0),
        ({"engine/kernels/A.cpp": '#include "algorithms/CrcRunner.h"\n'}, 1),
        ({"engine/algorithms/A.cpp": '#include "sources/FileDescriptor.h"\n'}, 1),
        ({"cli/A.cpp": '#include "kernels/BlockSum.h"\n'}, 1),
        ({"cli/A.cpp": '#include "vellomar/ImageSource.h"\n#include "Local.h"\n'}, 0),
        # session/ sees the engine's public headers and its own, nothing else.
        ({"session/Recipe.h": "\n", "session/A.cpp": '#include "Recipe.h"\n#include "vellomar/Identify.h"\n'}, 0),
        ({"session/A.cpp": '#include "identify/Candidates.h"\n'}, 1),
        ({"session/A.cpp": '#include "CommandLine.h"\n'}, 1),
        # Front ends may include session/'s headers; the engine never does.
        ({"session/Recipe.h": "\n", "cli/A.cpp": '#include "Recipe.h"\n#include "CommandLine.h"\n'}, 0),
        ({"session/Recipe.h": "\n", "ui/A.cpp": '#include "Recipe.h"\n'}, 0),
        ({"session/Recipe.h": "\n", "engine/identify/A.cpp": '#include "Recipe.h"\n'}, 1),
        ({"session/Recipe.h": "\n", "engine/include/vellomar/Identify.h": '#include "Recipe.h"\n'}, 1),
    ]
    failed = 0
    for files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as out:
                    out.write(text)
            found = len(check(root))
            if found != expected:
                print(f"self-test: {files}: {found} breaks found, {expected} expected")
                failed += 1
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    breaks = check(argv[1])
    for line in breaks:
        print(line)
    return 1 if breaks else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
