#pragma once

// The memory an ELF file loads, read the plain way for tests: every PT_LOAD
// program header's file bytes put into a map by load address, one byte at a
// time, with every check the image source makes done on its own terms. Meant
// for small files (the fuzzer's): its cost is a map entry per loaded byte.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vellomar::testing {

// The byte map, or nullopt for a file the image source must refuse.
inline std::optional<std::map<std::uint64_t, std::uint8_t>> SimpleParseElf(const std::vector<std::uint8_t>& file) {
    const std::uint64_t size = file.size();
    if (size < 6 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') return std::nullopt;
    if ((file[4] != 1 && file[4] != 2) || (file[5] != 1 && file[5] != 2)) return std::nullopt;
    const bool wide = file[4] == 2, big = file[5] == 2;
    const auto inside = [&](std::uint64_t at, std::uint64_t bytes) { return at <= size && bytes <= size - at; };
    // A field (at most 8 bytes) inside the file, or nullopt.
    const auto field = [&](std::uint64_t at, unsigned bytes) -> std::optional<std::uint64_t> {
        if (at > size || bytes > size - at) return std::nullopt;
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const std::uint64_t byte = file[static_cast<std::size_t>(at + i)];
            value |= byte << (8 * (big ? bytes - 1 - i : i));
        }
        return value;
    };
    const unsigned word = wide ? 8 : 4;
    if (size < (wide ? 64u : 52u)) return std::nullopt;
    const std::uint64_t phoff = *field(wide ? 32 : 28, word);
    const std::uint64_t shoff = *field(wide ? 40 : 32, word);
    const std::uint64_t phentsize = *field(wide ? 54 : 42, 2);
    std::uint64_t phnum = *field(wide ? 56 : 44, 2);
    const std::uint64_t shentsize = *field(wide ? 58 : 46, 2);
    if (phnum == 0xFFFF) {
        if (shentsize < (wide ? 64u : 40u)) return std::nullopt;
        const auto extended = field(shoff + (wide ? 44 : 28), 4);
        if (!extended || !inside(shoff, wide ? 64 : 40)) return std::nullopt;
        phnum = *extended;
    }
    if (phnum > 65535) return std::nullopt;
    const std::uint64_t entry = wide ? 56 : 32;
    if (phnum > 0 && phentsize < entry) return std::nullopt;
    std::map<std::uint64_t, std::uint8_t> bytes;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        // The whole table must lie in the file, not only its used bytes.
        if (!inside(phoff, phnum * phentsize)) return std::nullopt;
        const std::uint64_t at = phoff + i * phentsize;
        if (*field(at, 4) != 1) continue;
        const std::uint64_t offset = *field(at + (wide ? 8 : 4), word);
        const std::uint64_t paddr = *field(at + (wide ? 24 : 12), word);
        const std::uint64_t filesz = *field(at + (wide ? 32 : 16), word);
        const std::uint64_t memsz = *field(at + (wide ? 40 : 20), word);
        if (filesz > memsz) return std::nullopt;
        if (filesz == 0) continue;
        if (offset > size || filesz > size - offset) return std::nullopt;
        if (paddr + filesz < paddr || paddr + filesz == 0) return std::nullopt; // wraps: past 2^64 - 1
        for (std::uint64_t k = 0; k < filesz; ++k) {
            const std::uint8_t value = file[static_cast<std::size_t>(offset + k)];
            const auto [where, added] = bytes.emplace(paddr + k, value);
            if (!added && where->second != value) return std::nullopt;
        }
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

} // namespace vellomar::testing
