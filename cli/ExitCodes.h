#pragma once

namespace vellomar::cli {

// Exit codes of vellomar-sum.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1; // a file could not be opened or read, or a check failed
inline constexpr int kExitUsage = 2;     // bad command, bad field or inverted range
inline constexpr int kExitInternal = 2;  // a fault of the program itself, reported as such

} // namespace vellomar::cli
