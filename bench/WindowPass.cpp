// A whole-file pass run the way the window runs Calculate: through the
// engine's API on a worker thread, with a progress callback after every
// block that publishes the progress in atomics and checks a cancel flag.
// bench/run-bench times it against vellomar-sum to show that the window's
// pass costs what the command line's does. Prints the same two lines.
//
//   vellomar_window_pass READ_WIDTH ADD_WIDTH FILE

#include "ChecksumPass.h"
#include "SourceFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace vellomar;
    const auto read = argc == 4 ? UnitWidthFromBytes(static_cast<unsigned>(std::atoi(argv[1]))) : std::nullopt;
    const auto add = argc == 4 ? UnitWidthFromBytes(static_cast<unsigned>(std::atoi(argv[2]))) : std::nullopt;
    if (!read || !add) {
        std::fputs("usage: vellomar_window_pass 1|2|4 1|2|4 FILE\n", stderr);
        return 2;
    }
    try {
        const auto file = OpenSourceFile(argv[3]);
        const ChecksumRange range{0, file->Size()};
        std::atomic<std::uint64_t> bytesDone{0}, bytesTotal{0};
        std::atomic<bool> cancelled{false};
        std::optional<ChecksumReport> report;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                report = RunChecksumPass(*file, range, *read, [&](std::uint64_t done, std::uint64_t total) {
                    bytesDone = done;
                    bytesTotal = total;
                    return !cancelled;
                });
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure) std::rethrow_exception(failure);
        std::printf("%s\n%s\n", report->RangeLine.c_str(), SumLine(*report, *add).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellomar_window_pass: %s\n", e.what());
        return 1;
    }
}
