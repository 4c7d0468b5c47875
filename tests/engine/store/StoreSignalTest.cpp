// A store ended by SIGINT, SIGTERM or SIGHUP while its temporary file
// exists: the file is removed and the process ends by that signal, as it
// would have without a store. A signal the process was started ignoring
// stays ignored. The handlers are there only while a temporary file is.

#include "vellomar/ParallelPass.h"
#include "vellomar/StoreValue.h"

#include "RandomBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vellomar {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::set<std::string> Listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    return names;
}

// Starts the stalling store with the three signals at their defaults
// (whatever this process has), and returns once its temporary file is
// there; 0 when the program ended first.
pid_t StartStore(const TempDir& dir, const std::string& input, bool ignoreInterrupt) {
    const std::string output = (dir.Path() / "out.bin").string();
    std::vector<std::string> args = {VELLOMAR_STORE_UNTIL_SIGNALLED};
    if (ignoreInterrupt) args.push_back("--ignore-interrupt");
    args.insert(args.end(), {input, output});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return 0;
    // Polled until the temporary file appears or the program ends.
    for (;;) {
        for (const std::string& name : Listing(dir))
            if (name.starts_with(".out.bin.")) return pid;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The signal that ended the program, or -1 when it exited.
int EndingSignal(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(StoreSignal, ASignalDuringAStoreRemovesTheTemporaryFileAndEndsTheProcess) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string input = dir.Write("in.bin", testing::RandomBytes(4096, 6));
        const pid_t pid = StartStore(dir, input, false);
        ASSERT_NE(pid, 0) << "the store ended before its temporary file was made";
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(EndingSignal(pid), signal);
        EXPECT_EQ(Listing(dir), std::set<std::string>{"in.bin"});
    }
}

TEST(StoreSignal, ASignalIgnoredAtTheStartStaysIgnored) {
    TempDir dir;
    const std::string input = dir.Write("in.bin", testing::RandomBytes(4096, 7));
    const pid_t pid = StartStore(dir, input, true);
    ASSERT_NE(pid, 0) << "the store ended before its temporary file was made";
    // SIGINT is dropped as it is sent; were a handler there, it would end
    // the program first (the lower number is delivered first).
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(EndingSignal(pid), SIGTERM);
    EXPECT_EQ(Listing(dir), std::set<std::string>{"in.bin"});
}

// In this process: while the sink is being written a handler stands in
// for SIGTERM's disposition; before and after, the disposition is what it was.
TEST(StoreSignal, TheHandlersAreThereOnlyWhileATemporaryFileIs) {
    TempDir dir;
    StoreJob job;
    job.Input = dir.Write("in.bin", testing::RandomBytes(256, 8));
    job.Destination = (dir.Path() / "out.bin").string();
    job.Bytes = StoredBytes(0, 4, ByteOrder::Little);
    job.Settings.Excluded.push_back({0, 4});
    job.Range = {0, 256};
    job.Report = RunParallelChecksumPass(*OpenSourceFile(job.Input), job.Range, job.Settings, 1);
    struct sigaction before {}, during {}, after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    job.WrapSink = [&](std::unique_ptr<ByteSink> inner) {
        ::sigaction(SIGTERM, nullptr, &during);
        return inner;
    };
    StoreInCopy(job);
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bin", "out.bin"}));
}

} // namespace
} // namespace vellomar
