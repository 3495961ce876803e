// Showing an item in the file manager, in a private session bus set up by with_session.sh: the call the
// file manager receives, and the folder opened instead when there is none or it cannot show the item.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "files/file_ops.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string contents(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Turns the main loop until `done` holds or ten seconds have passed.
template <class Done>
bool pump_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Status reveal(const std::string& path) {
    std::optional<Status> answer;
    int answers = 0;
    files::reveal_in_folder(Completion<void>([&](Status s) {
                                ++answers;
                                answer = std::move(s);
                            }),
                            path);
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); })) << "no answer";
    EXPECT_EQ(answers, 1);
    return answer.value_or(fail("no answer"));
}

TEST(Reveal, TheFileManagerIsAskedAndWithoutItTheFolderOpens) {
    const std::string mode = env("QV_REVEAL_MODE");
    ASSERT_FALSE(mode.empty()) << "run through with_session.sh";
    const fs::path folder = fs::path(env("QV_REVEAL_SCRATCH")) / "my folder";
    fs::create_directories(folder);
    const std::string item = (folder / "report.sql").string();
    std::ofstream(item) << "select 1 from dual";
    const std::string item_uri = "file://" + folder.string() + "/report.sql";
    const auto escaped = [](std::string uri) { return uri.replace(uri.find("my folder"), 9, "my%20folder"); };

    const Status shown = reveal(item);
    const std::string show_log = env("QV_SHOW_LOG");
    const std::string open_log = env("QV_OPEN_LOG");
    if (mode == "answering") {
        EXPECT_TRUE(shown) << shown.error();
        EXPECT_EQ(contents(show_log), escaped(item_uri) + "\n");
        EXPECT_FALSE(fs::exists(open_log)) << "the folder opened although the file manager answered";
    } else if (mode == "failing" || mode == "none") {
        EXPECT_TRUE(shown) << shown.error();
        EXPECT_EQ(contents(show_log), mode == "failing" ? escaped(item_uri) + "\n" : "");
        // The handler runs as a program of its own; its note comes when it has run. A local folder is
        // handed to it as a path.
        EXPECT_TRUE(pump_until([&] { return !contents(open_log).empty(); }));
        EXPECT_EQ(contents(open_log), folder.string() + "\n");
    } else {
        ASSERT_EQ(mode, "nothing");
        ASSERT_FALSE(shown);
        EXPECT_FALSE(shown.error().empty());
    }
}

}  // namespace
}  // namespace qv::test
