#pragma once

// ELF files built at test time with Debian's toolchains, and the binutils
// readings of them that the tests take as their oracles: objcopy's binary
// and Intel HEX, readelf's program headers, nm's symbols. A test whose
// toolchain is missing skips (ToolchainMissing says which program).
//
//  - ArmCortexM: arm-none-eabi-gcc, a Cortex-M program with a linker script
//    that puts .text and .rodata in flash (08000000), .data with a run
//    address in RAM (20000000) and its load address in flash after .rodata,
//    .bss in RAM (one segment with .data), and a 4-byte .crc section of its own (KEEP) at 08000200;
//    two files each with a static `twin` of another value.
//  - Host64: the host's gcc, a 64-bit little-endian ELF laid out by a small
//    linker script (.text/.rodata at 10000, .data and .bss from 11000).
//    Sections follow one another without gaps inside a segment: objcopy
//    writes the gap-fill byte between sections, where the segment holds
//    the file's padding.
//  - PowerPc32, PowerPc64: powerpc-linux-gnu-as and -ld, big-endian, 32-
//    and 64-bit, .data running at 200000 and loaded at 100100.

#include "SpawnProgram.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellomar::testing {

enum class TestElf { ArmCortexM, Host64, PowerPc32, PowerPc64 };

inline const char* TestElfName(TestElf kind) {
    switch (kind) {
    case TestElf::ArmCortexM: return "ArmCortexM";
    case TestElf::Host64: return "Host64";
    case TestElf::PowerPc32: return "PowerPc32";
    case TestElf::PowerPc64: return "PowerPc64";
    }
    return "?";
}

// The program's path on PATH, or "" when there is none.
inline std::string FindProgram(const std::string& program) {
#ifdef _WIN32
    (void)program;
    return {};
#else
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
#endif
}

struct ElfTools {
    std::vector<std::string> Build; // the programs that build it
    std::string Objcopy, Nm, Readelf;
};

inline ElfTools ToolsFor(TestElf kind) {
    switch (kind) {
    case TestElf::ArmCortexM:
        return {{"arm-none-eabi-gcc"}, "arm-none-eabi-objcopy", "arm-none-eabi-nm", "arm-none-eabi-readelf"};
    case TestElf::Host64: return {{"gcc"}, "objcopy", "nm", "readelf"};
    case TestElf::PowerPc32:
    case TestElf::PowerPc64:
        return {{"powerpc-linux-gnu-as", "powerpc-linux-gnu-ld"}, "powerpc-linux-gnu-objcopy", "powerpc-linux-gnu-nm",
                "powerpc-linux-gnu-readelf"};
    }
    return {};
}

// The first program the kind needs that is not installed, or "".
inline std::string ToolchainMissing(TestElf kind) {
    const ElfTools tools = ToolsFor(kind);
    std::vector<std::string> all = tools.Build;
    all.insert(all.end(), {tools.Objcopy, tools.Nm, tools.Readelf});
    for (const std::string& program : all)
        if (FindProgram(program).empty()) return program;
    return {};
}

// Runs the program (found on PATH) in `dir`; its standard output, or
// runtime_error with what it wrote when it fails.
inline std::string RunToolchain(const TempDir& dir, std::vector<std::string> argv) {
    const std::string program = argv.front();
    argv.front() = FindProgram(program);
    const Outcome outcome = Spawn(dir, {argv, dir.Path().string()});
    if (outcome.code != 0) throw std::runtime_error(program + " failed: " + outcome.err + outcome.out);
    return outcome.out;
}

namespace elf_sources {

inline constexpr const char* kArmScript = R"(MEMORY {
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}
ENTRY(reset)
SECTIONS {
  .text : { KEEP(*(.vectors)) *(.text*) } > FLASH
  .rodata : { *(.rodata*) } > FLASH
  .data : { __data_start = .; *(.data*) __data_end = .; } > RAM AT > FLASH
  __data_load = LOADADDR(.data);
  .bss (NOLOAD) : { *(.bss*) *(COMMON) } > RAM
  .crc : ALIGN(256) { __app_end = . - 1; KEEP(*(.crc)) } > FLASH
}
)";

inline constexpr const char* kArmMain = R"(const unsigned char table[300] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
unsigned int counter = 0x12345678;
unsigned char greeting[] = "hello from ram";
unsigned int zeroes[64];
static volatile const unsigned twin = 0x1111;
__attribute__((section(".crc"), used)) const unsigned int app_crc = 0xFFFFFFFF;
__attribute__((section(".vectors"), used)) const unsigned int vectors[2] = {0x20004000, 0x08000101};
unsigned other(void);
void reset(void) {
    for (;;) {
        zeroes[counter & 63] += table[counter % 300] + greeting[3] + twin + other();
        counter++;
    }
}
)";

inline constexpr const char* kArmOther = R"(static volatile const unsigned twin = 0x2222;
unsigned other(void) { return twin; }
)";

inline constexpr const char* kHostScript = R"(SECTIONS {
  . = 0x10000;
  .text : { *(.text*) . = ALIGN(64); }
  .rodata : { *(.rodata*) }
  . = ALIGN(0x1000);
  .data : { *(.data*) }
  .bss : { *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.note*) *(.eh_frame*) *(.comment) }
}
)";

inline constexpr const char* kHostMain = R"(const unsigned long long table[40] = {1, 2, 3, 0x1122334455667788ull};
unsigned long long counter = 0x0102030405060708ull;
unsigned long long zeroes[16];
unsigned long long host_crc __attribute__((section(".data.crc"))) = 0;
void _start(void) {
    for (;;) zeroes[counter++ & 15] += table[counter % 40] + host_crc;
}
)";

inline constexpr const char* kPowerPcScript = R"(SECTIONS {
  . = 0x100000;
  .text : { *(.text*) }
  .rodata : { *(.rodata*) }
  .data 0x200000 : AT(0x100100) { *(.data*) }
}
)";

inline constexpr const char* kPowerPcSource = R"(  .section .text
  .globl _start
_start:
  .long 0x11223344, 0x55667788
  .section .rodata
  .globl ro_mark
ro_mark:
  .ascii "big-endian rodata"
  .section .data
  .globl be_value
be_value:
  .long 0xCAFEBABE
  .globl be_crc
be_crc:
  .long 0
)";

} // namespace elf_sources

// Builds the kind's ELF in `dir` and returns its path; runtime_error when
// the toolchain fails.
inline std::string BuildTestElf(const TempDir& dir, TestElf kind) {
    using namespace elf_sources;
    const std::string elf = (dir.Path() / (std::string(TestElfName(kind)) + ".elf")).string();
    switch (kind) {
    case TestElf::ArmCortexM:
        dir.WriteText("arm.ld", kArmScript);
        dir.WriteText("main.c", kArmMain);
        dir.WriteText("other.c", kArmOther);
        RunToolchain(dir, {"arm-none-eabi-gcc", "-mcpu=cortex-m4", "-mthumb", "-O1", "-nostdlib", "-T", "arm.ld", "main.c",
                      "other.c", "-o", elf});
        break;
    case TestElf::Host64:
        dir.WriteText("host.ld", kHostScript);
        dir.WriteText("host.c", kHostMain);
        RunToolchain(dir, {"gcc", "-O1", "-nostdlib", "-static", "-no-pie", "-fno-asynchronous-unwind-tables",
                      "-Wl,--build-id=none", "-T", "host.ld", "host.c", "-o", elf});
        break;
    case TestElf::PowerPc32:
    case TestElf::PowerPc64: {
        const bool wide = kind == TestElf::PowerPc64;
        dir.WriteText("ppc.ld", kPowerPcScript);
        dir.WriteText("ppc.s", kPowerPcSource);
        std::vector<std::string> as{"powerpc-linux-gnu-as", "-o", "ppc.o", "ppc.s"};
        if (wide) as.insert(as.begin() + 1, "-a64");
        RunToolchain(dir, as);
        std::vector<std::string> ld{"powerpc-linux-gnu-ld", "-T", "ppc.ld", "ppc.o", "-o", elf};
        if (wide) ld.insert(ld.begin() + 1, {"-m", "elf64ppc"});
        RunToolchain(dir, ld);
        break;
    }
    }
    return elf;
}

// objcopy -O `format` (binary, ihex) of `elf` into `out`; returns `out`.
inline std::string ObjCopy(const TempDir& dir, TestElf kind, const std::string& elf, const std::string& format,
                           const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{ToolsFor(kind).Objcopy, "-O", format};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {elf, out});
    RunToolchain(dir, argv);
    return out;
}

// nm's defined symbols: each name with every value nm gives it.
inline std::map<std::string, std::vector<std::uint64_t>> NmSymbols(const TempDir& dir, TestElf kind,
                                                                   const std::string& elf) {
    std::map<std::string, std::vector<std::uint64_t>> symbols;
    std::istringstream lines(RunToolchain(dir, {ToolsFor(kind).Nm, "--defined-only", elf}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string value, type, name;
        if (fields >> value >> type >> name) symbols[name].push_back(std::stoull(value, nullptr, 16));
    }
    return symbols;
}

// readelf -lW's LOAD lines.
struct LoadLine {
    std::uint64_t Offset, VirtualAddress, PhysicalAddress, FileSize, MemorySize;
};

inline std::vector<LoadLine> ReadElfLoads(const TempDir& dir, TestElf kind, const std::string& elf) {
    std::vector<LoadLine> loads;
    std::istringstream lines(RunToolchain(dir, {ToolsFor(kind).Readelf, "-lW", elf}));
    const std::regex load(R"(^\s*LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, load)) continue;
        const auto hex = [&](int i) { return std::stoull(m[i].str(), nullptr, 16); };
        loads.push_back({hex(1), hex(2), hex(3), hex(4), hex(5)});
    }
    return loads;
}

// readelf -SW's address and file offset of the section `name`.
struct SectionPlace {
    std::uint64_t Address, Offset;
};

inline SectionPlace FindSection(const TempDir& dir, TestElf kind, const std::string& elf, const std::string& name) {
    std::istringstream lines(RunToolchain(dir, {ToolsFor(kind).Readelf, "-SW", elf}));
    const std::regex section(R"(\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, section) && m[1].str() == name)
            return {std::stoull(m[2].str(), nullptr, 16), std::stoull(m[3].str(), nullptr, 16)};
    }
    throw std::runtime_error("no section " + name);
}

} // namespace vellomar::testing
