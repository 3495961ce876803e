#include "files/text_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/json/json.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qv-text-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(std::string_view name) const { return (dir_ / name).string(); }
    void put(std::string_view name, std::string_view bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string bytes(std::string_view name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string error_json(const std::expected<void, files::TextWriteError>& written) const {
        return written ? "" : json::to_json(written.error(), json::Layout::Compact);
    }

    fs::path dir_;
};

TEST_F(TextFiles, ReadsAndSavesBackByteForByte) {
    const std::string utf16(
        std::string("\xFF\xFE"
                    "S\0E\0L\0\xAC\x20",
                    10));
    put("a.sql", utf16);
    auto read = files::read_text_file(path("a.sql"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (files::DecodedText{"SEL\xE2\x82\xAC", "UTF-16LE"}));
    ASSERT_TRUE(files::write_text_file(path("a.sql"), read->text, read->encoding));
    EXPECT_EQ(bytes("a.sql"), utf16);
    EXPECT_FALSE(fs::exists(path("a.sql.tmp")));
}

TEST_F(TextFiles, ReadFailuresAreTheSystemsWordsAndNeverWaitOnAFifo) {
    EXPECT_EQ(files::read_text_file(path("missing.sql")).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(files::read_text_file(dir_.string()).error(), "Is a directory (os error 21)");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(files::read_text_file(path("pipe")).error(), "Not a regular file");
}

TEST_F(TextFiles, SavingKeepsTheModeAndTheLinkAndReplacesNothingOnARefusal) {
    put("a.sql", "old");
    ASSERT_EQ(::chmod(path("a.sql").c_str(), 0640), 0);
    fs::create_symlink(path("a.sql"), path("link.sql"));

    ASSERT_TRUE(files::write_text_file(path("link.sql"), "\xC3\xA9", "latin1"));
    EXPECT_TRUE(fs::is_symlink(path("link.sql")));
    EXPECT_EQ(bytes("a.sql"), "\xE9");
    struct stat st {};
    ASSERT_EQ(::stat(path("a.sql").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(error_json(files::write_text_file(path("a.sql"), "\xE4\xB8\xAD", "windows-1252")),
              "{\"kind\":\"unmappable\",\"encoding\":\"windows-1252\",\"character\":\"\xE4\xB8\xAD\"}");
    EXPECT_EQ(error_json(files::write_text_file(path("a.sql"), "x", "klingon")),
              R"({"kind":"io","message":"Unknown encoding klingon"})");
    EXPECT_EQ(bytes("a.sql"), "\xE9");

    EXPECT_EQ(error_json(files::write_text_file(path("no/such/dir.sql"), "x", "UTF-8")),
              R"j({"kind":"io","message":"No such file or directory (os error 2)"})j");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(error_json(files::write_text_file(path("pipe"), "x", "UTF-8")),
              R"({"kind":"io","message":"Not a regular file"})");
}

}  // namespace
}  // namespace qv::test
