// vellomar-sum against what build scripts and users throw at it: failing
// and shrinking sources, a 5 GiB sparse image, unreadable files, odd names,
// special files and field texts pasted from anywhere. Each gives its exact
// lines or its exact message and exit status; none crashes or hangs.

#include "CliTest.h"
#include "SizeZeroFile.h"

#include "vellomar/ChecksumPass.h"
#include "pass/PassInternal.h"
#include "vellomar/FormatHex.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace vellomar::cli {
namespace {

const std::string kFiveLines = "Start from [00000000]=01 to [00000004]=05\n0F\n";

Outcome RunProgram(const TempDir& dir, std::vector<std::string> args, std::string cwd = {}) {
    args.insert(args.begin(), VELLOMAR_SUM_PATH);
    return Spawn(dir, {args, std::move(cwd), {}});
}

// A read that fails, or a file that shrinks under the pass: exit 1 and the
// read error on standard error, and nothing at all on standard output.
TEST(HostileInput, FailingOrShrinkingSourceIsExitOneWithTheReadError) {
    const std::uint64_t block = kPassBlockBytes;
    const auto failing = [&](const std::string& path) {
        auto source = std::make_unique<MemorySource>(std::vector<std::byte>(3 * block), path);
        source->FailReadsReaching(block + 0x10);
        return source;
    };
    const auto shrinking = [&](const std::string& path) {
        auto source = std::make_unique<MemorySource>(std::vector<std::byte>(3 * block), path);
        source->BeforeEachRead([&](MemorySource& self) {
            if (self.Position() >= block) self.Bytes().resize(block + 3);
        });
        return source;
    };
    const std::string blockHex = FormatHex(block, 8);
    EXPECT_EQ(RunTool({"/mnt/card/image.bin"}, failing),
              (Outcome{kExitFileError, "",
                       "vellomar-sum: Cannot read file \"/mnt/card/image.bin\" at offset " + blockHex +
                           ". Input/output error\n"}));
    EXPECT_EQ(RunTool({"-r", "4", "-a", "4", "/mnt/card/image.bin"}, shrinking),
              (Outcome{kExitFileError, "",
                       "vellomar-sum: Cannot read file \"/mnt/card/image.bin\" at offset " + FormatHex(block + 3, 8) +
                           ". The file ended before the range did; it may have shrunk during the calculation\n"}));
}

// A fault that is no file error (here a library's exception in the middle
// of a read) fails only its own file, named, as an unreadable file does:
// exit 1, the other files still summed, "internal" in JSON.
TEST(HostileInput, AnUnexpectedFaultFailsOnlyItsOwnFile) {
    const auto open = [](const std::string& path) {
        auto source = std::make_unique<MemorySource>(Bytes({1, 2, 3, 4, 5}), path);
        if (path == "odd.bin") source->BeforeEachRead([](MemorySource&) { throw std::length_error("vector too long"); });
        return source;
    };
    EXPECT_EQ(RunTool({"odd.bin", "five.bin"}, open),
              (Outcome{kExitFileError, "0F  five.bin\n", "vellomar-sum: odd.bin: internal error: vector too long\n"}));
    const nlohmann::json json = nlohmann::json::parse(RunTool({"--json", "odd.bin"}, open).out);
    EXPECT_EQ(json["error"], "odd.bin: internal error: vector too long");
    EXPECT_EQ(json["kind"], "internal");
    EXPECT_TRUE(json["errno"].is_null());
}

// A sparse image of 5 GiB with marker bytes at its start, around the 4 GiB
// line and at its end. Nothing is written but the markers.
TEST(HostileInput, FiveGiBSparseImageIsCoveredWholeWithTrueOffsets) {
    TempDir dir;
    const std::string path = (dir.Path() / "card.img").string();
    {
        std::ofstream create(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, 0x140000000ull);
    {
        std::fstream image(path, std::ios::binary | std::ios::in | std::ios::out);
        image.put('\xA1');
        image.seekp(0xFFFFFFF0ll);
        for (int i = 0; i < 0x20; ++i) image.put(static_cast<char>(0x10 + i));
        image.seekp(0x13FFFFFFFll);
        image.put('\xB2');
    }

    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string clippedAt = {}; // the asked last byte, for a range clipped to the data
    } cases[] = {
        // The default range is the whole file, its size taken as 64 bits.
        {{"-a", "4", path}, "Start from [00000000]=A1 to [13FFFFFFF]=B2\n00000543\n"},
        {{"-s", "FFFFFFF0", "-l", "20", "-a", "4", path}, "Start from [FFFFFFF0]=10 to [10000000F]=2F\n000003F0\n"},
        {{"-s", "FFFFFFF0", "-l", "20", "-r", "2", "-a", "4", path},
         "Start from [FFFFFFF0]=1110 to [10000000E]=2F2E\n000201F0\n"},
        {{"-s", "FFFFFFF0", "-l", "20", "-r", "4", "-a", "4", path},
         "Start from [FFFFFFF0]=13121110 to [10000000C]=2F2E2D2C\n0900F8F0\n"},
        // From FFFFFFF0 to the end: the length field's largest value reaches
        // past the end, so the range is clipped to it.
        {{"-s", "FFFFFFF0", "-l", "FFFFFFFF", "-a", "2", path}, "Start from [FFFFFFF0]=10 to [13FFFFFFF]=B2\n04A2\n",
         "1FFFFFFEE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgram(dir, c.args),
                  (Outcome{kExitOk, c.out, c.clippedAt.empty() ? "" : ClipWarning(path, "13FFFFFFF", c.clippedAt)}))
            << c.args[1];
}

#ifndef _WIN32 // POSIX modes; Windows refusals are in tests/windows
// Tests may run as root, who reads everything; the file is then tried as
// the unprivileged user "nobody" through setpriv.
TEST(HostileInput, UnreadableFileIsPermissionDenied) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string readable = dir.Write("readable.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string secret = dir.Write("secret.bin", Bytes({1, 2, 3, 4, 5}));
    ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(secret.c_str(), ::geteuid() == 0 ? 0600 : 0000), 0);

    // A copy of the program in the open folder, so that "nobody" may start
    // it wherever the build folder lies.
    const std::string program = (dir.Path() / "vellomar-sum").string();
    std::filesystem::copy_file(VELLOMAR_SUM_PATH, program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    std::vector<std::string> prefix;
    if (::geteuid() == 0)
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    const auto run = [&](const std::string& file, const char* option = nullptr) {
        std::vector<std::string> argv = prefix;
        argv.push_back(program);
        if (option) argv.push_back(option);
        argv.push_back(file);
        return Spawn(dir, {argv, {}, {}});
    };

    const Outcome control = run(readable);
    if (!prefix.empty() && control.code != kExitOk)
        GTEST_SKIP() << "cannot run as user nobody through setpriv: " << control;
    EXPECT_EQ(control, (Outcome{kExitOk, kFiveLines, ""}));
    EXPECT_EQ(run(secret),
              (Outcome{kExitFileError, "", "vellomar-sum: Cannot open file \"" + secret + "\". Permission denied\n"}));
    const nlohmann::json json = nlohmann::json::parse(run(secret, "--json").out);
    EXPECT_EQ(json["kind"], "permission");
    EXPECT_EQ(json["errno"], EACCES);
}
#endif

#ifndef _WIN32 // names Windows forbids (quotes, tabs, "*", "?", bytes that are not UTF-8)
// Linux names may hold blanks, quotes, any letters, control characters and
// bytes that are not UTF-8. Each opens, and every message shows the path as
// it was given, unless it holds a control character (see the next test).
TEST(HostileInput, OddFileNamesOpenAndAppearInMessagesAsGiven) {
    TempDir dir;
    const std::string names[] = {
        "with blank.bin",
        " leading and trailing blank ",
        "it's \"quoted\" and `ticked`.bin",
        "Prüfsumme für Größe – 校验和.bin",
        "latin-1 \xE9t\xE9 and a stray \xFF\xFE.bin",
        "$HOME and * and ?.bin",
    };
    for (const std::string& name : names) {
        const std::string path = dir.Write(name, Bytes({1, 2, 3, 4, 5}));
        EXPECT_EQ(RunProgram(dir, {path}), (Outcome{kExitOk, kFiveLines, ""})) << name;
        const std::string missing = (dir.Path() / ("gone " + name)).string();
        EXPECT_EQ(RunProgram(dir, {missing}),
                  (Outcome{kExitFileError, "",
                           "vellomar-sum: Cannot open file \"" + missing + "\". No such file or directory\n"}))
            << name;
    }

    // A name that looks like an option is a FILE after "--"; a lone "-" is
    // standard input (here /dev/null), so a file of that name is "./-".
    dir.Write("-r4.bin", Bytes({1, 2, 3, 4, 5}));
    dir.Write("-", Bytes({1, 2, 3, 4, 5}));
    const std::string here = dir.Path().string();
    EXPECT_EQ(RunProgram(dir, {"--", "-r4.bin"}, here), (Outcome{kExitOk, kFiveLines, ""}));
    EXPECT_EQ(RunProgram(dir, {"./-"}, here), (Outcome{kExitOk, kFiveLines, ""}));
    EXPECT_EQ(RunProgram(dir, {"-"}, here),
              (Outcome{kExitOk, "Start from [00000000]=\n00\n", "vellomar-sum: -: the range holds no data: the input is empty\n"}));
    EXPECT_EQ(RunProgram(dir, {"-r4.bin"}, here).code, kExitUsage);
}
#endif

#ifndef _WIN32 // control characters, which Windows forbids in names
// A name holding a control character would act on the terminal printed
// raw: every message on standard error shows it shell-quoted, while result
// lines keep the checksum lists' own escaping.
TEST(HostileInput, NamesWithControlCharactersAreQuotedInMessages) {
    TempDir dir;
    const std::string here = dir.Path().string();
    const std::string newline = dir.Write("new\nline.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string escape = dir.Write("\x1b[31mred.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string missing = here + "/gone\r\x1b[2K.bin";
    dir.WriteText("list\x1b]0;x\a", "not a line\n\\0F  " + here + "/new\\nline.bin\n");

    EXPECT_EQ(
        RunProgram(dir, {"--expect", "00", newline}),
        (Outcome{kExitFileError, kFiveLines,
                 "vellomar-sum: '" + here + "/new'$'\\n''line.bin': checksum mismatch: expected 00, computed 0F\n"}));
    EXPECT_EQ(RunProgram(dir, {"--one-line", newline, escape, missing}),
              (Outcome{kExitFileError, "\\0F  " + here + "/new\\nline.bin\n0F  " + escape + "\n",
                       "vellomar-sum: Cannot open file '" + here +
                           "/gone'$'\\r\\033''[2K.bin'. No such file or directory\n"}));
    EXPECT_EQ(RunProgram(dir, {"--check", "list\x1b]0;x\a"}, here),
              (Outcome{kExitFileError, "\\" + here + "/new\\nline.bin: OK\n",
                       "vellomar-sum: 'list'$'\\033'']0;x'$'\\a': 1: improperly formatted checksum line\n"
                       "vellomar-sum: WARNING: 1 line is improperly formatted\n"}));
}
#endif

#ifndef _WIN32 // pseudo-files under /proc; Windows has none
// A pseudo-file reports size 0 but holds bytes: summed whole, as standard
// input is, not as an empty file.
TEST(HostileInput, APseudoFileIsSummedToItsEnd) {
    TempDir dir;
    const std::string path = "/proc/version";
    const std::optional<std::string> read = testing::SizeZeroFileContents(path);
    if (!read) GTEST_SKIP() << path << " is no pseudo-file of size 0 with contents here";
    const std::string& contents = *read;
    const std::uint64_t sum = testing::ByteSum(contents);
    const std::string last = FormatHex(contents.size() - 1, 8);
    EXPECT_EQ(RunProgram(dir, {"--add", "4", path}),
              (Outcome{kExitOk,
                       "Start from [00000000]=" + FormatHex(static_cast<unsigned char>(contents.front()), 2) + " to [" +
                           last + "]=" + FormatHex(static_cast<unsigned char>(contents.back()), 2) + "\n" +
                           FormatHex(sum, 8) + "\n",
                       ""}));
}
#endif

#ifndef _WIN32 // FIFOs, the shell's ulimit, POSIX's PATH_MAX, /dev/zero and /dev/full
// Whether vellomar-sum runs under a sanitizer, whose shadow memory no
// address-space limit leaves room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Opens the FIFO at `path` for writing and writes `text` into it, then NUL
// bytes for as long as it has a reader: a source without end.
std::jthread FeedEndlessly(const std::string& path, std::string text) {
    return std::jthread([path, text = std::move(text)] {
        // The reader's going shows as EPIPE, not as a signal to the tests.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        const auto put = [&](const char* p, std::size_t n) {
            while (n > 0) {
                const ssize_t written = ::write(fd, p, n);
                if (written < 0) return errno == EINTR;
                p += written;
                n -= static_cast<std::size_t>(written);
            }
            return true;
        };
        static const char zeros[64 * 1024] = {};
        if (put(text.data(), text.size()))
            while (put(zeros, sizeof zeros)) {
            }
        ::close(fd);
    });
}

// A check list read from a source without end, here lines and then NUL
// bytes for ever, under a limit on the address space: the lines are checked
// as they come, in bounded memory, and the first NUL ends the list with a
// clear error (a list is text), never an abort or a fault of the program.
TEST(HostileInput, ACheckListWithoutEndStopsAtItsFirstNulByte) {
    TempDir dir;
    dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string fifo = (dir.Path() / "list").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string lines, oks;
    for (int i = 0; i < 3000; ++i) lines += "0F  five.bin\n", oks += "five.bin: OK\n";
    const std::jthread feeder = FeedEndlessly(fifo, lines);
    std::vector<std::string> argv = {VELLOMAR_SUM_PATH, "--threads", "2", "--check", "-"};
    if (!kSanitized) argv.insert(argv.begin(), {"sh", "-c", "ulimit -v 262144 && exec \"$0\" \"$@\""});
    EXPECT_EQ(Spawn(dir, {argv, dir.Path().string(), {}, fifo}),
              (Outcome{kExitFileError, oks,
                       "vellomar-sum: standard input: 3001: a NUL byte: not a list of checksums; the rest of it is "
                       "not read\n"}));
}

// A list line holds at most the longest path the system allows, escaped,
// with its sum, before its line end, LF or CR LF alike; a longer one is
// malformed, named and skipped, and the lines after it are checked.
TEST(HostileInput, ACheckListLineLongerThanAnyPathIsMalformed) {
    TempDir dir;
    dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const std::size_t longest = 1 + 16 + 2 + 2 * (PATH_MAX - 1);
    std::string list, out, err;
    int number = 0;
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        for (const std::size_t chars : {longest, longest + 1}) {
            ++number;
            const std::string name(chars - 4, 'n');
            list += "0F  " + name + lineEnd;
            if (chars == longest) {
                out += name + ": FAILED open or read\n";
                err += "vellomar-sum: Cannot open file \"" + name + "\". File name too long\n";
            } else {
                err += "vellomar-sum: list: " + std::to_string(number) +
                       ": improperly formatted checksum line (longer than " + std::to_string(longest) +
                       " characters)\n";
            }
        }
    }
    list += "0F  five.bin\n";
    out += "five.bin: OK\n";
    err += "vellomar-sum: WARNING: 2 lines are improperly formatted\n"
           "vellomar-sum: WARNING: 2 listed files could not be read\n";
    dir.WriteText("list", list);
    EXPECT_EQ(RunProgram(dir, {"--check", "list"}, dir.Path().string()), (Outcome{kExitFileError, out, err}));
}

// Special files are refused at once (a FIFO without a writer must not hang
// the program), and a result that cannot be written is not a success.
TEST(HostileInput, SpecialFilesAndAFullDiskAreFileErrors) {
    TempDir dir;
    const std::string fifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")})
        EXPECT_EQ(RunProgram(dir, {path}),
                  (Outcome{kExitFileError, "",
                           "vellomar-sum: Cannot open file \"" + path + "\". Not a regular file or block device\n"}));

    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(Spawn(dir, {{VELLOMAR_SUM_PATH, five}, {}, "/dev/full"}),
              (Outcome{kExitFileError, "", "vellomar-sum: cannot write the result\n"}));
}
#endif

// Texts pasted or typed into the range options: each is a value under the
// window's field rules, or "Input error!" naming the option; never a crash.
TEST(HostileInput, FieldTextsFromTheWildAreValuesOrInputErrors) {
    TempDir dir;
    const std::string five = dir.Write("five.bin", Bytes({1, 2, 3, 4, 5}));
    const std::string bad[] = {
        "",
        "10\n",
        "10\r\n",
        "10\t",
        "\t10",
        " 10",
        "10 ",
        "1 0",
        "１０",            // full-width digits
        "\xEF\xBC\xA1",    // full-width A
        "-1",
        "+1",
        "$10",
        "0x",
        "0x 10",
        "x10",
        "10h",
        "1O",              // letter O for zero
        "10000000000000000", // 17 significant digits
        std::string(10000, 'F'),
        std::string(9983, '0') + "10000000000000000",
        std::string("1\0", 2),
        "\xFF",
    };
    for (const std::string& text : bad) {
        for (const char* option : {"--start", "--length", "--to"}) {
            EXPECT_EQ(RunTool({option, text, five}),
                      (Outcome{kExitUsage, "", std::string("vellomar-sum: Input error! (") + option + " \"" + text + "\")" +
                                                  kRule + "\n"}))
                << option << ' ' << text.size() << " characters";
        }
    }

    // Leading zeros are free, however many: these are values.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string clippedAt = {}; // the asked last byte, for a range clipped to the data
    } good[] = {
        {{"--start", std::string(10000, '0'), five}, kFiveLines},
        {{"--start", std::string(9999, '0') + "1", "--to", std::string(9999, '0') + "3", five},
         "Start from [00000001]=02 to [00000003]=04\n09\n"},
        {{"--length", std::string(9992, '0') + "FFFFFFFF", five}, kFiveLines, "FFFFFFFE"},
        {{"--start=0001", "--length=0000000000000002", five}, "Start from [00000001]=02 to [00000002]=03\n05\n"},
        // The command line's 0x prefix, once, before the digits.
        {{"--start", "0x1", "--to", "0X003", five}, "Start from [00000001]=02 to [00000003]=04\n09\n"},
        {{"--length", "0xFFFFFFFFFFFFFFFF", five}, kFiveLines}, // to the end, however long
    };
    for (const auto& c : good)
        EXPECT_EQ(RunTool(c.args),
                  (Outcome{kExitOk, c.out, c.clippedAt.empty() ? "" : ClipWarning(five, "00000004", c.clippedAt)}));
}

} // namespace
} // namespace vellomar::cli
