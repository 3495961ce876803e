// The stores that fall back to defaults: reading a file that does not read changes nothing on disk, and
// the first save that replaces it keeps its bytes as "<name>.bad".
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "support/temp_data_dir.hpp"
#include "workspace/history.hpp"
#include "workspace/layout.hpp"
#include "workspace/session.hpp"
#include "workspace/session_fixture.hpp"
#include "workspace/session_restore.hpp"
#include "workspace/settings.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace ws = workspace;

class UnreadableStore : public TempDataDirTest {
protected:
    // Every file under the data directory with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(data_path())) {
            out[entry.path().string()] = entry.is_regular_file() ? read(entry.path()) : std::string();
        }
        return out;
    }
};

template <class T>
Status status_of(const Result<T>& r) {
    if (!r) return fail(r.error());
    return {};
}

TEST_F(UnreadableStore, AReadWritesNothingAndTheFirstSaveKeepsTheOldBytes) {
    struct Case {
        std::string_view file;
        std::function<Status(const store::DataDir&)> read;  // a command that only reads
        std::function<Status(const store::DataDir&)> save;  // the next command that writes the file
    };
    const Case stores[] = {
        {"history.json", [](auto& d) { return status_of(ws::history_list(d)); },
         [](auto& d) { return status_of(ws::history_clear(d)); }},
        {"settings.json", [](auto& d) { return status_of(ws::load_settings(d)); },
         [](auto& d) { return ws::set_theme(d, ws::Theme::Light); }},
        // These two saves replace the file without reading it first.
        {"layout.json", [](auto& d) { return status_of(ws::load_shell_layout(d)); },
         [](auto& d) { return ws::set_shell_layout(d, {}); }},
        {"session.json", [](auto& d) { return status_of(ws::load_session(d, decode_tab_file)); },
         [](auto& d) { return ws::save_session(d, {}); }},
    };
    const std::string_view contents[] = {
        "{\"broken",         // does not parse
        "{\"a\":\"\xff\"}",  // not UTF-8: fails to read, but its bytes are still kept
        "\"a string\"",      // well-formed JSON that is not the record
    };
    for (const auto& s : stores) {
        for (std::string_view bytes : contents) {
            SCOPED_TRACE(std::string(s.file) + " holding " + std::string(bytes));
            fs::remove_all(data_path());
            fs::create_directories(data_path() / "session");  // the session commands make it anyway
            const fs::path file = data_path() / s.file;
            const fs::path bad = data_path() / (std::string(s.file) + ".bad");
            std::ofstream(file, std::ios::binary) << bytes;

            const auto before = snapshot();
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(s.read(dir()));
            ASSERT_TRUE(s.read(dir()));
            const std::string read_log = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(read_log.starts_with("[store] Failed to ")) << read_log;
            EXPECT_TRUE(read_log.ends_with(" — using defaults\n")) << read_log;

            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(s.save(dir()));
            const std::string save_log = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(save_log.find("[store] Replacing the unreadable " + file.string() +
                                    "; its old content is kept as " + bad.string() + "\n"),
                      std::string::npos)
                << save_log;
            std::ifstream kept(bad, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);

            // The file reads now; later saves and reads leave the copy alone and say nothing.
            const auto after_save = snapshot();
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(s.read(dir()));
            ASSERT_TRUE(s.save(dir()));
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(snapshot(), after_save);
        }
    }
}

}  // namespace
}  // namespace qv::test
