// Several files, and large files, on several threads: the output is the
// output of one thread, in the order of the command line.

#include "RunCli.h"

#include "vellomar/ParallelPass.h"
#include "SpawnProgram.h"
#include "RunTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace vellomar::cli {
namespace {

using vellomar::testing::Outcome;
using vellomar::testing::RunTool;
using vellomar::testing::TempDir;

std::vector<std::byte> RandomBytes(std::size_t size, unsigned seed) {
    std::vector<std::byte> bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<std::byte>(random());
    return bytes;
}

TEST(ManyFiles, OutputKeepsTheOrderGivenWhateverTheThreads) {
    TempDir dir;
    std::vector<std::string> files;
    for (unsigned i = 0; i < 120; ++i) {
        files.push_back(dir.Write(std::string("f") + std::to_string(i) + ".bin", RandomBytes(i * 37 + 1, i)));
        if (i == 40) files.push_back((dir.Path() / "missing.bin").string());
        if (i == 80) files.push_back(dir.Write("large.bin", RandomBytes(2 * kPassSliceBytes + 3, 7))); // sliced
    }
    const std::vector<std::vector<std::string>> settings = {{"-r", "2", "-a", "4"}, {"--json", "-r", "8", "-a", "8", "--endian", "big"}};
    for (const auto& options : settings) {
        std::vector<std::string> args = options;
        args.insert(args.begin(), {"--threads", "1"});
        args.insert(args.end(), files.begin(), files.end());
        const Outcome inOrder = RunTool(args);
        EXPECT_EQ(inOrder.code, kExitFileError);
        EXPECT_EQ(inOrder.err, "vellomar-sum: Cannot open file \"" + files[41] + "\". No such file or directory\n");
        for (const char* threads : {"2", "5"}) {
            args[1] = threads;
            EXPECT_EQ(RunTool(args), inOrder) << threads << " threads";
        }
    }
}

// A check list of many files is checked side by side and reported in its
// own order; a large file sliced among workers gives the one-thread sum.
TEST(ManyFiles, ACheckListOfManyFilesAndALargeOne) {
    TempDir dir;
    std::vector<std::string> names;
    for (unsigned i = 0; i < 60; ++i) names.push_back(dir.Write(std::string("g") + std::to_string(i) + ".bin", RandomBytes(i * 101, i + 1000)));
    names.push_back(dir.Write("large.bin", RandomBytes(3 * kPassSliceBytes + 5, 3)));

    std::vector<std::string> make = {"--threads", "1", "--one-line", "-r", "4", "-a", "8"};
    make.insert(make.end(), names.begin(), names.end());
    const Outcome made = RunTool(make);
    ASSERT_EQ(made.code, kExitOk) << made.err;
    std::string list = made.out;
    list.replace(list.find("  " + names[7] + "\n") - 16, 16, "0000000000000000"); // one wrong sum
    const std::string listPath = dir.Write("sums", std::vector<std::byte>(reinterpret_cast<const std::byte*>(list.data()),
                                                                          reinterpret_cast<const std::byte*>(list.data() + list.size())));
    const Outcome one = RunTool({"--threads", "1", "-r", "4", "-a", "8", "-c", listPath});
    EXPECT_EQ(one.code, kExitFileError);
    EXPECT_NE(one.out.find(names[7] + ": FAILED\n"), std::string::npos);
    EXPECT_NE(one.out.find("large.bin: OK\n"), std::string::npos);
    EXPECT_EQ(RunTool({"--threads", "3", "-r", "4", "-a", "8", "-c", listPath}), one);

    // The large file alone, sliced by the real file's positioned reads.
    for (const char* threads : {"2", "3"})
        EXPECT_EQ(RunTool({"--threads", threads, "-r", "2", "-a", "8", "--exclude", "7FFFFE-800003", names.back()}),
                  RunTool({"--threads", "1", "-r", "2", "-a", "8", "--exclude", "7FFFFE-800003", names.back()}));
}

} // namespace
} // namespace vellomar::cli
