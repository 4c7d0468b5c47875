#pragma once

#include "vellomar/FileErrors.h"
#include "vellomar/SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellomar::testing {

// An in-memory SourceFile. Reads may be capped in size (to exercise short
// reads), may fail at a given offset, and a hook may run before each read
// (to shrink the contents mid-pass, or to slow the pass down). Positioned
// reads (ReadAt) from several threads take turns, so a hook sees one read at
// a time, with Position() at the offset that read begins at.
class MemorySource : public SourceFile {
public:
    explicit MemorySource(std::vector<std::byte> bytes, std::string path = "memory.bin")
        : bytes_(std::move(bytes)), path_(std::move(path)) {}

    const std::string& Path() const override { return path_; }
    std::uint64_t Size() const override {
        if (stream_) throw std::logic_error("a stream has no size");
        return bytes_.size();
    }
    void SetPosition(std::uint64_t offset) override {
        if (stream_ && offset < position_) throw std::logic_error("a stream cannot go back");
        position_ = offset;
    }
    bool IsStream() const override { return stream_; }

    std::size_t Read(std::span<std::byte> buffer) override {
        std::lock_guard lock(mutex_);
        return ReadHere(buffer);
    }

    bool SupportsReadAt() const override { return !stream_; }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        std::lock_guard lock(mutex_);
        auto& self = const_cast<MemorySource&>(*this);
        self.position_ = offset;
        return self.ReadHere(buffer);
    }

    std::vector<std::byte>& Bytes() { return bytes_; }
    std::uint64_t Position() const { return position_; }
    std::size_t Reads() const { return reads_; }
    // Every byte delivered so far, by reads in order or positioned.
    std::uint64_t BytesRead() const { return bytesRead_; }
    void CapReadsAt(std::uint64_t bytes) { maxRead_ = bytes; }
    void FailReadsReaching(std::uint64_t offset) { failAt_ = offset; }
    void BeforeEachRead(std::function<void(MemorySource&)> hook) { beforeRead_ = std::move(hook); }
    // Behave as a pipe does: no size, no going back.
    void ActAsStream() { stream_ = true; }

private:
    std::size_t ReadHere(std::span<std::byte> buffer) {
        ++reads_;
        if (beforeRead_) beforeRead_(*this);
        if (failAt_ && position_ + buffer.size() > *failAt_)
            throw FileReadError(path_, position_, EIO);
        if (position_ >= bytes_.size()) return 0;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({buffer.size(), bytes_.size() - position_, maxRead_}));
        std::memcpy(buffer.data(), bytes_.data() + position_, n);
        position_ += n;
        bytesRead_ += n;
        return n;
    }

    std::vector<std::byte> bytes_;
    std::string path_;
    std::uint64_t position_ = 0;
    std::uint64_t maxRead_ = UINT64_MAX;
    std::optional<std::uint64_t> failAt_;
    std::function<void(MemorySource&)> beforeRead_;
    std::size_t reads_ = 0;
    std::uint64_t bytesRead_ = 0;
    bool stream_ = false;
    mutable std::recursive_mutex mutex_;
};

inline std::vector<std::byte> Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> result;
    for (int v : values) result.push_back(static_cast<std::byte>(v));
    return result;
}

} // namespace vellomar::testing
