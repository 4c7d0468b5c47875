#pragma once

#include "TempDir.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace vellomar::testing {

// How a program ended: its exit status (-1: killed by a signal, -2: could
// not be started) and what it wrote.
struct Outcome {
    int code;
    std::string out, err;
    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
        return os << "exit " << o.code << ", out \"" << o.out << "\", err \"" << o.err << '"';
    }
};

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Run {
    std::vector<std::string> argv;      // program first
    std::string cwd{};                  // empty: the test's own
    std::string stdoutPath{};           // empty: a file in `dir`, read back into Outcome::out
    std::string stdinPath = "/dev/null"; // what standard input reads
};

#ifdef _WIN32
} // namespace vellomar::testing
#include "SpawnWindows.h"
namespace vellomar::testing {
#else
// Starts a program directly (no shell, so every byte of every argument
// arrives as given), waits for it and collects its exit status and output.
inline Outcome Spawn(const TempDir& dir, const Run& run) {
    const std::string out = run.stdoutPath.empty() ? (dir.Path() / "stdout").string() : run.stdoutPath;
    const std::string err = (dir.Path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, run.stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!run.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, run.cwd.c_str());
    std::vector<char*> argv;
    for (const auto& arg : run.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-2, "", "cannot start " + run.argv[0]};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, run.stdoutPath.empty() ? Slurp(out) : "", Slurp(err)};
}
#endif

} // namespace vellomar::testing
