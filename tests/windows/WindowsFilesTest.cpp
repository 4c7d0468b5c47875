// What only the Windows build meets: names in UTF-16 (non-ASCII, past the
// 260-character limit), files a build keeps open for writing, devices and
// folders named as inputs, read-only files, Windows paths in check lists.
// Each runs the real vellomar-sum.exe (arguments through wmain) and checks
// its exact output, which is the Linux build's, LF line ends included.

#include "CliTest.h"
#include "ExitCodes.h"
#include "RandomBytes.h"
#include "SizeZeroFile.h"
#include "vellomar/FormatHex.h"
#include "vellomar/SourceFile.h"
#include "vellomar/StoreValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <windows.h>
#include <shellapi.h>

namespace vellomar::cli {
namespace {

namespace fs = std::filesystem;

const std::string kFiveLines = "Start from [00000000]=01 to [00000004]=05\n0F\n";

// Paths in and out of UTF-8, the program's own encoding of names.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path the system takes whatever its length: \\?\ lifts the limit.
// It takes backslashes only.
fs::path Unlimited(const fs::path& path) {
    fs::path whole = fs::absolute(path);
    return fs::path(L"\\\\?\\" + whole.make_preferred().wstring());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(Unlimited(path), std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + Utf8(path));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(Unlimited(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome RunProgram(const TempDir& dir, std::vector<std::string> args, std::string cwd = {}) {
    args.insert(args.begin(), VELLOMAR_SUM_PATH);
    return Spawn(dir, {args, std::move(cwd), {}});
}

std::set<std::string> Listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(Utf8(entry.path().filename()));
    names.erase("stdout");
    names.erase("stderr");
    return names;
}

// A named pipe for a child's standard input, fed by a thread: `text`, then
// NUL bytes for as long as the child reads them. The feed ends when the
// child goes (the pipe breaks) or, had none connected, when this object
// goes.
class EndlessPipe {
public:
    explicit EndlessPipe(std::string text) {
        static std::atomic<int> count{0};
        name_ = "\\\\.\\pipe\\vellomar-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
        const std::wstring wide(name_.begin(), name_.end());
        server_ = ::CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64 * 1024, 64 * 1024, 0, nullptr);
        stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (server_ == INVALID_HANDLE_VALUE || !stop_) throw std::runtime_error("cannot make the pipe " + name_);
        feeder_ = std::thread([this, text = std::move(text)] { Feed(text); });
    }
    ~EndlessPipe() {
        ::SetEvent(stop_);
        feeder_.join();
        ::CloseHandle(server_);
        ::CloseHandle(stop_);
    }
    EndlessPipe(const EndlessPipe&) = delete;
    EndlessPipe& operator=(const EndlessPipe&) = delete;

    // The name a child's standard input opens.
    const std::string& Name() const { return name_; }

private:
    void Feed(std::string_view text) {
        OVERLAPPED op{};
        op.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Whether an overlapped call, started, succeeded; `moved` is what it
        // wrote. This object's end cancels a call still waiting.
        const auto finish = [&](BOOL started, DWORD& moved) {
            if (!started) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_PIPE_CONNECTED) return true;
                if (error != ERROR_IO_PENDING) return false;
                const HANDLE events[] = {op.hEvent, stop_};
                if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) ::CancelIo(server_);
            }
            return ::GetOverlappedResult(server_, &op, &moved, TRUE) != FALSE;
        };
        static const char zeros[64 * 1024] = {};
        DWORD moved = 0;
        bool open = finish(::ConnectNamedPipe(server_, &op), moved);
        while (open) {
            if (text.empty()) text = std::string_view(zeros, sizeof zeros);
            ::ResetEvent(op.hEvent);
            open = finish(::WriteFile(server_, text.data(), static_cast<DWORD>(text.size()), nullptr, &op), moved);
            if (open) text.remove_prefix(moved);
        }
        ::CloseHandle(op.hEvent);
    }

    std::string name_;
    HANDLE server_ = INVALID_HANDLE_VALUE;
    HANDLE stop_ = nullptr;
    std::thread feeder_;
};

// Names Windows holds in UTF-16: each opens through wmain's arguments and
// in-process alike, and a missing one is named in the message as given.
TEST(WindowsFiles, NonAsciiAndOverlongNamesOpenAndAppearAsGiven) {
    TempDir dir;
    const std::string base = Utf8(dir.Path());
    std::string deep = base;
    while (deep.size() < 300) deep += "\\folder-of-a-deep-build-tree";
    fs::create_directories(Unlimited(PathOf(deep)));
    const std::string names[] = {
        base + "\\Prüfsumme für Größe – 校验和.bin",
        base + "\\emoji \xF0\x9F\x94\xA5 outside the basic plane.bin",
        deep + "\\image.bin",
        base + "/forward/slashes/as/well.bin",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::create_directories(Unlimited(PathOf(name).parent_path()));
        WriteFile(PathOf(name), "\x01\x02\x03\x04\x05");
        EXPECT_EQ(RunProgram(dir, {name}), (Outcome{kExitOk, kFiveLines, ""}));
        EXPECT_EQ(RunProgram(dir, {"--one-line", name}), (Outcome{kExitOk, "0F  " + name + "\n", ""}));
        EXPECT_EQ(RunTool({name}), (Outcome{kExitOk, kFiveLines, ""}));
        const std::string missing = name + ".gone";
        EXPECT_EQ(RunProgram(dir, {missing}),
                  (Outcome{kExitFileError, "",
                           "vellomar-sum: Cannot open file \"" + missing + "\". No such file or directory\n"}));
    }
    EXPECT_GT(names[2].size(), 260u);
}

// What a build can hand over instead of a file: each is refused by name and
// kind, before anything is read.
TEST(WindowsFiles, FoldersDevicesAndBadNamesAreRefused) {
    TempDir dir;
    const std::string base = Utf8(dir.Path());
    const std::string file = base + "\\file.bin";
    WriteFile(PathOf(file), "x");
    const struct {
        std::string path;
        std::string reason;
        std::string shown = {}; // the name in the message when not just quoted
    } cases[] = {
        {base, "Is a directory"},
        {base + "\\", "Is a directory"},
        {"NUL", "Not a regular file or block device"},
        {"\\\\.\\NUL", "Not a regular file or block device"},
        {base + "\\missing.bin", "No such file or directory"},
        {base + "\\no-folder\\missing.bin", "No such file or directory"},
        {base + "\\bad<name>.bin", "Invalid argument"},
        {file + std::string(1, '\0') + "tail", "Invalid argument", "'" + file + "'$'\\000''tail'"},
        {std::string("latin-1 \xE9t\xE9.bin"), "Invalid argument"}, // not UTF-8: names no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string shown = c.shown.empty() ? "\"" + c.path + "\"" : c.shown;
        EXPECT_EQ(RunTool({c.path}),
                  (Outcome{kExitFileError, "", "vellomar-sum: Cannot open file " + shown + ". " + c.reason + "\n"}));
    }
    EXPECT_EQ(RunProgram(dir, {"NUL"}),
              (Outcome{kExitFileError, "",
                       "vellomar-sum: Cannot open file \"NUL\". Not a regular file or block device\n"}));
}

// A build tool writing the image keeps it open: it is read all the same,
// by another process, and writing on goes on while it is open there.
TEST(WindowsFiles, AFileOpenForWritingElsewhereIsReadNotLocked) {
    TempDir dir;
    const std::string path = Utf8(dir.Path() / "being-written.bin");
    const std::wstring wide = PathOf(path).wstring();
    const HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(writer, "\x01\x02\x03\x04\x05", 5, &put, nullptr));
    EXPECT_EQ(RunProgram(dir, {path}), (Outcome{kExitOk, kFiveLines, ""}));
    // The copy goes elsewhere; the input, still open for writing, is left as is.
    const std::string copy = Utf8(dir.Path() / "copy.bin");
    EXPECT_EQ(RunProgram(dir, {"--form", "twos", "--store", "4", "-o", copy, path}).code, kExitOk);
    EXPECT_EQ(ReadFile(PathOf(copy)), std::string("\x01\x02\x03\x04\xF6", 5));
    // Still the writer's: it writes on, and the next run sees it.
    ASSERT_TRUE(::WriteFile(writer, "\x06", 1, &put, nullptr));
    EXPECT_EQ(RunProgram(dir, {"--one-line", path}), (Outcome{kExitOk, "15  " + path + "\n", ""}));
    ::CloseHandle(writer);
}

// Standard input is bytes, not text: a CR LF stays two bytes and a Ctrl-Z
// ends nothing.
TEST(WindowsFiles, StandardInputIsReadAsBytes) {
    TempDir dir;
    const std::string input = Utf8(dir.Path() / "input.bin");
    WriteFile(PathOf(input), std::string("\r\n\x1A\x01", 4));
    EXPECT_EQ(Spawn(dir, {{VELLOMAR_SUM_PATH, "-"}, {}, {}, input}),
              (Outcome{kExitOk, "Start from [00000000]=0D to [00000003]=01\n32\n", ""}));
}

// --in-place over a read-only file, and -o onto one: Windows replaces no
// read-only file, so both are refused with the reason, the file keeps its
// bytes, and no temporary file is left behind.
TEST(WindowsFiles, StoringOverAReadOnlyFileIsRefusedCleanly) {
    TempDir dir;
    const std::string input = Utf8(dir.Path() / "fw.bin"), locked = Utf8(dir.Path() / "locked.bin");
    WriteFile(PathOf(input), "\x01\x02\x03\x04\x05");
    WriteFile(PathOf(locked), "old contents");
    for (const std::string& path : {input, locked})
        ASSERT_TRUE(::SetFileAttributesW(PathOf(path).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::set<std::string> files = Listing(dir);
    const struct {
        std::vector<std::string> args;
        std::string destination;
    } cases[] = {
        {{"--form", "twos", "--store", "4", "--in-place", input}, input},
        {{"--form", "twos", "--store", "4", "-o", locked, input}, locked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const Outcome outcome = RunProgram(dir, c.args);
        EXPECT_EQ(outcome.code, kExitFileError) << outcome;
        EXPECT_EQ(outcome.err,
                  "vellomar-sum: " + c.destination + ": cannot put the patched copy in place: Permission denied\n");
        EXPECT_EQ(Listing(dir), files);
    }
    EXPECT_EQ(ReadFile(PathOf(input)), "\x01\x02\x03\x04\x05");
    EXPECT_EQ(ReadFile(PathOf(locked)), "old contents");
    // Writable again, the same command stores.
    ASSERT_TRUE(::SetFileAttributesW(PathOf(input).wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(RunProgram(dir, cases[0].args).code, kExitOk);
    EXPECT_EQ(ReadFile(PathOf(input)), std::string("\x01\x02\x03\x04\xF6", 5));
}

// A list made by --one-line over Windows paths, saved with CRLF line ends
// by a Windows editor, checks OK; backslashes are path separators, not
// escapes, both ways.
TEST(WindowsFiles, CheckListsOfWindowsPathsWithCrlfCheckOk) {
    TempDir dir;
    const std::string a = Utf8(dir.Path() / "a.bin"), b = Utf8(dir.Path() / "sub" / PathOf("b é.bin"));
    fs::create_directories(dir.Path() / "sub");
    WriteFile(PathOf(a), "\x01\x02\x03\x04\x05");
    WriteFile(PathOf(b), "\x01\x02\x03\x04\x06");
    const Outcome made = RunProgram(dir, {"--one-line", a, b});
    EXPECT_EQ(made, (Outcome{kExitOk, "0F  " + a + "\n10  " + b + "\n", ""}));
    const std::string list = Utf8(dir.Path() / "sums.txt");
    std::string crlf;
    for (const char c : made.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(PathOf(list), crlf);
    EXPECT_EQ(RunProgram(dir, {"--check", list}), (Outcome{kExitOk, a + ": OK\n" + b + ": OK\n", ""}));
    // Relative, from the list's folder, with either separator.
    WriteFile(PathOf(list), "0F  a.bin\r\n10  sub\\b é.bin\r\n10  sub/b é.bin\r\n");
    EXPECT_EQ(RunProgram(dir, {"--check", "sums.txt"}, Utf8(dir.Path())),
              (Outcome{kExitOk, "a.bin: OK\nsub\\b é.bin: OK\nsub/b é.bin: OK\n", ""}));
}

// An IDE's post-build step: CRC-32 stored into the HEX file the linker just
// wrote, in place, named by a Windows path; a second run over the result
// gives the same value.
TEST(WindowsFiles, APostBuildStepStoresCrc32IntoAHexFile) {
    TempDir dir;
    const std::string hex = Utf8(dir.Path() / "Debug" / "Exe" / "app.hex");
    fs::create_directories(dir.Path() / "Debug" / "Exe");
    WriteFile(PathOf(hex), ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                           ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
                           ":00000001FF\r\n");
    const std::vector<std::string> job = {"--input", "ihex", "--algorithm", "CRC-32", "--length", "20"};
    std::vector<std::string> store = job;
    store.insert(store.end(), {"--store", "20", "--in-place", hex});
    const std::string lines = "Start from [00000000]=00 to [0000001F]=1F\n91267E8A\n";
    EXPECT_EQ(RunProgram(dir, store), (Outcome{kExitOk, lines, ""}));
    EXPECT_EQ(ReadFile(PathOf(hex)), ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                     ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
                                     ":040020008A7E26911D\r\n"
                                     ":00000001FF\r\n");
    std::vector<std::string> again = job;
    again.push_back(hex);
    EXPECT_EQ(RunProgram(dir, again), (Outcome{kExitOk, lines, ""}));
}

// The commands --identify prints are for cmd.exe: a Windows path, blanks
// and all, comes back from the C runtime's reading of the line as it went
// in, and the command, run, shows the stored value.
TEST(WindowsFiles, IdentifyPrintsCommandsThatWindowsReadsBack) {
    TempDir dir;
    for (const std::string& folder : {std::string("plain"), std::string("with blanks and ä")}) {
        SCOPED_TRACE(folder);
        fs::create_directories(dir.Path() / PathOf(folder));
        const std::string file = Utf8(dir.Path() / PathOf(folder) / PathOf("fw image.bin"));
        const std::vector<std::byte> data = testing::RandomBytes(255, 7);
        WriteFile(PathOf(file), std::string(reinterpret_cast<const char*>(data.data()), data.size()));
        // The range ends at the data: the field past it stays out of it in
        // the copy too.
        ASSERT_EQ(RunProgram(dir, {"--form", "twos", "--to", "FE", "--store", "FF", "--in-place", file}).code, kExitOk);
        const Outcome found = RunProgram(dir, {"--identify", "FF+1", file});
        ASSERT_EQ(found.code, kExitOk) << found;
        const std::string command = found.out.substr(0, found.out.find("  #"));
        int count = 0;
        wchar_t** words = ::CommandLineToArgvW(PathOf(command).wstring().c_str(), &count);
        ASSERT_NE(words, nullptr);
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(Utf8(fs::path(words[i])));
        ::LocalFree(words);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.back(), file) << command;
        const Outcome rerun = RunTool(args);
        char stored[3];
        std::snprintf(stored, sizeof stored, "%02X", static_cast<unsigned char>(ReadFile(PathOf(file)).at(0xFF)));
        EXPECT_EQ(rerun.code, kExitOk) << rerun;
        EXPECT_TRUE(rerun.out.ends_with("\n" + std::string(stored) + "\n")) << command << '\n' << rerun;
    }
}

// A check list from a pipe that never ends, here lines and then NUL bytes
// for ever: the lines are checked as they come, and the first NUL ends the
// list with a clear error (a list is text).
TEST(WindowsFiles, ACheckListFromAPipeStopsAtItsFirstNulByte) {
    TempDir dir;
    WriteFile(dir.Path() / "five.bin", "\x01\x02\x03\x04\x05");
    std::string lines, oks;
    for (int i = 0; i < 3000; ++i) lines += "0F  five.bin\n", oks += "five.bin: OK\n";
    const EndlessPipe pipe(lines);
    EXPECT_EQ(Spawn(dir, {{VELLOMAR_SUM_PATH, "--threads", "2", "--check", "-"}, Utf8(dir.Path()), {}, pipe.Name()}),
              (Outcome{kExitFileError, oks,
                       "vellomar-sum: standard input: 3001: a NUL byte: not a list of checksums; the rest of it is "
                       "not read\n"}));
}

// A check line holds a path of any length Windows takes (32,767 UTF-16
// units, up to three bytes of UTF-8 each), far past the 260 of its
// PATH_MAX; only a line longer than such a path escaped, with its sum, is
// malformed.
TEST(WindowsFiles, CheckLinesHoldPathsPastTheOldLimit) {
    TempDir dir;
    std::string deep = Utf8(dir.Path());
    while (deep.size() < 700) deep += "\\folder-of-a-deep-build-tree";
    fs::create_directories(Unlimited(PathOf(deep)));
    const std::string name = deep + "\\image.bin";
    WriteFile(PathOf(name), "\x01\x02\x03\x04\x05");
    const std::size_t longest = 1 + 16 + 2 + 2 * 3 * 32767;
    const std::string list = Utf8(dir.Path() / "sums.txt");
    WriteFile(PathOf(list), "0F  " + name + "\r\n0F  " + std::string(longest - 3, 'n') + "\r\n");
    EXPECT_EQ(RunProgram(dir, {"--check", list}),
              (Outcome{kExitFileError, name + ": OK\n",
                       "vellomar-sum: " + list + ": 2: improperly formatted checksum line (longer than " +
                           std::to_string(longest) +
                           " characters)\n"
                           "vellomar-sum: WARNING: 1 line is improperly formatted\n"}));
}

// A file whose size reads 0 but that holds bytes (under wine, Linux's
// /proc/version seen as Z:\proc\version) is summed to its end, as standard
// input is; read again from its start it gives the same bytes.
TEST(WindowsFiles, AFileOfSizeZeroThatHoldsBytesIsReadToItsEnd) {
    const std::string path = "Z:\\proc\\version";
    const std::optional<std::string> read = testing::SizeZeroFileContents(PathOf(path));
    if (!read) GTEST_SKIP() << path << " is no file of size 0 with contents here";
    const std::string& contents = *read;
    const std::uint64_t sum = testing::ByteSum(contents);
    EXPECT_EQ(RunTool({"--add", "4", path}),
              (Outcome{kExitOk,
                       "Start from [00000000]=" + FormatHex(static_cast<unsigned char>(contents.front()), 2) + " to [" +
                           FormatHex(contents.size() - 1, 8) + "]=" +
                           FormatHex(static_cast<unsigned char>(contents.back()), 2) + "\n" + FormatHex(sum, 8) + "\n",
                       ""}));

    const auto file = OpenSourceFile(path);
    EXPECT_TRUE(file->IsStream());
    for (int pass = 0; pass < 2; ++pass) {
        file->SetPosition(0);
        std::string read(contents.size() + 1, '\0');
        std::size_t got = 0, n = 0;
        while ((n = file->Read({reinterpret_cast<std::byte*>(read.data()) + got, read.size() - got})) > 0) got += n;
        read.resize(got);
        EXPECT_EQ(read, contents) << "pass " << pass;
    }
    TempDir dir;
    const std::string emptyPath = Utf8(dir.Path() / "empty.bin");
    WriteFile(PathOf(emptyPath), "");
    const auto empty = OpenSourceFile(emptyPath);
    EXPECT_FALSE(empty->IsStream());
    EXPECT_EQ(empty->Size(), 0u);
}

// One file by several names (letter case, either separator, a hard link)
// is one file, as the volume and the file's index on it tell; another file
// with the same bytes, a folder, or a name that reaches nothing is not.
TEST(WindowsFiles, OneFileIsKnownUnderEveryNameItHas) {
    TempDir dir;
    const std::string base = Utf8(dir.Path());
    const std::string file = base + "\\Image.bin";
    WriteFile(PathOf(file), "\x01\x02");
    WriteFile(PathOf(base + "\\other.bin"), "\x01\x02");
    fs::create_hard_link(PathOf(file), PathOf(base + "\\link.bin"));
    const struct {
        std::string name;
        bool same;
    } cases[] = {
        {file, true},
        {base + "\\IMAGE.BIN", true},
        {base + "/Image.bin", true},
        {base + "\\link.bin", true},
        {base + "\\other.bin", false},
        {base, false},
        {base + "\\missing.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSameFile(file, c.name), c.same);
        EXPECT_EQ(IsSameFile(c.name, file), c.same);
    }
    // The command line refuses a copy onto the input under another name.
    EXPECT_EQ(RunProgram(dir, {"--store", "0", "-o", base + "\\IMAGE.BIN", file}).code, kExitUsage);
}

} // namespace
} // namespace vellomar::cli
