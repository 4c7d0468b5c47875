#!/usr/bin/env python3
"""The Cortex-M job of docs/cortex-m.md, run as written there.

The linker script, the CRC's source line, the CMake project and the Makefile
are taken from docs/cortex-m.md (each the fenced block after its
"<!-- cortex-m: NAME -->" marker), so the README cannot drift from what
works. A small program of the test's own (vectors, code, read-only data and
.data loaded from flash) completes the project, which is built with CMake
and with make. vellomar-sum is reached through PATH, as the snippets name
it, by a wrapper that keeps a copy of the ELF as linked before the store.
Each ELF stored is then checked by --verify, against `objcopy -O binary`
with a CRC-32/MPEG-2 of this file's own over its 32-bit words, and by
`cmp -l` against the ELF as linked: only the field's four bytes differ.

Usage: cortex_m_readme.py VELLOMAR_SUM docs/cortex-m.md README.md
The README's ELF job must be the Makefile's post-build command, on app.elf.
Exits 77 (skipped) when arm-none-eabi-gcc, its binutils, cmake or make is
missing.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

MAIN_C = r"""#include <stdint.h>
extern uint32_t __stack_top;
void Reset_Handler(void);
const uint16_t table[5] = {0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0FED};
uint32_t counter = 0xCAFEF00D;
char greeting[] = "loaded from flash, run in RAM";
uint32_t zeroes[8];
__attribute__((section(".isr_vector"), used)) const uint32_t vectors[2] = {0x20004000, (uint32_t)Reset_Handler};
void Reset_Handler(void) {
    for (;;) zeroes[counter++ & 7] += table[counter % 5] + (uint8_t)greeting[counter % 8];
}
"""


def snippets(readme):
    text = open(readme, encoding="utf-8").read()
    found = {}
    for match in re.finditer(r"<!-- cortex-m: (\S+) -->\n```[a-z]*\n(.*?)```\n", text, re.S):
        found[match.group(1)] = match.group(2)
    for name in ("app.ld", "crc.c", "CMakeLists.txt", "Makefile"):
        if name not in found:
            sys.exit(f"{readme} has no cortex-m snippet {name}")
    return found


def run(argv, cwd, env=None):
    result = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def crc32_mpeg2_words(data):
    """CRC-32/MPEG-2 over little-endian 32-bit words, each fed most
    significant byte first, as an STM32's CRC unit reads them."""
    crc = 0xFFFFFFFF
    for at in range(0, len(data) - len(data) % 4, 4):
        for byte in reversed(data[at:at + 4]):
            crc ^= byte << 24
            for _ in range(8):
                crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
                crc &= 0xFFFFFFFF
    return crc


def symbols(elf, folder):
    table = {}
    for line in run(["arm-none-eabi-nm", "--defined-only", elf], folder).splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def file_offset(elf, folder, section):
    for line in run(["arm-none-eabi-readelf", "-SW", elf], folder).splitlines():
        match = re.search(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s", line)
        if match and match.group(1) == section:
            return int(match.group(3), 16)
    sys.exit(f"{elf} has no section {section}")


def check(tool, elf, linked, folder, how):
    failures = []
    named = symbols(elf, folder)
    start, end, field = named["__app_start"], named["__app_end"], named["__app_crc"]

    # What a release check runs.
    verify = subprocess.run([tool, "--input", "elf", "--fill", "FF", "--algorithm", "CRC-32/MPEG-2", "--read", "4",
                             "--start", "@__app_start", "--to", "@__app_end-1", "--verify", "@__app_crc", elf],
                            capture_output=True, text=True)
    if verify.returncode != 0 or verify.stdout != f"{elf}: OK\n":
        failures.append(f"{how}: --verify said {verify.returncode} {verify.stdout!r} {verify.stderr!r}")

    # The flash image as objcopy lays it out, gaps as erased flash.
    image = os.path.join(folder, "app.bin")
    run(["arm-none-eabi-objcopy", "-O", "binary", "--gap-fill", "0xFF", elf, image], folder)
    flash = open(image, "rb").read()
    base = start  # the lowest load address: the vectors at the start of .text
    want = crc32_mpeg2_words(flash[start - base:end - base])
    stored = int.from_bytes(flash[field - base:field - base + 4], "little")
    if stored != want:
        failures.append(f"{how}: the flash holds {stored:08X} at {field:08X}, the CRC over "
                        f"{start:08X}-{end - 1:08X} is {want:08X}")
    if want == 0xFFFFFFFF:
        failures.append(f"{how}: the CRC is the field's old value; the check proves nothing")

    # Only the field's bytes changed in the ELF.
    offset = file_offset(elf, folder, ".crc")
    diff = subprocess.run(["cmp", "-l", linked, elf], capture_output=True, text=True)
    changed = sorted(int(line.split()[0]) - 1 for line in diff.stdout.splitlines())
    if os.path.getsize(linked) != os.path.getsize(elf):
        failures.append(f"{how}: the stored ELF's size differs from the linked one's")
    if not changed or any(not offset <= at < offset + 4 for at in changed):
        failures.append(f"{how}: cmp -l shows bytes {changed} changed, not only the field's at {offset}+4")
    return failures


def readme_job(readme):
    """The README's ELF job: the command in the fenced block after its marker."""
    text = open(readme, encoding="utf-8").read()
    found = re.search(r"<!-- job: elf -->\n```[a-z]*\n(.*?)```\n", text, re.S)
    if not found:
        sys.exit(f"{readme} has no ELF job")
    return " ".join(found.group(1).split())


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, readme = os.path.abspath(sys.argv[1]), sys.argv[2]
    # The README's one command is the post-build step built and checked here.
    makefile = snippets(readme)["Makefile"]
    step = makefile[makefile.index("vellomar-sum"):].replace("\\\n", " ")
    step = " ".join(step.split()).replace("$@", "app.elf")
    if readme_job(sys.argv[3]) != step:
        sys.exit(f"the README's ELF job is not the Makefile's step:\n  {readme_job(sys.argv[3])}\n  {step}")
    for program in ("arm-none-eabi-gcc", "arm-none-eabi-objcopy", "arm-none-eabi-nm", "arm-none-eabi-readelf",
                    "cmake", "make", "cmp"):
        if not shutil.which(program):
            print(f"SKIP: {program} is missing")
            return SKIP
    parts = snippets(readme)
    failures = []
    with tempfile.TemporaryDirectory(prefix="vellomar-cortex-m-") as root:
        # vellomar-sum as the snippets call it, keeping the ELF as linked.
        bin_dir = os.path.join(root, "bin")
        os.mkdir(bin_dir)
        wrapper = os.path.join(bin_dir, "vellomar-sum")
        with open(wrapper, "w") as out:
            out.write(f'#!/bin/sh\nfor last; do :; done\ncp "$last" "$last.linked"\nexec "{tool}" "$@"\n')
        os.chmod(wrapper, 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))

        for how in ("cmake", "make"):
            project = os.path.join(root, how)
            os.mkdir(project)
            for name in ("app.ld", "crc.c"):
                open(os.path.join(project, name), "w").write(parts[name])
            open(os.path.join(project, "main.c"), "w").write(MAIN_C)
            if how == "cmake":
                open(os.path.join(project, "CMakeLists.txt"), "w").write(parts["CMakeLists.txt"])
                build = os.path.join(project, "build")
                run(["cmake", "-S", project, "-B", build], project, env)
                run(["cmake", "--build", build], project, env)
                elf = os.path.join(build, "app.elf")
            else:
                open(os.path.join(project, "Makefile"), "w").write(parts["Makefile"])
                run(["make", "-C", project], project, env)
                elf = os.path.join(project, "app.elf")
            if not os.path.exists(elf + ".linked"):
                failures.append(f"{how}: the post-build step did not run vellomar-sum")
                continue
            failures += check(tool, elf, elf + ".linked", project, how)

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("PASS: the README's Cortex-M job, from CMake and from make")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
