#pragma once

// CRC algorithms described by the usual parameter model, and the catalogue
// of named ones that the engine carries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vellomar {

// One CRC: a register of Width bits (1 to 64) with generator polynomial
// Poly (the x^Width term left out), set to Init before the first byte.
// RefIn: each byte enters low bit first; RefOut: the register is reversed
// before the final XorOut. Check is the CRC of the ASCII text "123456789"
// and Residue the register after a message followed by its own CRC, before
// the final XOR, where the model states them.
struct CrcModel {
    unsigned Width = 0;
    std::uint64_t Poly = 0;
    std::uint64_t Init = 0;
    bool RefIn = false;
    bool RefOut = false;
    std::uint64_t XorOut = 0;
    std::optional<std::uint64_t> Check;
    std::optional<std::uint64_t> Residue;
    std::string Name; // empty for a model with no name
    friend bool operator==(const CrcModel&, const CrcModel&) = default;
};

// Why a model line was refused, in words for the person who wrote it.
struct CrcModelError {
    std::string Message;
    friend bool operator==(const CrcModelError&, const CrcModelError&) = default;
};

// Reads a model written as the catalogue writes them, e.g.
//   width=16 poly=0x1021 init=0xffff refin=false refout=false xorout=0x0000
//   check=0x29b1 residue=0x0000 name="CRC-16/IBM-3740"
// Fields are key=value, separated by blanks, in any order, each at most
// once. width (decimal, 1 to 64) and poly are required; init and xorout
// default to 0, refin to false and refout to refin. Numbers other than the
// width are hexadecimal with a 0x prefix and must fit in the width; refin
// and refout are true or false; name is in double quotes. A check or
// residue given must be the one the parameters produce.
std::variant<CrcModel, CrcModelError> ParseCrcModel(std::string_view line);

// The model as one line in that form: lower-case hex with 0x, as many
// digits as the width needs (one per 4 bits, rounded up); check, residue
// and name only where the model has them.
std::string ModelLine(const CrcModel& model);

// A name the catalogue lists for one of its models.
struct CrcAlias {
    std::string Name;
    std::string For; // the model's own name
};

// The catalogue of named models, in its order, and the aliases; read once,
// on first use, from the data built into the engine.
std::span<const CrcModel> CrcCatalogue();
std::span<const CrcAlias> CrcAliases();

// The catalogue's model of this name or alias (either case).
const CrcModel* FindCrcModel(std::string_view name);

} // namespace vellomar
