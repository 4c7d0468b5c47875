#include "vellomar/StoreValue.h"

#include "sources/FileDescriptor.h"
#include "store/TempFile.h"
#include "store/VerifyCopy.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "vellomar/MessageName.h"

#include <chrono>

namespace vellomar {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A plain file's copy, the one a field can make longer.
bool IsBinary(const StoreJob& job) { return !job.Format || !job.Format->Image; }

// StoreError unless a binary holding the field has a size: address + size
// at most FFFFFFFFFFFFFFFF. An end past it would wrap to a small offset.
void CheckBinaryField(const StoreJob& job) {
    if (job.Address <= UINT64_MAX - job.Bytes.size()) return;
    throw StoreError(MessageName(job.Destination) + ": the field " + FormatHex(job.Address, 8) + "+" +
                     std::to_string(job.Bytes.size()) + " runs past FFFFFFFFFFFFFFFF, the largest size a file can have");
}

// Refuses a copy larger than the input that its disk has no room for: the
// temporary file holds all of it while the file it replaces still stands.
void CheckFreeSpace(const StoreJob& job, const std::string& destination, std::uint64_t inputSize) {
    const std::uint64_t growth = CopyGrowth(job, inputSize);
    if (growth == 0) return;
    const std::uint64_t needed = inputSize + growth;
    const std::string folder = FolderOf(destination);
    const std::uint64_t free = FreeBytes(folder);
    if (needed > free)
        throw StoreError(MessageName(job.Destination) + ": the patched copy needs " + std::to_string(needed) +
                         " bytes, and " + std::to_string(free) + " bytes are free in " + MessageName(folder));
}

} // namespace

std::uint64_t CopyGrowth(const StoreJob& job, std::uint64_t inputSize) {
    if (!IsBinary(job)) return 0;
    CheckBinaryField(job);
    const std::uint64_t end = job.Address + job.Bytes.size();
    return end > inputSize ? end - inputSize : 0;
}

StoreTimes StoreInCopy(const StoreJob& job) {
    CheckDestination(job.Destination);
    if (IsBinary(job)) CheckBinaryField(job);
    if (!job.InPlace && IsSameFile(job.Input, job.Destination))
        throw StoreError(MessageName(job.Destination) + ": is the input itself; a copy must go to another file");
    const std::string destination = ResolvedDestination(job.Destination);
    StoreTimes times;

    // The input as text or bytes to copy from: checked like any input.
    std::unique_ptr<SourceFile> input = OpenSourceFile(job.Input);
    FileDescriptor fd = OpenForCopy(job.Input);
    if (IsBinary(job)) CheckFreeSpace(job, destination, input->Size());

    TempFile temp(destination, job.Destination);
    auto start = std::chrono::steady_clock::now();
    {
        std::unique_ptr<ByteSink> sink = temp.Sink();
        if (job.WrapSink) sink = job.WrapSink(std::move(sink));
        const ImageFormat& format = job.Format ? *job.Format : BinaryFormat();
        format.Patch({*input, fd.get(), job.Address, job.Bytes, job.Settings.Fill}, *sink);
    }
    temp.TakeModeOf(destination);
    times.Writing = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    temp.FlushAndClose();
    times.Flushing = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    VerifyCopy(job, temp.Path());
    times.Checking = MillisecondsSince(start);

    // Closed before the rename: Windows replaces no file that is still open.
    input.reset();
    fd = FileDescriptor();
    start = std::chrono::steady_clock::now();
    temp.RenameIntoPlace();
    times.Flushing += MillisecondsSince(start);
    return times;
}

} // namespace vellomar
