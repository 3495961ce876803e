// The folder listing against a plain readdir loop over the same folder of 100,000 entries, and paste in
// copy mode against `cp -r` of the same tree of 10,000 files (1 GiB), in one run, in paired rounds.
// Prints each ratio; targets: the listing within 3 times the loop's time, the paste at least 0.8 times
// cp's throughput. `files_bench [scratch folder] [list]` (default: the temporary folder; "list": the
// listing only); the scratch folder needs room for three copies of the tree.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/dir_listing.hpp"
#include "files/paste.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"
#include "support/paired.hpp"

using qv::bench::median;

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 100'000;
constexpr int kTreeFiles = 10'000;
constexpr std::size_t kTreeBytes = std::size_t{1} << 30;

// Mixed names: plain ASCII in both cases, digits, dots, and every tenth with letters beyond ASCII.
std::string entry_name(int i) {
    static const char* const kStems[] = {"Report", "invoice", "ledger_line", "Vendor", "po_header", "README"};
    std::string name = kStems[i % 6] + std::string("_") + std::to_string(i * 7919 % 1'000'003);
    if (i % 10 == 0) name = "\xC3\x89t\xC3\xA9_" + name + "_\xE6\x97\xA5\xE6\x9C\xAC";
    return name + (i % 3 ? ".sql" : "");
}

void make_listing_folder(const fs::path& folder) {
    fs::create_directories(folder);
    for (int i = 0; i < kEntries; ++i) {
        const fs::path p = folder / entry_name(i);
        if (i % 20 == 0) {
            fs::create_directory(p);
        } else {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
}

std::size_t readdir_loop(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names.size();
}

void make_tree(const fs::path& root) {
    const std::size_t each = kTreeBytes / kTreeFiles;
    std::string block(each, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i * 31 % 26);
    for (int i = 0; i < kTreeFiles; ++i) {
        const fs::path folder = root / ("part" + std::to_string(i / 100)) / ("batch" + std::to_string(i / 10 % 10));
        fs::create_directories(folder);
        std::ofstream(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary) << block;
    }
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern =
        (fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) / "qv-files-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path scratch = pattern;

    const fs::path listing = scratch / "listing";
    make_listing_folder(listing);
    std::size_t listed = 0;
    const auto list = [&] { listed = qv::files::list_dir(listing.string())->size(); };
    const auto loop = [&] { return readdir_loop(listing.string()); };
    // One untimed round first, so that neither side's timed rounds start with the heap still to grow.
    list();
    loop();
    const double list_ratio = qv::bench::paired_ratio(9, list, loop);
    std::printf(
        "list_dir over a readdir loop, %zu entries: %.2f (median of 9 paired rounds, CPU time; target <= 3) %s\n",
        listed, list_ratio, qv::bench::goal(list_ratio <= 3));
    if (argc > 2 && std::string_view(argv[2]) == "list") {
        fs::remove_all(scratch);
        return qv::bench::goals_status();
    }

    const fs::path tree = scratch / "tree";
    make_tree(tree);
    const fs::path ours = scratch / "ours";
    const fs::path theirs = scratch / "theirs";
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(ours);
        fs::remove_all(theirs);
        fs::create_directories(ours);
        ::sync();
        const double a0 = wall_seconds();
        const auto pasted = qv::files::paste_items({{tree.string()}, false}, ours.string());
        const double a1 = wall_seconds();
        ::sync();
        const double b0 = wall_seconds();
        const std::string command = "cp -r '" + tree.string() + "' '" + theirs.string() + "'";
        if (std::system(command.c_str()) != 0) std::printf("cp failed\n");
        const double b1 = wall_seconds();
        if (!pasted.failed.empty()) std::printf("paste failed: %s\n", pasted.failed.front().c_str());
        // Throughput is bytes over time, and both copy the same bytes.
        ratios.push_back((b1 - b0) / (a1 - a0));
        std::printf("  round %d: paste %.2f s, cp -r %.2f s\n", round + 1, a1 - a0, b1 - b0);
    }
    std::printf("paste (copy) throughput over cp -r, %d files, %zu MiB: %.2f (median of 3 rounds; target >= 0.8) %s\n",
                kTreeFiles, kTreeBytes >> 20, median(ratios), qv::bench::goal(median(ratios) >= 0.8));
    fs::remove_all(scratch);
    return qv::bench::goals_status();
}
