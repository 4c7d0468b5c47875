#include "pass/PassInternal.h"

#include "vellomar/ChecksumPass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace vellomar::detail {

namespace {

// Aligned by the language's own allocation, which every system's library
// has (std::aligned_alloc is missing from Windows').
constexpr std::align_val_t kBlockAlignment{64};

struct FreeDeleter {
    void operator()(std::byte* p) const { ::operator delete(p, kBlockAlignment); }
};

#ifdef _WIN32
// No spare kept on Windows: mingw-w64's emulated thread-local storage may be
// gone when a thread_local's destructor runs at thread exit, which then
// frees whatever it finds there. A block is allocated per buffer instead.
} // namespace

BlockBuffer::BlockBuffer() : block_(static_cast<std::byte*>(::operator new(kPassBlockBytes, kBlockAlignment))) {}

BlockBuffer::~BlockBuffer() { FreeDeleter()(block_); }
#else
// The block this thread let go of last, freed when the thread ends.
thread_local std::unique_ptr<std::byte, FreeDeleter> spareBlock;

} // namespace

BlockBuffer::BlockBuffer() : block_(spareBlock.release()) {
    if (!block_) block_ = static_cast<std::byte*>(::operator new(kPassBlockBytes, kBlockAlignment));
}

BlockBuffer::~BlockBuffer() {
    if (!spareBlock) spareBlock.reset(block_);
    else FreeDeleter()(block_);
}
#endif

ExcludedSpans::ExcludedSpans(const std::vector<ChecksumRange>& excluded, std::uint64_t begin, std::uint64_t end,
                             std::byte fill)
    : fill_(fill) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const ChecksumRange& range : excluded) {
        // Saturating: an exclusion may reach past the end of the 64-bit space.
        const std::uint64_t last = range.Length > UINT64_MAX - range.Start ? UINT64_MAX : range.Start + range.Length;
        const std::uint64_t from = std::max(range.Start, begin), to = std::min(last, end);
        if (from < to) spans.emplace_back(from, to);
    }
    std::sort(spans.begin(), spans.end());
    for (const auto& span : spans) {
        if (!spans_.empty() && span.first <= spans_.back().second)
            spans_.back().second = std::max(spans_.back().second, span.second);
        else
            spans_.push_back(span);
    }
}

void ExcludedSpans::Apply(std::byte* block, std::uint64_t offset, std::size_t bytes) const {
    const std::uint64_t end = offset + bytes;
    // The first span that ends after the block begins.
    auto span = std::upper_bound(spans_.begin(), spans_.end(), offset,
                                 [](std::uint64_t at, const auto& s) { return at < s.second; });
    for (; span != spans_.end() && span->first < end; ++span) {
        const std::uint64_t from = std::max(span->first, offset), to = std::min(span->second, end);
        std::memset(block + (from - offset), static_cast<int>(fill_), static_cast<std::size_t>(to - from));
    }
}

} // namespace vellomar::detail
