// Runs the built vellomar-sum binary as a build script would, checking
// standard output, standard error and the exit status separately.

#include "CliTest.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using vellomar::cli::kRule;
using vellomar::testing::TempDir;

struct Result {
    // The program's exit status, or -1 when it did not exit normally, a value no expected status
    // here equals.
    int status;
    std::string out, err;
};

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Arguments are quoted for the shell, so paths with blanks or quotes pass intact.
Result RunProgram(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = "'" VELLOMAR_SUM_PATH "'";
    for (const auto& arg : args) {
        command += " '";
        // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote
        // and reopens them: it's becomes 'it'\''s'.
        for (char c : arg) command += (c == '\'') ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    const auto out = dir.Path() / "stdout", err = dir.Path() / "stderr";
    // Every run overwrites the same two files in dir, so they must be read before the next run.
    // Input from /dev/null ends at once, so a read of standard input cannot hang the test.
    command += " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    // system() returns a wait status, not the exit code, and only once the shell has finished
    // writing both files.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

TEST(Program, SumsAFileAndReportsFailuresByExitStatus) {
    TempDir dir;
    std::vector<std::byte> bytes(0x1234);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 7);
    const std::string path = dir.Write("it's an image.bin", bytes);

    // Offsets are hexadecimal: the bytes at 10 and 11 are 16 * 7 = 70 and 17 * 7 = 77 in hex, read
    // low byte first as 7770.
    const Result ok = RunProgram(dir, {"--read=2", "--add=4", "--start=10", path});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "Start from [00000010]=7770 to [00001232]=655E\n048D3C3E\n");
    EXPECT_EQ(ok.err, "");

    // The -1 is taken as the value of --start, not as another option, and the message quotes it.
    const Result bad = RunProgram(dir, {"--start", "-1", path});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "vellomar-sum: Input error! (--start \"-1\")" + kRule + "\n");

    const Result missing = RunProgram(dir, {path + ".gone"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vellomar-sum: Cannot open file \"" + path + ".gone\". No such file or directory\n");

    const Result usage = RunProgram(dir, {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Usage: vellomar-sum"), std::string::npos);
}

} // namespace
