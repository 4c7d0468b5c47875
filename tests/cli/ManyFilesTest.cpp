// Several files, and large files, on several threads: the output is the
// output of one thread, in the order of the command line.

#include "vellomar/ParallelPass.h"
#include "vellomar/UsableCores.h"
#include "CliTest.h"
#include "CountedSource.h"
#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vellomar::cli {
namespace {

using vellomar::testing::CountedSource;
using vellomar::testing::RandomBytes;
using vellomar::testing::ReadersAtOnce;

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
        // f0 holds one byte, no whole unit: its warning comes in its place.
        const std::string noUnit = "vellomar-sum: " + files[0] + ": the range holds no data: its 1 byte makes no whole " +
                                   options[options.size() == 4 ? 1 : 2] + "-byte unit\n";
        std::vector<std::string> args = options;
        args.insert(args.begin(), {"--threads", "1"});
        args.insert(args.end(), files.begin(), files.end());
        const Outcome inOrder = RunTool(args);
        EXPECT_EQ(inOrder.code, kExitFileError);
        EXPECT_EQ(inOrder.err, noUnit + "vellomar-sum: Cannot open file \"" + files[41] + "\". No such file or directory\n");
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

// --threads N is how many threads read at once, however many files there
// are: eight files, each large enough to be sliced, summed and checked with
// a few thread counts and the default, never read on more.
TEST(ManyFiles, NoMoreThreadsReadAtOnceThanAskedFor) {
    const std::size_t count = 8;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < count; ++i) files.push_back("large" + std::to_string(i) + ".bin");
    std::string list;
    ReadersAtOnce* readers = nullptr;
    const SourceOpener open = [&](const std::string& path) -> std::unique_ptr<SourceFile> {
        if (path == "sums") {
            return std::make_unique<MemorySource>(std::vector<std::byte>(
                reinterpret_cast<const std::byte*>(list.data()), reinterpret_cast<const std::byte*>(list.data() + list.size())));
        }
        const auto fill = static_cast<std::byte>(std::stoi(path.substr(5)) + 1);
        return std::make_unique<CountedSource>(kParallelPassMinBytes, fill, *readers, path);
    };
    const auto run = [&](std::vector<std::string> args, unsigned threads) {
        ReadersAtOnce counted;
        readers = &counted;
        const Outcome outcome = RunTool(args, open);
        EXPECT_LE(counted.Most(), threads) << args[0] << " " << args[1];
        return outcome;
    };

    std::vector<std::string> args = {"--threads", "1", "-r", "4"};
    args.insert(args.end(), files.begin(), files.end());
    const Outcome one = run(args, 1);
    ASSERT_EQ(one.code, kExitOk) << one.err;
    for (const char* threads : {"2", "3"}) {
        args[1] = threads;
        EXPECT_EQ(run(args, std::stoul(threads)), one) << threads << " threads";
    }
    const unsigned usable = std::min(UsableCores(), kMaxPassWorkers);
    EXPECT_EQ(run({args.begin() + 2, args.end()}, usable), one) << "default threads";

    list = one.out;
    const Outcome checked = run({"--threads", "2", "-r", "4", "-c", "sums"}, 2);
    EXPECT_EQ(checked.code, kExitOk) << checked.err;
    EXPECT_EQ(checked.out, "large0.bin: OK\nlarge1.bin: OK\nlarge2.bin: OK\nlarge3.bin: OK\n"
                           "large4.bin: OK\nlarge5.bin: OK\nlarge6.bin: OK\nlarge7.bin: OK\n");
}

} // namespace
} // namespace vellomar::cli
