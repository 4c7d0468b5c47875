#include "vellomar/StreamSource.h"

#include "vellomar/FileErrors.h"

#include <cerrno>
#include <stdexcept>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vellomar {

namespace {

// Reads a descriptor it does not own (standard input stays open for the
// rest of the program) sequentially. Positions only grow: the bytes between
// where the stream stands and a later position are read and dropped.
class DescriptorStream final : public SourceFile {
public:
    DescriptorStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    const std::string& Path() const override { return path_; }
    bool IsStream() const override { return true; }
    std::uint64_t Size() const override { throw std::logic_error("a stream has no size"); }

    void SetPosition(std::uint64_t offset) override {
        if (offset < position_) throw std::logic_error("a stream cannot go back");
        target_ = offset;
    }

    std::size_t Read(std::span<std::byte> buffer) override {
        std::byte scrap[64 * 1024];
        while (position_ < target_) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof scrap, target_ - position_));
            const std::size_t got = ReadSome({scrap, want});
            if (got == 0) return 0;
        }
        return ReadSome(buffer);
    }

private:
    std::size_t ReadSome(std::span<std::byte> buffer) {
        if (buffer.empty()) return 0;
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got >= 0) {
                position_ += static_cast<std::uint64_t>(got);
                target_ = std::max(target_, position_);
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) throw FileReadError(path_, position_, errno);
        }
    }

    int fd_;
    std::string path_;
    std::uint64_t position_ = 0;
    std::uint64_t target_ = 0;
};

} // namespace

std::unique_ptr<SourceFile> OpenStandardInput() {
#ifdef _WIN32
    // In text mode the C runtime would drop every CR before an LF and stop
    // at the first Ctrl-Z: the bytes summed must be the bytes sent.
    ::_setmode(STDIN_FILENO, _O_BINARY);
#endif
    return std::make_unique<DescriptorStream>(STDIN_FILENO, "-");
}

} // namespace vellomar
