#pragma once

// A file whose size reads 0 but that holds bytes, such as Linux's
// /proc/version (under wine, Z:\proc\version): what the tests of such
// files read to compare with.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace vellomar::testing {

// The file's bytes, or nothing when `path` is no such file here (missing,
// empty, or with a size of its own), so that the test skips.
inline std::optional<std::string> SizeZeroFileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code error;
    if (contents.empty() || std::filesystem::file_size(path, error) != 0 || error) return std::nullopt;
    return contents;
}

// The bytes' plain sum, unwrapped.
inline std::uint64_t ByteSum(const std::string& bytes) {
    std::uint64_t sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    return sum;
}

} // namespace vellomar::testing
