#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <cstdlib>

namespace vellomar::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, taken when no folder has it yet.
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            path_ = base / ("vellomar-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) return;
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "vellomar-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes `bytes` to a new file `name` in the folder and returns its path.
    std::string Write(const std::string& name, const std::vector<std::byte>& bytes) const {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file.string();
    }

    // The same for a text.
    std::string WriteText(const std::string& name, std::string_view text) const {
        const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
        return Write(name, std::vector<std::byte>(bytes, bytes + text.size()));
    }

private:
    std::filesystem::path path_;
};

} // namespace vellomar::testing
