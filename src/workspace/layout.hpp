// workspace/layout.hpp — layout.json: the widths and folds of the window's side panels. The back end
// checks only the JSON types; the page gives the values their meaning.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::workspace {

inline constexpr std::string_view kLayoutFile = "layout.json";

struct ShellLayout {
    std::uint32_t panel_width = 256;
    std::optional<std::string> open_section = "explorer";  // absent: "explorer"; null stays null
    std::uint32_t connections_width = 256;
    bool connections_collapsed = false;
    std::vector<std::string> collapsed_kinds;

    static constexpr std::string_view json_name = "ShellLayout";
    static constexpr auto json_fields() {
        using L = ShellLayout;
        return std::tuple{
            json::defaulted("panelWidth", &L::panel_width),
            json::defaulted("openSection", &L::open_section),
            json::defaulted("connectionsWidth", &L::connections_width),
            json::defaulted("connectionsCollapsed", &L::connections_collapsed),
            json::defaulted("collapsedKinds", &L::collapsed_kinds),
        };
    }
    bool operator==(const ShellLayout&) const = default;
};

Result<ShellLayout> load_shell_layout(const store::DataDir& dir);
// Replaces the whole file; keys the page left out have taken their defaults already.
Status set_shell_layout(const store::DataDir& dir, const ShellLayout& layout);

}  // namespace qv::workspace
