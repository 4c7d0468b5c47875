// Random images written by the test in both formats, read whole through the
// image source with a fill byte, against srec_cat's reading of the same
// files (Debian's srecord package), where srec_cat is installed.

#include "vellomar/ImageSource.h"

#include "ImageWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Checks the image reader against an external tool, run as a child process that inherits this
// process's environment through environ. Each seed fixes one set of records, which is written to a
// temporary file per format. The tool flattens that file to a binary, while ReadWhole pulls the
// same address range through the image source, and the two byte vectors must match. Without the
// tool the test is skipped before any file is written.
extern char** environ;

namespace vellomar {
namespace {

using testing::ImageRecordData;
using testing::TempDir;

// Tries the PATH folders in order and returns the first executable match as a full path, or an
// empty string if there is none. RunProgram needs that full path, because posix_spawn does not
// search PATH itself.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// Runs the program with these arguments, no shell, its output discarded;
// returns its exit status.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the spawn call; the list must end
    // with a null.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 also stands for a child ended by a signal, and cannot clash with an exit status, which is
    // 0 to 255.
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadWhole(ImageSource& image) {
    const std::uint64_t lowest = image.LowestAddress();
    // Both ends are inclusive, hence the + 1: addresses 0x100 to 0x1FF give 256 bytes.
    std::vector<std::uint8_t> bytes(image.HighestAddress() - lowest + 1);
    image.SetPosition(lowest);
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t got = image.Read({reinterpret_cast<std::byte*>(bytes.data() + done), bytes.size() - done});
        // A read that returns nothing would otherwise loop forever; the bytes not reached stay 0.
        if (got == 0) break;
        done += got;
    }
    return bytes;
}

TEST(ImageSrecCat, ReadsRandomImagesAsSrecCatDoes) {
    const std::string srecCat = FindOnPath("srec_cat");
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
    TempDir dir;
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        // Low images are also written with segment (02) bases, high ones
        // reach far up the address space.
        const bool low = seed % 4 == 0;
        // A high base stays below 0xFFF00000, at least 1 MiB short of the 32-bit limit.
        const std::uint32_t base = low ? random() % 0x80000 : random() % 0xFFF00000u;
        const std::vector<ImageRecordData> records =
            testing::RandomImageRecords(seed, base, 1 + random() % 12, 1 + random() % 30000, seed % 2 == 1, seed % 3 == 0);
        // The range is 1 to 255, never 0, so a gap left at zero cannot pass for a filled one.
        const std::uint8_t fill = static_cast<std::uint8_t>(1 + random() % 255);
        const std::string ends = seed % 5 == 0 ? "\r\n" : "\n";
        const struct {
            ImageFormat Format;
            const char* Option;
            std::string Text;
        } files[] = {
            {*FindImageFormat("ihex"), "-intel", testing::WriteIntelHex(records, ends, low)},
            {*FindImageFormat("srec"), "-motorola", testing::WriteSRecords(records, ends)},
        };
        for (const auto& file : files) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::string(file.Format.Name));
            const std::string path = (dir.Path() / (std::to_string(seed) + file.Option)).string();
            // The temporary stream is closed at the end of this statement, so the text is on file
            // before the image is opened.
            std::ofstream(path, std::ios::binary) << file.Text;
            const auto image = OpenImageSource(path, file.Format, std::byte{fill});
            const std::uint64_t lowest = image->LowestAddress();
            const std::uint64_t end = image->HighestAddress() + 1;

            // srec_cat fills the gaps between the lowest and highest address
            // and moves the lowest to 0, as its binary output starts there.
            const std::string output = path + ".bin";
            ASSERT_EQ(RunProgram({srecCat, path, file.Option, "-fill", Hex(fill), Hex(lowest), Hex(end), "-offset", "-",
                                  Hex(lowest), "-o", output, "-binary"}),
                      0);
            const std::vector<std::uint8_t> expected = ReadFile(output);
            // A missing output file reads as empty and stops here.
            ASSERT_EQ(expected.size(), end - lowest);
            EXPECT_TRUE(ReadWhole(*image) == expected);
        }
    }
}

} // namespace
} // namespace vellomar
