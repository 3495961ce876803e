// A fresh data directory for one test, in a new temporary folder removed after (XDG_DATA_HOME points
// there too); with the two file helpers the store tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/store/data_dir.hpp"

namespace qv::test {

class TempDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The data directory at a fixed place, as the app would hand it in; not made yet.
    store::DataDir dir() const { return store::DataDir::at(data_path()); }
    std::filesystem::path data_path() const { return root_ / "app-data"; }

    // Writes `bytes` as the whole file, making its folders first.
    static void put(const std::filesystem::path& file, std::string_view bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The file's bytes; empty when it cannot be read.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path root_;
};

}  // namespace qv::test
