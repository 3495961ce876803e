#include "workspace/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "core/json/json.hpp"
#include "core/store/file_store.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using workspace::Settings;

constexpr std::string_view kDefaultReply =
    R"({"lastFolder":null,"formatter":{"keywordCase":"upper","indent":4,"indentStyle":"standard",)"
    R"("logicalOperatorNewline":"before","linesBetweenQueries":2,"expressionWidth":50},)"
    R"("editor":{"autoAlias":true},"mcp":{"enabled":false,"port":47100,"token":null},"theme":"dark"})";

class SettingsStore : public TempDataDirTest {
protected:
    fs::path file() const { return data_path() / "settings.json"; }
    void write(std::string_view text) const { put(file(), text); }
    std::string read() const { return TempDataDirTest::read(file()); }
    Settings load() { return *workspace::load_settings(dir()); }
};

template <class T>
Result<T> from_args(std::string_view json_text) {
    auto v = json::parse_value_text(json_text);
    if (!v) return fail(v.error());
    return json::parse_value<T>(*v);
}

TEST_F(SettingsStore, FirstStartRepliesTheDefaultsAndCreatesNoFile) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(json::to_json(load(), json::Layout::Compact), kDefaultReply);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(file()));

    ASSERT_TRUE(workspace::set_theme(dir(), workspace::Theme::Light));
    EXPECT_EQ(read(),
              "{\n  \"lastFolder\": null,\n  \"formatter\": {\n    \"keywordCase\": \"upper\",\n    \"indent\": 4,\n"
              "    \"indentStyle\": \"standard\",\n    \"logicalOperatorNewline\": \"before\",\n"
              "    \"linesBetweenQueries\": 2,\n    \"expressionWidth\": 50\n  },\n  \"editor\": {\n"
              "    \"autoAlias\": true\n  },\n  \"mcp\": {\n    \"enabled\": false,\n    \"port\": 47100,\n"
              "    \"token\": null\n  },\n  \"theme\": \"light\"\n}");
}

TEST_F(SettingsStore, AStaleLastFolderRepliesNullButStaysInTheFile) {
    const fs::path folder = root_ / "sql";
    fs::create_directories(folder);
    ASSERT_TRUE(workspace::set_last_folder(dir(), folder.string()));
    EXPECT_EQ(load().last_folder, folder.string());

    fs::remove(folder);
    EXPECT_EQ(load().last_folder, std::nullopt);
    ASSERT_TRUE(workspace::set_theme(dir(), workspace::Theme::Light));
    EXPECT_EQ(workspace::read_settings(dir())->last_folder, folder.string());

    std::ofstream(root_ / "a-file") << "x";
    ASSERT_TRUE(workspace::set_last_folder(dir(), (root_ / "a-file").string()));
    EXPECT_EQ(load().last_folder, std::nullopt);
    ASSERT_TRUE(workspace::set_last_folder(dir(), ""));
    EXPECT_EQ(load().last_folder, std::nullopt);
    EXPECT_EQ(workspace::read_settings(dir())->last_folder, "");
    ASSERT_TRUE(workspace::set_last_folder(dir(), std::nullopt));
    EXPECT_EQ(workspace::read_settings(dir())->last_folder, std::nullopt);
}

TEST_F(SettingsStore, RecordArgumentsTakeDefaultsForMissingKeysNotStoredValues) {
    workspace::FormatterSettings custom;
    custom.keyword_case = "lower";
    custom.expression_width = 80;
    ASSERT_TRUE(workspace::set_formatter_settings(dir(), custom));

    auto formatter = from_args<workspace::FormatterSettings>(R"({"indent":2})");
    ASSERT_TRUE(formatter);
    ASSERT_TRUE(workspace::set_formatter_settings(dir(), *formatter));
    workspace::FormatterSettings expected;
    expected.indent = 2;
    EXPECT_EQ(load().formatter, expected);

    ASSERT_TRUE(workspace::set_editor_settings(dir(), {false}));
    ASSERT_TRUE(workspace::set_editor_settings(dir(), *from_args<workspace::EditorSettings>("{}")));
    EXPECT_TRUE(load().editor.auto_alias);
}

TEST_F(SettingsStore, ArgumentReadersNameTheirRecords) {
    struct Case {
        std::string_view json;
        std::string_view error;  // "" when it reads
    };
    const Case editor_cases[] = {
        {"null", "invalid type: null, expected struct EditorSettings"},
        {"true", "invalid type: boolean `true`, expected struct EditorSettings"},
        {"[]", ""},
        {"[false]", ""},
        {"[true,1]", "invalid length 2, expected fewer elements in array"},
        {R"({"autoAlias":"yes"})", "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& c : editor_cases) {
        SCOPED_TRACE(c.json);
        auto r = from_args<workspace::EditorSettings>(c.json);
        EXPECT_EQ(r ? std::string() : r.error(), c.error);
    }
    const Case formatter_cases[] = {
        {"null", "invalid type: null, expected struct FormatterSettings"},
        {R"({"indent":300})", "invalid value: integer `300`, expected u8"},
        {R"({"expressionWidth":-1})", "invalid value: integer `-1`, expected u16"},
        {R"({"indent":4.0})", "invalid type: floating point `4.0`, expected u8"},
        {R"(["lower",2])", ""},
    };
    for (const auto& c : formatter_cases) {
        SCOPED_TRACE(c.json);
        auto r = from_args<workspace::FormatterSettings>(c.json);
        EXPECT_EQ(r ? std::string() : r.error(), c.error);
    }
    const Case theme_cases[] = {
        {R"("light")", ""},
        {R"({"dark":null})", ""},
        {R"("Dark")", "unknown variant `Dark`, expected `dark` or `light`"},
        {"null", "invalid type: null, expected string or map"},
        {"[]", "invalid type: sequence, expected string or map"},
        {R"({"dark":null,"light":null})", "invalid value: map, expected map with a single key"},
    };
    for (const auto& c : theme_cases) {
        SCOPED_TRACE(c.json);
        workspace::Theme theme{};
        json::ValueReader reader;
        const bool ok = workspace::read_value(reader, *json::parse_value_text(c.json), theme);
        EXPECT_EQ(ok ? std::string() : reader.error(), c.error);
    }
}

TEST_F(SettingsStore, ABrokenFileLoadsAsTheFullDefaultsWithOneLine) {
    const std::string_view broken[] = {
        R"({"lastFolder":"/tmp","formatter":{"indent":300},"mcp":{"token":"kept?"}})",
        R"({"mcp":{"token":"t"},"theme":"blue"})",
        R"({"mcp":null})",
        R"({"theme":5})",
        R"({"editor":null})",
        R"({"theme":"dark","theme":"dark"})",
        "",
    };
    for (auto text : broken) {
        SCOPED_TRACE(text);
        write(text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(json::to_json(load(), json::Layout::Compact), kDefaultReply);
        const std::string line = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(line.rfind("[store] Failed to parse " + file().string() + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(" — using defaults"), std::string::npos);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    }
    // The next setter starts from the defaults; the old token is not carried over.
    write(R"({"mcp":{"token":"old"},"theme":"blue"})");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(workspace::set_theme(dir(), workspace::Theme::Light));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(workspace::read_settings(dir())->mcp.token, std::nullopt);
}

TEST_F(SettingsStore, ReadsLenientlyAndDropsUnknownKeysOnSave) {
    write(R"({"extra":1,"formatter":{"junk":[1,2],"indent":8},"mcp":{"enabled":true},"theme":{"light":null}})");
    Settings s = load();
    EXPECT_EQ(s.formatter.indent, 8);
    EXPECT_EQ(s.formatter.keyword_case, "upper");
    EXPECT_TRUE(s.mcp.enabled);
    EXPECT_EQ(s.mcp.port, 47100);
    EXPECT_EQ(s.mcp.token, std::nullopt);
    EXPECT_EQ(s.theme, workspace::Theme::Light);
    ASSERT_TRUE(workspace::set_editor_settings(dir(), {true}));
    EXPECT_EQ(read().find("extra"), std::string::npos);
    EXPECT_EQ(read().find("junk"), std::string::npos);
}

TEST_F(SettingsStore, McpServicesReturnWhatTheyWrote) {
    auto on = workspace::save_mcp_enabled(dir(), true);
    ASSERT_TRUE(on) << on.error();
    ASSERT_TRUE(on->mcp.token);
    const std::string token = *on->mcp.token;
    EXPECT_TRUE(std::regex_match(token, std::regex("qvt_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"
                                                   "[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")))
        << token;
    EXPECT_EQ(token.size(), 68u);
    EXPECT_EQ(*workspace::read_settings(dir()), *on);

    EXPECT_EQ(workspace::save_mcp_enabled(dir(), true)->mcp.token, token);
    auto off = workspace::save_mcp_enabled(dir(), false);
    EXPECT_FALSE(off->mcp.enabled);
    EXPECT_EQ(off->mcp.token, token);
    EXPECT_EQ(workspace::save_mcp_port(dir(), 80)->mcp.port, 80);
    auto replaced = workspace::save_mcp_token(dir(), "qvt_new");
    EXPECT_EQ(replaced->mcp.token, "qvt_new");
    EXPECT_EQ(replaced->mcp.port, 80);
    EXPECT_NE(workspace::new_mcp_token(), workspace::new_mcp_token());

    // An empty stored token is a token: switching on keeps it.
    ASSERT_TRUE(workspace::save_mcp_token(dir(), ""));
    EXPECT_EQ(workspace::save_mcp_enabled(dir(), true)->mcp.token, "");
}

}  // namespace
}  // namespace qv::test
