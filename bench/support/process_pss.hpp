// The proportional set size of a process and all its descendants (a WebKit program's web and network
// processes, through any sandbox in between), from /proc/<pid>/smaps_rollup. Besides the whole PSS, its
// anonymous and shared-memory part: the file-backed part also moves as unrelated programs map the same
// libraries (other WebKit programs on the machine), the rest is this tree's own data.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv::bench {

struct Pss {
    long total = 0;  // KiB
    long data = 0;   // KiB: Pss_Anon + Pss_Shmem
};

struct TreePss {
    long total = 0;                      // KiB
    long data = 0;                       // KiB
    std::map<std::string, Pss> by_name;  // per process name (summed over processes of that name)
    std::map<std::string, int> count;

    std::string describe() const {
        std::ostringstream out;
        out << total / 1024 << " MiB (data " << data / 1024 << " MiB):";
        for (const auto& [name, kib] : by_name)
            out << " " << name << " x" << count.at(name) << " " << kib.total / 1024 << " MiB (data " << kib.data / 1024
                << " MiB);";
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

inline Pss pss_kib(pid_t pid) {
    Pss pss;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        const auto value = [&] { return std::stol(line.substr(line.find(':') + 1)); };
        if (line.starts_with("Pss:")) pss.total = value();
        if (line.starts_with("Pss_Anon:") || line.starts_with("Pss_Shmem:")) pss.data += value();
    }
    return pss;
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
        const Pss kib = pss_kib(pid);
        const std::string name = pid == root ? std::string("program") : process_name(pid);
        pss.total += kib.total;
        pss.data += kib.data;
        pss.by_name[name].total += kib.total;
        pss.by_name[name].data += kib.data;
        ++pss.count[name];
        for (pid_t child : children_of(pid))
            pending.push_back(child);
    }
    return pss;
}

}  // namespace qv::bench
