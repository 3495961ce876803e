/*
 * Runs the server as a child process joined by two pipes and learns its port and token from the
 * line it prints. The write end of its input stays open as long as the object lives, since closing
 * it is what stops the child.
 */
#include "flood_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

extern char** environ;

namespace qv::test {

ServerProcess::ServerProcess(int max_files, std::optional<std::chrono::seconds> deadlines) {
    int input[2];
    int output[2];
    // Close-on-exec keeps these four ends out of the child, while the dup2 copies stay open; a
    // child holding input[1] would never see its own input end.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const std::string files = std::to_string(max_files);
    const std::string seconds = deadlines ? std::to_string(deadlines->count()) : "";
    std::vector<const char*> argv = {QV_MCP_TEST_SERVER, "--max-files", files.c_str()};
    if (deadlines) argv.insert(argv.end(), {"--deadlines", seconds.c_str()});
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, QV_MCP_TEST_SERVER, &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    if (spawned != 0) {
        pid_ = -1;
        ::close(output[0]);
        return;
    }
    FILE* out = ::fdopen(output[0], "r");
    unsigned port = 0;
    char token[128] = {};
    // Blocks until the line arrives or the child exits, which reads as end of file and leaves
    // port_ at 0.
    if (std::fscanf(out, "%u %127s", &port, token) == 2) {
        port_ = static_cast<std::uint16_t>(port);
        token_ = token;
    }
    std::fclose(out);
}

ServerProcess::~ServerProcess() {
    // Must precede waitpid, or both processes would wait on each other.
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::size_t ServerProcess::open_descriptors() const {
    const std::filesystem::path folder = "/proc/" + std::to_string(pid_) + "/fd";
    std::error_code error;
    std::size_t count = 0;
    // A folder that can't be opened counts as 0.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

std::size_t raise_own_descriptor_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit may rise to the hard one without privileges; the second read returns what
    // took effect.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

}  // namespace qv::test
