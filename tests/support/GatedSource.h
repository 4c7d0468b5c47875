#pragma once

#include "vellomar/SourceFile.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

namespace vellomar::testing {

// A source of `size` zero bytes (none of them stored) whose reads stop at a
// gate: the first `freeReads` reads go through, the next one waits until the
// test calls Release(), and every read after that goes through (or, after
// HoldEveryLaterRead(), waits too). The test learns that reads are waiting
// from WaitUntilHeld(), which returns once the pass is certainly in the
// middle of its reads, however loaded the machine.
// Counts its reads and its passes (a pass sets the position once, first),
// and runs `onDestroy` when it goes.
class GatedSource : public SourceFile {
public:
    GatedSource(std::uint64_t size, std::size_t freeReads = 0, std::string path = "gated.bin")
        : size_(size), freeReads_(freeReads), path_(std::move(path)) {}
    ~GatedSource() override {
        if (onDestroy_) onDestroy_();
    }

    const std::string& Path() const override { return path_; }
    std::uint64_t Size() const override { return size_; }

    void SetPosition(std::uint64_t offset) override {
        std::lock_guard lock(mutex_);
        position_ = offset;
        ++passes_;
    }

    std::size_t Read(std::span<std::byte> buffer) override {
        std::unique_lock lock(mutex_);
        const std::size_t n = Gate(lock, position_, buffer);
        position_ += n;
        return n;
    }

    // Positioned reads, for a pass on several workers, once allowed; they
    // pass the same gate.
    void AllowReadsAtAnyOffset() { readAt_ = true; }
    bool SupportsReadAt() const override { return readAt_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        std::unique_lock lock(mutex_);
        return const_cast<GatedSource*>(this)->Gate(lock, offset, buffer);
    }

    // Holds every read after the free ones at the gate, not only the first,
    // so that several workers can be caught there at once.
    void HoldEveryLaterRead() { holdEvery_ = true; }

    // Blocks until `reads` reads wait at the gate.
    void WaitUntilHeld(std::size_t reads = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ >= reads; });
    }

    // Opens the gate for good.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    bool Held() const {
        std::lock_guard lock(mutex_);
        return held_ > 0;
    }
    std::size_t Reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    int Passes() const {
        std::lock_guard lock(mutex_);
        return passes_;
    }

    void OnDestroy(std::function<void()> action) { onDestroy_ = std::move(action); }

private:
    // One read at `offset`: counted, held at the gate when its turn comes,
    // then filled with zeros.
    std::size_t Gate(std::unique_lock<std::mutex>& lock, std::uint64_t offset, std::span<std::byte> buffer) {
        const std::size_t read = reads_++;
        if ((holdEvery_ ? read >= freeReads_ : read == freeReads_) && !released_) {
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            --held_;
        }
        if (offset >= size_) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
        std::memset(buffer.data(), 0, n);
        return n;
    }

    const std::uint64_t size_;
    const std::size_t freeReads_;
    const std::string path_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t position_ = 0;
    std::size_t reads_ = 0;
    int passes_ = 0;
    std::size_t held_ = 0;
    bool holdEvery_ = false;
    bool released_ = false;
    bool readAt_ = false;
    std::function<void()> onDestroy_;
};

} // namespace vellomar::testing
