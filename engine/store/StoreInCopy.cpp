#include "vellomar/StoreValue.h"

#include "sources/FileDescriptor.h"
#include "store/TempFile.h"
#include "store/VerifyCopy.h"
#include "vellomar/FileErrors.h"
#include "vellomar/MessageName.h"

#include <chrono>

namespace vellomar {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

StoreTimes StoreInCopy(const StoreJob& job) {
    if (!job.InPlace && IsSameFile(job.Input, job.Destination))
        throw StoreError(MessageName(job.Destination) + ": is the input itself; a copy must go to another file");
    const std::string destination = ResolvedDestination(job.Destination);
    StoreTimes times;

    // The input as text or bytes to copy from: checked like any input.
    std::unique_ptr<SourceFile> input = OpenSourceFile(job.Input);
    FileDescriptor fd = OpenForCopy(job.Input);

    TempFile temp(destination);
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
