/*
 * Checks how the shell layout is loaded from and saved to layout.json in a temporary data
 * directory. Raw text goes in through a direct file write or through the argument parser and
 * setter, and comes back as compact JSON compared byte for byte, so key order counts too. Bad
 * content is tolerated in the file but refused as an argument.
 */
#include "workspace/layout.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/json.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class LayoutStore : public TempDataDirTest {
protected:
    fs::path file() const { return data_path() / "layout.json"; }
    void write(std::string_view text) const { put(file(), text); }
    std::string reply() { return json::to_json(*workspace::load_shell_layout(dir()), json::Layout::Compact); }
    // Type errors come back as the Status, before anything is stored; the text itself must be
    // well-formed JSON, since the parsed value is dereferenced unchecked.
    Status set(std::string_view args) {
        auto value = json::parse_value_text(args);
        auto layout = json::parse_value<workspace::ShellLayout>(*value);
        if (!layout) return fail(layout.error());
        return workspace::set_shell_layout(dir(), *layout);
    }
};

constexpr std::string_view kDefaults =
    R"({"panelWidth":256,"openSection":"explorer","connectionsWidth":256,"connectionsCollapsed":false,"collapsedKinds":[]})";

TEST_F(LayoutStore, MissingFileRepliesDefaultsAndAPartialSetFillsDefaults) {
    EXPECT_EQ(reply(), kDefaults);
    // Loading defaults must not create the file.
    EXPECT_FALSE(fs::exists(file()));

    ASSERT_TRUE(set(R"({"connectionsWidth":400,"connectionsCollapsed":true})"));
    // A set replaces the whole layout instead of merging: the 400 and true stored just before fall
    // back to 256 and false.
    ASSERT_TRUE(set(R"({"panelWidth":300})"));
    EXPECT_EQ(
        reply(),
        R"({"panelWidth":300,"openSection":"explorer","connectionsWidth":256,"connectionsCollapsed":false,"collapsedKinds":[]})");
}

TEST_F(LayoutStore, NullSectionStaysNullAbsentSectionIsExplorerAndKindsKeepOrder) {
    ASSERT_TRUE(set(R"({"openSection":null,"collapsedKinds":["oic","oic","atp"]})"));
    EXPECT_EQ(
        reply(),
        R"({"panelWidth":256,"openSection":null,"connectionsWidth":256,"connectionsCollapsed":false,"collapsedKinds":["oic","oic","atp"]})");
    write(R"({"panelWidth":10,"extra":{"a":1}})");
    EXPECT_EQ(workspace::load_shell_layout(dir())->open_section, "explorer");
    // Unknown keys are tolerated on load but not carried along, so writing the loaded layout back
    // drops "extra".
    ASSERT_TRUE(workspace::set_shell_layout(dir(), *workspace::load_shell_layout(dir())));
    std::ifstream in(file());
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find("extra"), std::string::npos);
}

TEST_F(LayoutStore, ABrokenFileLoadsAsDefaultsAndABrokenArgumentIsRefused) {
    const std::string_view broken[] = {
        R"({"panelWidth":-1})",
        R"({"panelWidth":1.5})",
        R"({"panelWidth":4294967296})",
        R"({"collapsedKinds":[1]})",
        R"({"connectionsCollapsed":null})",
    };
    for (auto text : broken) {
        SCOPED_TRACE(text);
        write(text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(reply(), kDefaults);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // check.
        EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[store] Failed to parse ", 0), 0u);
        EXPECT_FALSE(set(text));
    }
    // 4294967296 is 2^32, one more than a u32 holds.
    EXPECT_EQ(set(R"({"panelWidth":4294967296})").error(), "invalid value: integer `4294967296`, expected u32");
}

}  // namespace
}  // namespace qv::test
