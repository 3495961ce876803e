/*
 * Reads settings and changes them one part at a time. Each setter hands a small edit to
 * change_settings, which resolves the file and has store::update_json apply it to the stored
 * record, so a caller with an old copy of the settings cannot overwrite the other fields. The
 * general setters reduce the outcome to a status, while the MCP ones return the settings. Both
 * loaders share read_settings, and load_settings then checks the last folder on its own copy.
 */
#include "workspace/settings.hpp"

#include <array>
#include <filesystem>

#include "core/fs/path_text.hpp"
#include "core/store/file_store.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::workspace {

namespace {

constexpr std::array<std::string_view, 2> kThemeNames{"dark", "light"};

// Follows the order of kThemeNames: index 0 is "dark" and any other index gives Light, so
// reordering or extending the names needs a change here too.
Theme theme_at(std::size_t index) {
    return index == 0 ? Theme::Dark : Theme::Light;
}

Result<Settings> change_settings(const store::DataDir& dir, auto&& change) {
    auto file = store::store_file_path(dir, kSettingsFile);
    if (!file) return fail(file.error());
    return store::update_json<Settings>(*file, [&](Settings& s) {
        change(s);
        // Reports success every time, because these edits are assignments that have nothing to
        // refuse.
        return Status{};
    });
}

Status as_status(const Result<Settings>& r) {
    if (!r) return fail(r.error());
    return {};
}

}  // namespace

bool read_text(json::TextReader& r, Theme& out) {
    std::size_t index = 0;
    if (!json::read_unit_variant(r, kThemeNames, index)) return false;
    out = theme_at(index);
    return true;
}

bool read_value(json::ValueReader& r, const boost::json::value& v, Theme& out) {
    std::size_t index = 0;
    if (!json::read_unit_variant(r, v, kThemeNames, index)) return false;
    out = theme_at(index);
    return true;
}

void write_json(json::Writer& w, Theme theme) {
    w.string(theme == Theme::Dark ? "dark" : "light");
}

Result<Settings> read_settings(const store::DataDir& dir) {
    auto file = store::store_file_path(dir, kSettingsFile);
    if (!file) return fail(file.error());
    return store::read_json_or_default<Settings>(*file);
}

Result<Settings> load_settings(const store::DataDir& dir) {
    auto settings = read_settings(dir);
    if (!settings) return settings;
    if (settings->last_folder) {
        // Stored as the page holds paths: carried.
        const auto folder = fsio::path_bytes(*settings->last_folder);
        std::error_code ec;
        // With an error code passed in, is_directory does not throw; a folder that cannot be
        // examined counts as gone, just like a missing one.
        if (!folder || folder->empty() || !std::filesystem::is_directory(*folder, ec)) {
            settings->last_folder.reset();
        }
    }
    return settings;
}

Status set_last_folder(const store::DataDir& dir, std::optional<std::string> path) {
    return as_status(change_settings(dir, [&](Settings& s) { s.last_folder = std::move(path); }));
}

Status set_theme(const store::DataDir& dir, Theme theme) {
    return as_status(change_settings(dir, [&](Settings& s) { s.theme = theme; }));
}

Status set_editor_settings(const store::DataDir& dir, EditorSettings editor) {
    return as_status(change_settings(dir, [&](Settings& s) { s.editor = editor; }));
}

Status set_formatter_settings(const store::DataDir& dir, FormatterSettings formatter) {
    return as_status(change_settings(dir, [&](Settings& s) { s.formatter = std::move(formatter); }));
}

Result<Settings> save_mcp_token(const store::DataDir& dir, std::string token) {
    return change_settings(dir, [&](Settings& s) { s.mcp.token = std::move(token); });
}

Result<Settings> save_mcp_enabled(const store::DataDir& dir, bool enabled) {
    return change_settings(dir, [&](Settings& s) {
        s.mcp.enabled = enabled;
        // A token already stored is kept, so switching off and on again does not change it.
        if (enabled && !s.mcp.token) s.mcp.token = new_mcp_token();
    });
}

Result<Settings> save_mcp_port(const store::DataDir& dir, std::uint16_t port) {
    return change_settings(dir, [&](Settings& s) { s.mcp.port = port; });
}

std::string new_mcp_token() {
    // 4 + 32 + 32 characters, as the simple form has no hyphens.
    return "qvt_" + uuid::simple(uuid::new_v4()) + uuid::simple(uuid::new_v4());
}

}  // namespace qv::workspace
