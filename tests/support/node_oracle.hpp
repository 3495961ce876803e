// Node as an outside implementation to check ours against: a script reads one line per case from the
// file named by its first argument and writes one answer line per case to the file named by its second.
// Node is part of the project's set-up (scripts/deps checks for it), so a machine without it fails the
// check instead of passing it unchecked.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

inline std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Runs `script` on `lines` (with `option` as its third argument when there is one) and puts its answer
// lines in `answers`; a fatal failure when Node is missing or the script fails (call through
// ASSERT_NO_FATAL_FAILURE).
inline void ask_node(const std::filesystem::path& script, const std::vector<std::string>& lines,
                     std::vector<std::string>& answers, std::string_view option = {}) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is not on the PATH; scripts/deps installs it";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qv-node-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream in(dir / "in.txt");
        for (const auto& line : lines)
            in << line << '\n';
    }
    std::string command =
        "node " + script.string() + " " + (dir / "in.txt").string() + " " + (dir / "out.txt").string();
    if (!option.empty()) command += " " + std::string(option);
    const int status = std::system(command.c_str());
    std::ifstream out(dir / "out.txt");
    answers.clear();
    for (std::string line; std::getline(out, line);)
        answers.push_back(line);
    fs::remove_all(dir);
    ASSERT_EQ(status, 0) << command;
    ASSERT_EQ(answers.size(), lines.size()) << command;
}

}  // namespace qv::test
