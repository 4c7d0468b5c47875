#pragma once

#include "VerifyStored.h"

#include "vellomar/ChecksumPass.h"
#include "CommandLine.h"
#include "SumFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vellomar::cli {

// One JSON Lines object for one file: the settings, then the numbers of its
// pass as the lines show them (hexadecimal strings), or in their place the
// failure's message ("error"), kind ("kind") and errno ("errno", null when
// none). Ends with a line break. Names that are not UTF-8 keep their valid
// parts; each invalid byte becomes U+FFFD, and "file_bytes" (only for such
// a name) holds the name's bytes in hex.
// `input` is the key of the format the file was read as (for --input auto,
// the one found).
std::string JsonReportLine(const std::string& file, const CommandLine& line, const std::string& input,
                           const ChecksumReport& report);
// The same with where --store put the value: "stored" holds its address and
// its bytes in file order, as hexadecimal strings.
std::string JsonStoredLine(const std::string& file, const CommandLine& line, const std::string& input,
                           const ChecksumReport& report, std::uint64_t address, std::span<const std::byte> bytes);
// The same with what --verify found: "verify" holds the field's address,
// the value stored there (null when nothing is) and whether it matches.
std::string JsonVerifiedLine(const std::string& file, const CommandLine& line, const std::string& input,
                             const ChecksumReport& report, std::uint64_t address, const StoredCheck& check, bool ok);
// The same for a file of a check list (--check --json): "expected" holds the
// sum the list gives and "ok" whether the computed one equals it.
std::string JsonCheckedLine(const std::string& file, const CommandLine& line, const std::string& input,
                            const ChecksumReport& report, const std::string& expected, bool ok);
// A file that could not be read; with `expected`, a listed one (ok false).
std::string JsonErrorLine(const std::string& file, const CommandLine& line, const FileSum& failed,
                          const std::optional<std::string>& expected = std::nullopt);

} // namespace vellomar::cli
