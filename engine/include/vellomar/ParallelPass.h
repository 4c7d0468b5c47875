#pragma once

#include "vellomar/ChecksumPass.h"

#include <cstdint>

namespace vellomar {

class ThreadBudget;

// Bytes each worker of a parallel pass takes at a time: large, and handed
// out in order, so the file is still read nearly front to back.
inline constexpr std::uint64_t kPassSliceBytes = 8ull << 20;

// Below this many bytes one worker finishes before more could start.
inline constexpr std::uint64_t kParallelPassMinBytes = 16ull << 20;

// More workers than this only wait for memory, not for a core.
inline constexpr unsigned kMaxPassWorkers = 8;

// The workers a pass over `bytes` bytes of `file` from `start` on gets by
// default: one for a stream, a source that reads only in order, a range
// below kParallelPassMinBytes, or a range on a rotating disk that is not
// already in the page cache; otherwise one per usable core, at most
// kMaxPassWorkers.
unsigned DefaultPassWorkers(const SourceFile& file, std::uint64_t start, std::uint64_t bytes);

// The pass of RunChecksumPass, with the same report, errors and clipping,
// spread over `workers` threads (0: DefaultPassWorkers). The range is cut
// into slices of kPassSliceBytes; each worker reads the next slice with
// positioned reads into a buffer of its own and sums it, and the sums are
// added. A read that fails or falls short is reported at the lowest offset
// where one did. Progress and cancel work as in RunChecksumPass; the
// callback runs only on the calling thread, and what it throws stops the
// workers after the block each is reading before it reaches the caller. With
// one worker, or a source without ReadAt, this is RunChecksumPass.
ChecksumReport RunParallelChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                       unsigned workers = 0, const PassProgress& progress = {});

// The same pass as one of several that run side by side on the threads of
// `budget`, the calling thread holding one of them. Where more than one
// worker pays (as for DefaultPassWorkers, with the budget's threads in place
// of the cores), the calling thread's goes to the first worker and the pass
// borrows the budget's free threads for more, up to kMaxPassWorkers: as many
// as are free when it starts, and more as others give theirs back while
// slices are left. Each goes back as its worker ends; none is waited for.
ChecksumReport RunParallelChecksumPass(SourceFile& file, const ChecksumRange& range, const PassSettings& settings,
                                       ThreadBudget& budget, const PassProgress& progress = {});

} // namespace vellomar
