// fuzz/replay_main.cpp — the seed replay: a main for a fuzz target built without libFuzzer. It feeds
// the target's entry every regular file of the folders (or the files) named on the command line, in
// name order, each in a child process, so a seed that once broke a reader fails the unit tests if the
// fault returns, and one failing seed does not hide the others.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> seed_files(const std::filesystem::path& where) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(where)) {
        for (const auto& entry : std::filesystem::directory_iterator(where))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(where)) {
        files.push_back(where);
    }
    return files;
}

// Runs the entry on the file's bytes in a child; true when the child ends normally.
bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    std::size_t failed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& file : seed_files(argv[i])) {
            ++replayed;
            if (replay(file)) continue;
            ++failed;
            std::fprintf(stderr, "FAILED: %s\n", file.c_str());
        }
    }
    std::fprintf(stderr, "replayed %zu seeds, %zu failed\n", replayed, failed);
    // No seed at all means a wrong folder, not a pass.
    return replayed > 0 && failed == 0 ? 0 : 1;
}
