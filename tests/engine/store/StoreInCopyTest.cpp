// StoreInCopy with a sink that fails part-way: whatever byte the failure
// comes at, no destination appears, no temporary file stays, the input is
// unchanged; with the same sink letting everything through, the copy is
// what it should be.

#include "vellomar/FormatHex.h"
#include "vellomar/ImageSource.h"
#include "vellomar/MessageName.h"
#include "vellomar/ParallelPass.h"
#include "vellomar/ResultLines.h"
#include "vellomar/StoreValue.h"

#include "ImageWriter.h"
#include "RandomBytes.h"
#include "SimpleImageParser.h"
#include "SpawnProgram.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vellomar {
namespace {

namespace fs = std::filesystem;
using testing::Slurp;
using testing::TempDir;

// Passes writes on to the real sink until `limit` bytes have gone, then
// fails as a full disk would.
class FailingSink : public ByteSink {
public:
    FailingSink(std::unique_ptr<ByteSink> inner, std::uint64_t limit) : inner_(std::move(inner)), limit_(limit) {}
    void Write(std::span<const std::byte> bytes) override {
        if (written_ + bytes.size() > limit_) {
            inner_->Write(bytes.first(static_cast<std::size_t>(limit_ - written_)));
            throw StoreError("out.img: cannot write the patched copy: No space left on device");
        }
        inner_->Write(bytes);
        written_ += bytes.size();
    }

private:
    std::unique_ptr<ByteSink> inner_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
};

std::set<std::string> Listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    return names;
}

// A job storing the two's complement 32-bit sum of [0, 1FFF] at 1FFC.
StoreJob Job(const std::string& input, const ImageFormat* format, const std::string& output) {
    StoreJob job;
    job.Input = input;
    job.Destination = output;
    job.Format = format;
    job.Address = 0x1FFC;
    job.Settings.Read = UnitWidth::Four;
    job.Settings.Excluded.push_back({job.Address, 4});
    job.Range = {0, 0x2000};
    std::unique_ptr<SourceFile> source =
        format ? std::unique_ptr<SourceFile>(OpenImageSource(input, *format)) : OpenSourceFile(input);
    job.Report = RunParallelChecksumPass(*source, job.Range, job.Settings, 1);
    job.Bytes = StoredBytes(ShownValue(job.Report, UnitWidth::Four, SumForm::TwosComplement), 4, ByteOrder::Little);
    return job;
}

TEST(StoreInCopy, AWriteFailingAtAnyByteLeavesNothing) {
    TempDir dir;
    std::vector<testing::ImageRecordData> records;
    for (std::uint32_t at = 0; at < 0x2000; at += 32) records.push_back({at, std::vector<std::uint8_t>(32, at >> 5)});
    const std::string binary = dir.Write("in.bin", testing::RandomBytes(0x2000, 1));
    const std::string hex = dir.WriteText("in.hex", testing::WriteIntelHex(records));
    const std::string output = (dir.Path() / "out.img").string();
    for (const auto& [input, format] :
         {std::pair<std::string, const ImageFormat*>{binary, nullptr}, {hex, FindImageFormat("ihex")}}) {
        const std::string before = Slurp(input);
        const std::set<std::string> files = Listing(dir);
        for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{before.size() / 2},
                                          std::uint64_t{before.size() - 1}}) {
            SCOPED_TRACE(input + ", failing after " + std::to_string(limit) + " bytes");
            StoreJob job = Job(input, format, output);
            job.WrapSink = [limit](std::unique_ptr<ByteSink> inner) {
                return std::make_unique<FailingSink>(std::move(inner), limit);
            };
            EXPECT_THROW(StoreInCopy(job), StoreError);
            EXPECT_EQ(Listing(dir), files);
            EXPECT_EQ(Slurp(input), before);
        }
        // Let through, the same path gives the copy: the range sums to zero.
        StoreJob job = Job(input, format, output);
        job.WrapSink = [](std::unique_ptr<ByteSink> inner) {
            return std::make_unique<FailingSink>(std::move(inner), std::numeric_limits<std::uint64_t>::max());
        };
        StoreInCopy(job);
        std::unique_ptr<SourceFile> copy =
            format ? std::unique_ptr<SourceFile>(OpenImageSource(output, *format)) : OpenSourceFile(output);
        PassSettings plain;
        plain.Read = UnitWidth::Four;
        EXPECT_EQ(ShownValue(RunParallelChecksumPass(*copy, job.Range, plain, 1), UnitWidth::Four), 0u);
        fs::remove(output);
    }
}

// Passes every write on, but fails one that would take the copy past
// `limit` bytes: a store that should have been refused before its first
// byte cannot fill the disk even where it is not.
class BoundedSink : public ByteSink {
public:
    BoundedSink(std::unique_ptr<ByteSink> inner, std::uint64_t limit) : inner_(std::move(inner)), limit_(limit) {}
    void Write(std::span<const std::byte> bytes) override {
        written_ += bytes.size();
        if (written_ > limit_) throw StoreError("the copy grew past the test's bound");
        inner_->Write(bytes);
    }

private:
    std::unique_ptr<ByteSink> inner_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
};

// A job storing 4 zero bytes at `address` in a binary, its calculation the
// plain sum of the whole input but the field.
StoreJob BinaryJob(const std::string& input, const std::string& output, std::uint64_t address) {
    StoreJob job;
    job.Input = input;
    job.Destination = output;
    job.Address = address;
    job.Bytes = StoredBytes(0, 4, ByteOrder::Little);
    job.Range = {0, fs::file_size(input)};
    job.Settings.Excluded.push_back({address, 4});
    job.Report = RunParallelChecksumPass(*OpenSourceFile(input), job.Range, job.Settings, 1);
    job.WrapSink = [](std::unique_ptr<ByteSink> inner) {
        return std::make_unique<BoundedSink>(std::move(inner), std::uint64_t{1} << 20);
    };
    return job;
}

// The message StoreInCopy throws, or "" when it throws none.
std::string StoreRefusal(const StoreJob& job) {
    try {
        StoreInCopy(job);
    } catch (const StoreError& e) {
        return e.what();
    }
    return "";
}

// A binary's field whose end wraps past 2^64 (or ends at it) is refused
// before anything is written, naming where it was asked; so is a copy that
// needs more room than the destination's disk has, naming how much.
TEST(StoreInCopy, AFieldPastTheLastOffsetOrACopyLargerThanTheFreeSpaceIsRefusedUpFront) {
    TempDir dir;
    const std::string input = dir.Write("in.bin", testing::RandomBytes(100, 3));
    const std::string output = (dir.Path() / "out.bin").string();
    const std::set<std::string> files = Listing(dir);
    for (const std::uint64_t address : {0xFFFFFFFFFFFFFFFEu, 0xFFFFFFFFFFFFFFFCu}) {
        const std::string message = StoreRefusal(BinaryJob(input, output, address));
        EXPECT_NE(message.find("out.bin: the field " + FormatHex(address, 8) + "+4 runs past FFFFFFFFFFFFFFFF"),
                  std::string::npos)
            << message;
        EXPECT_EQ(Listing(dir), files);
    }
    // 4 EiB and 4 bytes: more than any disk this runs on has free.
    const std::string message = StoreRefusal(BinaryJob(input, output, std::uint64_t{1} << 62));
    EXPECT_NE(message.find("out.bin: the patched copy needs 4611686018427387908 bytes, and"), std::string::npos)
        << message;
    EXPECT_NE(message.find("bytes are free in"), std::string::npos) << message;
    EXPECT_EQ(Listing(dir), files);
    // A copy that grows by a little is written as ever.
    StoreInCopy(BinaryJob(input, output, 200));
    EXPECT_EQ(fs::file_size(output), 204u);
}

#ifndef _WIN32 // FIFOs, sockets, device nodes and POSIX links
// What a name is, without following it: enough to tell that a refused
// destination was left as it was.
struct NameState {
    bool Exists = false;
    mode_t Type = 0;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Link; // a link's target
    std::string Contents; // a regular file's
    friend bool operator==(const NameState&, const NameState&) = default;
    friend std::ostream& operator<<(std::ostream& os, const NameState& s) {
        return os << (s.Exists ? "type " + std::to_string(s.Type) : "nothing") << ", device " << s.Device
                  << ", inode " << s.Inode << ", link \"" << s.Link << "\", " << s.Contents.size() << " bytes";
    }
};

NameState StateOf(const std::string& path) {
    NameState state;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return state;
    state.Exists = true;
    state.Type = info.st_mode & S_IFMT;
    state.Device = info.st_rdev;
    state.Inode = info.st_ino;
    if (S_ISLNK(info.st_mode)) state.Link = fs::read_symlink(path).string();
    if (S_ISREG(info.st_mode)) state.Contents = Slurp(path);
    return state;
}

// Every destination that is neither a regular file (or a link to one) nor a
// new name in an existing folder is refused with StoreError before any work
// (even with an input that does not exist), its name shown as given, and
// is left as it was; a link to a regular file is written through.
TEST(StoreInCopy, ADestinationThatIsNoFileIsRefusedBeforeAnyWork) {
    TempDir dir;
    const auto at = [&](const char* name) { return (dir.Path() / name).string(); };
    const std::string input = dir.Write("in.bin", testing::RandomBytes(100, 4));
    const std::string redirect = dir.WriteText("redirect.txt", "the shell's output");
    fs::create_directory(at("folder"));
    fs::create_directory_symlink(at("folder"), at("to-folder"));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = at("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("loop", at("loop"));
    fs::create_symlink("loop-b", at("loop-a"));
    fs::create_symlink("loop-a", at("loop-b"));
    fs::create_symlink("missing.bin", at("dangling"));
    // The shell's redirection target as the process sees it, and a link to that.
    const int redirected = ::open(redirect.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(redirected, 0);
    const std::string procLink = "/proc/self/fd/" + std::to_string(redirected);
    fs::create_symlink(procLink, at("to-proc"));
    std::vector<std::string> refused = {
        "",
        at("folder"),
        at("folder") + "/",
        at("new-folder") + "/",
        at("to-folder"),
        at("fifo"),
        at("socket"),
        at("loop"),
        at("loop-a"),
        at("dangling"),
        at("to-proc"),
        at("no/such/out.bin"),
        at("in.bin") + "/out.bin",
    };
    if (fs::exists(procLink)) refused.push_back(procLink);
    // A device node of our own, where one may be made (as root): the null
    // device's numbers, in a folder where replacing it would harm nothing.
    if (::mknod(at("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) refused.push_back(at("device"));

    for (const std::string& name : refused) {
        SCOPED_TRACE("destination \"" + name + "\"");
        const NameState before = StateOf(name), redirectBefore = StateOf(redirect);
        const std::set<std::string> files = Listing(dir);
        EXPECT_THROW(CheckDestination(name), StoreError);
        const std::string message = StoreRefusal(BinaryJob(input, name, 0));
        EXPECT_FALSE(message.empty());
        if (!name.empty()) {
            EXPECT_NE(message.find(MessageName(name) + ": "), std::string::npos) << message;
        }
        EXPECT_EQ(StateOf(name), before);
        EXPECT_EQ(StateOf(redirect), redirectBefore);
        EXPECT_EQ(Listing(dir), files);
        // Before any work: the input is not even looked at.
        StoreJob job = BinaryJob(input, name, 0);
        job.Input = at("no-such-input.bin");
        EXPECT_THROW(StoreInCopy(job), StoreError);
    }
    ::close(redirected);
    ::close(listener);

    // A new name, an existing file, and links to one: written, through the
    // links, which stay links.
    const std::string target = dir.WriteText("target.bin", "old"), other = dir.WriteText("other.bin", "old");
    fs::create_symlink("target.bin", at("to-target"));
    fs::create_symlink(at("to-target"), at("to-to-target"));
    const std::string expected = [&] {
        std::string bytes = Slurp(input);
        bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
        return bytes;
    }();
    for (const std::string& name : {at("new.bin"), other, at("to-target"), at("to-to-target")}) {
        SCOPED_TRACE("destination \"" + name + "\"");
        fs::remove(target);
        dir.WriteText("target.bin", "old");
        const NameState before = StateOf(name);
        EXPECT_NO_THROW(CheckDestination(name));
        StoreInCopy(BinaryJob(input, name, 0));
        EXPECT_EQ(Slurp(name), expected);
        if (!before.Link.empty()) {
            EXPECT_EQ(StateOf(name), before);
            EXPECT_EQ(Slurp(target), expected);
        }
    }
}

// The system's own names: the null device (which root could replace with a
// file) and standard output's names (which lead to whatever it is, through
// /proc) are refused and stay as they were.
TEST(StoreInCopy, TheNullDeviceAndStandardOutputAreNeverReplaced) {
    TempDir dir;
    const std::string input = dir.Write("in.bin", testing::RandomBytes(100, 5));
    for (const std::string name : {"/dev/null", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const NameState before = StateOf(name);
        EXPECT_THROW(CheckDestination(name), StoreError);
        EXPECT_THROW(StoreInCopy(BinaryJob(input, name, 0)), StoreError);
        EXPECT_EQ(StateOf(name), before);
    }
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    EXPECT_EQ(null.st_rdev, makedev(1, 3));
}
#endif

} // namespace
} // namespace vellomar

namespace vellomar {
namespace {

// A job storing `bytes` at image address `address` of the record text
// `input`, its calculation the sum of [0, 4) with the field left out.
StoreJob RecordJob(const std::string& input, const ImageFormat& format, const std::string& output,
                   std::uint64_t address, std::vector<std::byte> bytes) {
    StoreJob job;
    job.Input = input;
    job.Destination = output;
    job.Format = &format;
    job.Address = address;
    job.Bytes = std::move(bytes);
    job.Range = {0, 4};
    job.Settings.Excluded.push_back({address, job.Bytes.size()});
    job.Report = RunParallelChecksumPass(*OpenImageSource(input, format), job.Range, job.Settings, 1);
    return job;
}

// Lines that start or end with blanks, CRs among them, as the reader takes
// them: the copy is stored, reads back as the input with the field's bytes
// (held by a record, or in a record added for them), and no other file
// stays beside it.
TEST(StoreInCopy, RecordLinesWithBlanksAndCarriageReturnsAreStored) {
    struct Case {
        const char* Name;
        const char* Format;
        std::string Text;
    };
    const std::vector<Case> cases = {
        {"Intel HEX, a CR before the mark", "ihex", "\r:0400000001020304F2\n:00000001FF\n"},
        {"Intel HEX, blanks and CRs before the mark", "ihex", " \r\t\r:0400000001020304F2\r\n\r:00000001FF\r\n"},
        {"Intel HEX, a line of CRs, blanks after the digits", "ihex", "\r\r\n:0400000001020304F2 \r\t\n:00000001FF"},
        {"S-record, a CR before the mark", "srec", "\rS107000001020304EE\nS9030000FC\n"},
        {"S-record, blanks, CRs and a count", "srec", "\t\rS107000001020304EE\r\n \rS5030001FB\r\n\rS9030000FC"},
    };
    for (const Case& c : cases) {
        const ImageFormat& format = *FindImageFormat(c.Format);
        const bool intel = std::string(c.Format) == "ihex";
        for (const auto& [address, size] : {std::pair<std::uint64_t, unsigned>{0, 1}, {1, 2}, {2, 4}, {0x40, 8}}) {
            SCOPED_TRACE(std::string(c.Name) + ", field at " + std::to_string(address) + "+" + std::to_string(size));
            TempDir dir;
            const std::string input = dir.WriteText("in.img", c.Text);
            const std::string output = (dir.Path() / "out.img").string();
            std::vector<std::byte> bytes;
            for (unsigned i = 0; i < size; ++i) bytes.push_back(std::byte(0xA0 + i));
            ASSERT_NO_THROW(StoreInCopy(RecordJob(input, format, output, address, bytes)));
            EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.img", "out.img"}));
            auto expected = testing::SimpleParseImage(c.Text, intel);
            ASSERT_TRUE(expected);
            for (unsigned i = 0; i < size; ++i) (*expected)[address + i] = static_cast<std::uint8_t>(0xA0 + i);
            EXPECT_EQ(testing::SimpleParseImage(Slurp(output), intel), expected) << Slurp(output);
        }
    }
}

// Writes a line no reader takes before the copy: the copy cannot be read
// back as an image.
class GarbageFirstSink : public ByteSink {
public:
    explicit GarbageFirstSink(std::unique_ptr<ByteSink> inner) : inner_(std::move(inner)) {
        const std::string garbage = "no record\n";
        inner_->Write(std::as_bytes(std::span(garbage)));
    }
    void Write(std::span<const std::byte> bytes) override { inner_->Write(bytes); }

private:
    std::unique_ptr<ByteSink> inner_;
};

// A copy that does not read back is refused naming the destination as
// given; the temporary file, gone by then, is named by no message.
TEST(StoreInCopy, ACopyThatDoesNotReadBackNamesTheDestinationNotItsTemporaryFile) {
    for (const char* key : {"ihex", "srec"}) {
        SCOPED_TRACE(key);
        TempDir dir;
        const bool intel = std::string(key) == "ihex";
        const std::string input = dir.WriteText(
            "in.img", intel ? ":0400000001020304F2\n:00000001FF\n" : "S107000001020304EE\nS9030000FC\n");
        const std::string output = (dir.Path() / "out.img").string();
        StoreJob job = RecordJob(input, *FindImageFormat(key), output, 0, {std::byte{9}});
        job.WrapSink = [](std::unique_ptr<ByteSink> inner) {
            return std::make_unique<GarbageFirstSink>(std::move(inner));
        };
        const std::string message = StoreRefusal(job);
        EXPECT_EQ(message.rfind(MessageName(output) + ": the patched copy did not read back right (line 1. ", 0), 0u)
            << message;
        EXPECT_EQ(message.find(".out.img."), std::string::npos) << message;
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.img"}));
    }
}

} // namespace
} // namespace vellomar
