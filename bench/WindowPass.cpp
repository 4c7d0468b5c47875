// The window's pass against the command line's, through the engine's API.
//
// The window's pass is the session's worker (session/PassWorker.h): a thread
// of its own, a progress callback after every block that publishes the
// progress in atomics and checks for a stop request, and the outcome handed
// over at the end; vellomar-sum calls the pass directly, without a
// callback. Both open the file afresh each time.
//
//   vellomar_window_pass READ ADD FILE
//       runs the window's pass once and prints its two lines, which must
//       equal vellomar-sum's;
//   vellomar_window_pass --compare ROUNDS READ FILE
//       alternates the window's pass and the command line's pass ROUNDS
//       times in this one process, on one core (so start-up and core
//       placement stay out), and prints "window MS cli MS ratio R" with the
//       medians, then the per-round ratios window/cli.

#include "PassWorker.h"
#include "Recipe.h"

#include "vellomar/ChecksumPass.h"
#include "vellomar/SourceFile.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vellomar;

// What the window asks for with its Read AS and Add AS choices: the whole file.
Recipe Reading(UnitWidth read, UnitWidth add = UnitWidth::One) {
    Recipe recipe;
    recipe.Settings.Read = read;
    recipe.Add = add;
    return recipe;
}

ChecksumReport WindowPass(const std::string& path, const Recipe& recipe) {
    const auto file = OpenSourceFile(path);
    PassWorker worker;
    PassOutcome outcome;
    worker.Start(*file, ClipRange(RequestedRange(recipe), file->Size()), recipe.Settings, 0,
                 [&outcome](PassOutcome done) { outcome = std::move(done); });
    worker.Join();
    if (outcome.Failure) std::rethrow_exception(outcome.Failure);
    if (!outcome.Report) throw std::runtime_error("the window's pass stopped");
    return *outcome.Report;
}

ChecksumReport CliPass(const std::string& path, UnitWidth read) {
    const auto file = OpenSourceFile(path);
    return RunChecksumPass(*file, {0, file->Size()}, Reading(read).Settings);
}

template <typename Pass>
double Milliseconds(Pass pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::optional<UnitWidth> Width(const char* text) { return UnitWidthFromBytes(static_cast<unsigned>(std::atoi(text))); }

int Usage() {
    std::fputs("usage: vellomar_window_pass 1|2|4 1|2|4 FILE\n"
               "       vellomar_window_pass --compare ROUNDS 1|2|4 FILE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::string(argv[1]) == "--compare") {
            const int rounds = std::atoi(argv[2]);
            const auto read = Width(argv[3]);
            if (rounds < 1 || !read) return Usage();
            // Both passes on the core this one runs on: the two cores of a
            // shared machine can differ in speed by a fifth, which would
            // otherwise decide the comparison by where the worker landed.
            cpu_set_t here;
            CPU_ZERO(&here);
            CPU_SET(sched_getcpu(), &here);
            sched_setaffinity(0, sizeof here, &here);
            std::vector<double> window, cli, ratios;
            for (int r = 0; r < rounds; ++r) {
                std::uint64_t sums[2] = {};
                // Every other round runs the command line's pass first, so
                // that going second favours neither.
                if (r % 2) cli.push_back(Milliseconds([&] { sums[1] = CliPass(argv[4], *read).Sum; }));
                window.push_back(Milliseconds([&] { sums[0] = WindowPass(argv[4], Reading(*read)).Sum; }));
                if (r % 2 == 0) cli.push_back(Milliseconds([&] { sums[1] = CliPass(argv[4], *read).Sum; }));
                if (sums[0] != sums[1]) throw std::runtime_error("the two passes disagree");
                ratios.push_back(window.back() / cli.back());
            }
            std::printf("window %.1f cli %.1f ratio %.3f\n", Median(window), Median(cli), Median(ratios));
            for (double ratio : ratios) std::printf("%.3f ", ratio);
            std::printf("\n");
            return 0;
        }
        const auto read = argc == 4 ? Width(argv[1]) : std::nullopt;
        const auto add = argc == 4 ? Width(argv[2]) : std::nullopt;
        if (!read || !add) return Usage();
        const Recipe recipe = Reading(*read, *add);
        std::fputs(ResultText(WindowPass(argv[3], recipe), recipe).c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellomar_window_pass: %s\n", e.what());
        return 1;
    }
}
