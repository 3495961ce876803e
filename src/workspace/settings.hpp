// workspace/settings.hpp — settings.json: theme, editor and formatter options, the last folder and the
// MCP server's switch, port and token. Each change loads the file, changes one thing and saves it.
#pragma once
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/json/record.hpp"
#include "core/json/record_text.hpp"
#include "core/json/record_value.hpp"
#include "core/json/record_write.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::workspace {

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::uint16_t kDefaultMcpPort = 47100;

enum class Theme { Dark, Light };

// Read by name: "dark" or "light", or an object with that single key and a null value.
bool read_text(json::TextReader& r, Theme& out);
bool read_value(json::ValueReader& r, const boost::json::value& v, Theme& out);
void write_json(json::Writer& w, Theme theme);

struct FormatterSettings {
    std::string keyword_case = "upper";
    std::uint8_t indent = 4;
    std::string indent_style = "standard";
    std::string logical_operator_newline = "before";
    std::uint8_t lines_between_queries = 2;
    std::uint16_t expression_width = 50;

    static constexpr std::string_view json_name = "FormatterSettings";
    static constexpr auto json_fields() {
        using F = FormatterSettings;
        return std::tuple{
            json::defaulted("keywordCase", &F::keyword_case),
            json::defaulted("indent", &F::indent),
            json::defaulted("indentStyle", &F::indent_style),
            json::defaulted("logicalOperatorNewline", &F::logical_operator_newline),
            json::defaulted("linesBetweenQueries", &F::lines_between_queries),
            json::defaulted("expressionWidth", &F::expression_width),
        };
    }
    bool operator==(const FormatterSettings&) const = default;
};

struct EditorSettings {
    bool auto_alias = true;

    static constexpr std::string_view json_name = "EditorSettings";
    static constexpr auto json_fields() {
        return std::tuple{json::defaulted("autoAlias", &EditorSettings::auto_alias)};
    }
    bool operator==(const EditorSettings&) const = default;
};

struct McpSettings {
    bool enabled = false;
    std::uint16_t port = kDefaultMcpPort;
    std::optional<std::string> token;

    static constexpr std::string_view json_name = "McpSettings";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("enabled", &McpSettings::enabled),
            json::defaulted("port", &McpSettings::port),
            json::defaulted("token", &McpSettings::token),
        };
    }
    bool operator==(const McpSettings&) const = default;
};

struct Settings {
    std::optional<std::string> last_folder;
    FormatterSettings formatter;
    EditorSettings editor;
    McpSettings mcp;
    Theme theme = Theme::Dark;

    static constexpr std::string_view json_name = "Settings";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("lastFolder", &Settings::last_folder),
            json::defaulted("formatter", &Settings::formatter),
            json::defaulted("editor", &Settings::editor),
            json::defaulted("mcp", &Settings::mcp),
            json::defaulted("theme", &Settings::theme),
        };
    }
    bool operator==(const Settings&) const = default;
};

// The settings for the page: a `lastFolder` that is no longer a folder is given as null (the file keeps it).
Result<Settings> load_settings(const store::DataDir& dir);
// The settings as stored, for the MCP server's start-up check and status.
Result<Settings> read_settings(const store::DataDir& dir);

Status set_last_folder(const store::DataDir& dir, std::optional<std::string> path);
Status set_theme(const store::DataDir& dir, Theme theme);
Status set_editor_settings(const store::DataDir& dir, EditorSettings editor);
Status set_formatter_settings(const store::DataDir& dir, FormatterSettings formatter);

// For the MCP server core: each gives the settings exactly as written.
Result<Settings> save_mcp_token(const store::DataDir& dir, std::string token);
// Switching on with no stored token also stores a new one in the same write.
Result<Settings> save_mcp_enabled(const store::DataDir& dir, bool enabled);
// No range check here: the server core refuses low ports before it calls.
Result<Settings> save_mcp_port(const store::DataDir& dir, std::uint16_t port);

// "qvt_" and two random version-4 UUIDs in simple form: 68 characters.
std::string new_mcp_token();

}  // namespace qv::workspace
