/*
 * Loads a file into memory, searches it for the checksum it holds and ranks what was found, on a
 * background thread if wanted. The worker's thread calls the search function, which loads the
 * input, passes it to Identify and sorts the matches by option count. Errors travel back inside
 * the outcome as a stored exception, so the callback hears of failures and successes alike.
 */
#include "IdentifyWorker.h"

#include "vellomar/FileErrors.h"
#include "vellomar/ImageSource.h"
#include "vellomar/SourceFile.h"

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

namespace vellomar {

namespace {

// The most one file may bring into memory: the search reads it whole.
constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 30;

// Reads the half-open range from `from` up to `to`. A read may return fewer bytes than asked, so
// the loop goes on until the buffer is full; getting nothing before that means the file became
// shorter.
std::shared_ptr<const std::vector<std::byte>> ReadAll(SourceFile& source, std::uint64_t from, std::uint64_t to) {
    if (to - from > kMostBytes)
        throw std::invalid_argument(source.Path() + ": more than 1 GiB to search; the search reads the file whole");
    auto bytes = std::make_shared<std::vector<std::byte>>(static_cast<std::size_t>(to - from));
    source.SetPosition(from);
    std::size_t have = 0;
    while (have < bytes->size()) {
        const std::size_t got = source.Read(std::span(*bytes).subspan(have));
        if (got == 0) throw FileReadError::Shrank(source.Path(), from + have);
        have += got;
    }
    return bytes;
}

} // namespace

IdentifyInput LoadIdentifyInput(const std::string& path, const ImageFormat* format) {
    IdentifyInput input;
    input.Name = path;
    if (!format) {
        const std::unique_ptr<SourceFile> file = OpenSourceFile(path);
        input.Bytes[0] = ReadAll(*file, 0, file->Size());
        // A binary has no gaps to fill, so both slots share one buffer.
        input.Bytes[1] = input.Bytes[0];
        return input;
    }
    input.Image = true;
    const std::unique_ptr<ImageSource> zeros = OpenImageSource(path, *format, std::byte{0x00});
    input.Lowest = zeros->LowestAddress();
    // The highest address is inclusive: 0x100 to 0x1FF gives end 0x200 and 256 bytes.
    const std::uint64_t end = zeros->HighestAddress() + 1;
    input.Bytes[0] = ReadAll(*zeros, input.Lowest, end);
    const std::unique_ptr<ImageSource> ones = OpenImageSource(path, *format, std::byte{0xFF});
    input.Bytes[1] = ReadAll(*ones, input.Lowest, end);
    return input;
}

unsigned OptionCount(const IdentifyMatch& match) {
    const bool sum = IsAdditive(match.Algo);
    // With one-byte units the byte order is the stored value's alone.
    const ByteOrder order = match.Read == UnitWidth::One ? match.ValueOrder : match.Order;
    // Each true condition adds 1: a CRC read bytewise over the whole data, stored big-endian with
    // fill 00, counts 2.
    unsigned count = 0;
    count += !sum;
    count += match.Read != UnitWidth::One;
    count += order == ByteOrder::Big;
    count += sum && match.Add != UnitWidth::One;
    count += sum && match.Form != SumForm::Sum;
    count += match.Kind != RangeKind::Whole;
    count += match.Excluded.has_value();
    count += match.Fill != std::byte{0};
    return count;
}

IdentifySearchOutcome RunIdentifySearch(const IdentifyJob& job, std::stop_token stop) {
    IdentifySearchOutcome result;
    try {
        const std::vector<IdentifyInput> inputs{LoadIdentifyInput(job.Path, job.Format)};
        IdentifyOutcome outcome = Identify(inputs, job.Request, 0, stop);
        std::stable_sort(
            outcome.Matches.begin(), outcome.Matches.end(),
            [](const IdentifyMatch& a, const IdentifyMatch& b) { return OptionCount(a) < OptionCount(b); });
        result.Outcome = std::move(outcome);
    } catch (...) {
        // An exception leaving the thread's function would terminate the program.
        result.Failure = std::current_exception();
    }
    return result;
}

void IdentifyWorker::Start(IdentifyJob job, Finished finished) {
    // Assigning over a running jthread would request its stop; joining first lets the earlier
    // search finish. Calling this from `finished` would make the thread join itself.
    Join();
    // The thread owns its job, but `Format` is a plain pointer whose target must outlive the
    // loading.
    thread_ = std::jthread([job = std::move(job), finished = std::move(finished)](std::stop_token stop) {
        IdentifySearchOutcome outcome = RunIdentifySearch(job, stop);
        if (finished) finished(std::move(outcome));
    });
}

void IdentifyWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

} // namespace vellomar
