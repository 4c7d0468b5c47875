#pragma once

#include "vellomar/SourceFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace vellomar::testing {

// The reads running at once over any number of sources, and the most that
// ever did.
class ReadersAtOnce {
public:
    void Enter() {
        std::lock_guard lock(mutex_);
        most_ = std::max(most_, ++now_);
    }
    void Leave() {
        std::lock_guard lock(mutex_);
        --now_;
    }
    unsigned Most() const {
        std::lock_guard lock(mutex_);
        return most_;
    }

private:
    mutable std::mutex mutex_;
    unsigned now_ = 0;
    unsigned most_ = 0;
};

// A source of `size` bytes of `fill` (none of them stored) that reads at
// any offset, from several threads at once as a file does, and counts each
// read, in order or positioned, in `readers` while it runs. Large sizes
// cost no memory, so a test can hand a command many files large enough to
// be sliced.
class CountedSource : public SourceFile {
public:
    CountedSource(std::uint64_t size, std::byte fill, ReadersAtOnce& readers, std::string path = "counted.bin")
        : size_(size), fill_(fill), readers_(readers), path_(std::move(path)) {}

    const std::string& Path() const override { return path_; }
    std::uint64_t Size() const override { return size_; }
    void SetPosition(std::uint64_t offset) override { position_ = offset; }

    std::size_t Read(std::span<std::byte> buffer) override {
        const std::size_t n = ReadAt(position_, buffer);
        position_ += n;
        return n;
    }

    bool SupportsReadAt() const override { return true; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        readers_.Enter();
        // Lets any other reader in before this one leaves, as a read that
        // waits for the disk would.
        std::this_thread::yield();
        const std::size_t n =
            offset < size_ ? static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset)) : 0;
        std::memset(buffer.data(), static_cast<int>(fill_), n);
        readers_.Leave();
        return n;
    }

private:
    const std::uint64_t size_;
    const std::byte fill_;
    ReadersAtOnce& readers_;
    const std::string path_;
    std::uint64_t position_ = 0;
};

} // namespace vellomar::testing
