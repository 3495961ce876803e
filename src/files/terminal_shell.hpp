// files/terminal_shell.hpp — what the terminal runs: which shell, in which folder, with which environment.
// The shell is started with no arguments; the choice and the environment come from the program's own.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/pty.hpp"

namespace qv::files {

inline constexpr std::string_view kFallbackShell = "/bin/sh";

// Where the shell can come from, in the order they are tried.
struct ShellSources {
    std::optional<std::string> path;         // PATH, searched for "pwsh"
    std::optional<std::string> shell;        // SHELL, taken when absolute and executable
    std::optional<std::string> login_shell;  // the user's shell in the password database
};

// pwsh on PATH, else SHELL, else the login shell (each only when it is an executable file), else /bin/sh.
std::string choose_shell(const ShellSources& sources);

// `environment` ("NAME=value" entries) with TERM=xterm-256color and COLORTERM=truecolor added where unset.
std::vector<std::string> shell_environment(std::vector<std::string> environment);

// The whole command from the program's environment: the shell, HOME as its starting folder (none when
// HOME is unset or empty), and the environment above.
platform::PtyCommand terminal_command();

}  // namespace qv::files
