// The proportional set size of a process and all its descendants (a WebKit program's web and network
// processes, through any sandbox in between), from /proc/<pid>/smaps_rollup.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv::bench {

struct TreePss {
    long total = 0;                       // KiB
    std::map<std::string, long> by_name;  // KiB per process name (summed over processes of that name)
    std::map<std::string, int> count;

    std::string describe() const {
        std::ostringstream out;
        out << total / 1024 << " MiB:";
        for (const auto& [name, kib] : by_name)
            out << " " << name << " x" << count.at(name) << " " << kib / 1024 << " MiB;";
        return out.str();
    }
};

// Each thread of a process lists the children it started.
inline std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ignored;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ignored)) {
        std::ifstream in(entry.path() / "children");
        for (pid_t child; in >> child;)
            children.push_back(child);
    }
    return children;
}

inline long pss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    }
    return 0;
}

inline std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

inline TreePss tree_pss_kib(pid_t root) {
    TreePss pss;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const long kib = pss_kib(pid);
        const std::string name = pid == root ? std::string("program") : process_name(pid);
        pss.total += kib;
        pss.by_name[name] += kib;
        ++pss.count[name];
        for (pid_t child : children_of(pid))
            pending.push_back(child);
    }
    return pss;
}

}  // namespace qv::bench
