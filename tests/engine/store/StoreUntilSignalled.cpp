// A store that stops for good once its temporary file is made, for the test
// of what a signal does then: stores 4 zero bytes at 0 of INPUT into a copy
// at DESTINATION and waits in the first write until a signal ends it.
// With --ignore-interrupt it starts with SIGINT ignored, as a program run
// in the background by a shell is.

#include "vellomar/ParallelPass.h"
#include "vellomar/StoreValue.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

using namespace vellomar;

class StallingSink : public ByteSink {
public:
    [[noreturn]] void Write(std::span<const std::byte>) override { Stall(); }
    [[noreturn]] void Copy(int, const std::string&, std::uint64_t, std::uint64_t) override { Stall(); }

private:
    [[noreturn]] static void Stall() {
        for (;;) ::pause();
    }
};

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--ignore-interrupt") == 0) {
        std::signal(SIGINT, SIG_IGN);
        ++first;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: %s [--ignore-interrupt] INPUT DESTINATION\n", argv[0]);
        return 2;
    }
    StoreJob job;
    job.Input = argv[first];
    job.Destination = argv[first + 1];
    job.Bytes = StoredBytes(0, 4, ByteOrder::Little);
    job.Settings.Excluded.push_back({0, 4});
    job.Range = {0, OpenSourceFile(job.Input)->Size()};
    job.Report = RunParallelChecksumPass(*OpenSourceFile(job.Input), job.Range, job.Settings, 1);
    job.WrapSink = [](std::unique_ptr<ByteSink>) -> std::unique_ptr<ByteSink> {
        return std::make_unique<StallingSink>();
    };
    StoreInCopy(job);
    return 0;
}
