// The peak growth of this process's resident memory while a piece of code runs, whoever allocates it
// (libcurl's own buffers too, which the counting operator new of heap_peak.hpp never sees): the kernel's
// high-water mark is reset before and read after. Memory freed earlier but still mapped is reused
// without growth, so measure each side after the same warm-up.
#pragma once
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace qv::bench {

// A line "<name>: <n> kB" of /proc/self/status, in bytes; 0 when absent.
inline std::size_t proc_status_bytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

// VmHWM after `fn` over VmRSS before it, in bytes; 0 when the mark cannot be reset.
inline std::size_t resident_peak_growth(const std::function<void()>& fn) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark to the current size
    const std::size_t before = proc_status_bytes("VmRSS");
    fn();
    const std::size_t peak = proc_status_bytes("VmHWM");
    return peak > before ? peak - before : 0;
}

}  // namespace qv::bench
