#pragma once

#include <string>

namespace vellomar::cli {

inline constexpr const char* kProgram = "vellomar-sum";

// The usage lines, shown before --help and after a mistake in the command.
extern const char* const kUsage;

// --help after the usage lines: what the program does, every option of the
// option table with its help, and what follows from them.
std::string HelpText();

// --version in the GNU form: name, package and version, copyright, licence.
std::string VersionText();

} // namespace vellomar::cli
