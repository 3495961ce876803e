/*
 * Builds the command that a terminal session runs in its pseudo-terminal. terminal_command
 * collects PATH, SHELL and the password database entry, lets choose_shell pick a program from
 * them, and passes a copy of the process environment through shell_environment. Those two work
 * from their arguments and never read the environment themselves, though choose_shell does check
 * candidates on disk. A source that is missing or unusable is passed over, so a program name
 * always comes out.
 */
#include "files/terminal_shell.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace qv::files {

namespace {

// A regular file this user may execute.
bool is_executable(const std::string& path) {
    // Folders usually carry the execute bit too, so access() alone would accept a folder named
    // "pwsh"; S_ISREG rules that out. stat() follows links, so a link to an executable counts.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The first executable "pwsh" in the folders of `path`. Empty entries (the current folder, by old custom)
// are skipped: what the shell is should not depend on where the program was started.
std::optional<std::string> find_on_path(std::string_view path, std::string_view name) {
    while (!path.empty()) {
        const auto colon = path.find(':');
        const std::string_view folder = path.substr(0, colon);
        // The last entry has no colon: it leaves `path` empty, which ends the loop.
        path = colon == std::string_view::npos ? std::string_view{} : path.substr(colon + 1);
        // Relative entries such as "bin" are skipped along with the empty ones.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate(folder);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (is_executable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> login_shell() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit, hence the fallback size.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell)
        return std::nullopt;
    // pw_shell points into `buffer`, so it is copied before the buffer goes away.
    return std::string(found->pw_shell);
}

bool has_name(const std::vector<std::string>& environment, std::string_view name) {
    // The '=' must follow directly: "TERMINFO=x" does not count as TERM, while "TERM=" does and
    // keeps its empty value.
    for (const auto& entry : environment)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') return true;
    return false;
}

}  // namespace

std::string choose_shell(const ShellSources& sources) {
    if (sources.path)
        if (auto pwsh = find_on_path(*sources.path, "pwsh")) return *pwsh;
    if (sources.shell && sources.shell->starts_with('/') && is_executable(*sources.shell)) return *sources.shell;
    if (sources.login_shell && sources.login_shell->starts_with('/') && is_executable(*sources.login_shell))
        return *sources.login_shell;
    return std::string(kFallbackShell);
}

std::vector<std::string> shell_environment(std::vector<std::string> environment) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kDefaults{{
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"},
    }};
    for (const auto& [name, value] : kDefaults)
        if (!has_name(environment, name)) environment.push_back(std::string(name) + "=" + std::string(value));
    return environment;
}

platform::PtyCommand terminal_command() {
    platform::PtyCommand command;
    command.program = choose_shell({env_value("PATH"), env_value("SHELL"), login_shell()});
    command.args = {command.program};
    std::vector<std::string> environment;
    // `environ` itself can be null, for instance after clearenv().
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    command.env = shell_environment(std::move(environment));
    if (auto home = env_value("HOME"); home && !home->empty()) command.folder = std::move(*home);
    return command;
}

}  // namespace qv::files
