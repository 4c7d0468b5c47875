#include "vellomar/StoreValue.h"

#include "sources/FileDescriptor.h"
#include "store/PatchBinary.h"
#include "store/PatchRecords.h"
#include "store/TempFile.h"
#include "store/VerifyCopy.h"
#include "vellomar/FileErrors.h"
#include "vellomar/MessageName.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar {

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The file a rename must replace: through any symbolic links, so that a
// link to the image keeps pointing at it and the image is what changes.
std::string ResolvedDestination(const std::string& destination) {
    char resolved[PATH_MAX];
    if (::realpath(destination.c_str(), resolved)) return resolved;
    return destination; // not there yet: a new file
}

} // namespace

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

StoreTimes StoreInCopy(const StoreJob& job) {
    if (!job.InPlace && IsSameFile(job.Input, job.Destination))
        throw StoreError(MessageName(job.Destination) + ": is the input itself; a copy must go to another file");
    const std::string destination = ResolvedDestination(job.Destination);
    StoreTimes times;

    // The input as text or bytes to copy from: checked like any input.
    std::unique_ptr<SourceFile> input = OpenSourceFile(job.Input);
    const FileDescriptor fd(::open(job.Input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw FileOpenError(job.Input, errno);

    TempFile temp(destination);
    auto start = std::chrono::steady_clock::now();
    {
        std::unique_ptr<ByteSink> sink = temp.Sink();
        if (job.WrapSink) sink = job.WrapSink(std::move(sink));
        if (job.Format) PatchRecords(*input, fd.get(), *job.Format, job.Address, job.Bytes, *sink);
        else PatchBinary(fd.get(), job.Input, input->Size(), job.Address, job.Bytes, job.Settings.Fill, *sink);
    }
    temp.TakeModeOf(destination);
    times.Writing = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    temp.FlushAndClose();
    times.Flushing = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    VerifyCopy(job, temp.Path());
    times.Checking = MillisecondsSince(start);

    start = std::chrono::steady_clock::now();
    temp.RenameIntoPlace();
    times.Flushing += MillisecondsSince(start);
    return times;
}

} // namespace vellomar
