// A fresh temporary folder for one test, removed after, with small helpers to fill it and look at it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qv::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = make_temp(std::filesystem::temp_directory_path()); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

public:  // for the case tables' set-up steps
    static std::string make_temp(const std::filesystem::path& under) {
        std::string pattern = (under / "qv-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return {};
        return pattern;
    }

    std::string path(std::string_view name) const { return (std::filesystem::path(dir_) / name).string(); }
    // Writes `bytes` as the whole file, making its folders first.
    std::string put(std::string_view name, std::string_view bytes = "") const {
        const std::filesystem::path file = path(name);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    std::string folder(std::string_view name) const {
        std::filesystem::create_directories(path(name));
        return path(name);
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Anything at `p`, a dangling link too.
    static bool there(const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;
    }

    std::string dir_;
};

}  // namespace qv::test
