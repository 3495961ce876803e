#include "workspace/session_recovery.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/fs/fs.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::workspace {

namespace fs = std::filesystem;

namespace {

// What may still read of one stored tab.
struct TabName {
    std::string id;
    std::string title;

    static constexpr std::string_view json_name = "TabName";
    static constexpr auto json_fields() {
        return std::tuple{json::forgiving("id", &TabName::id), json::forgiving("title", &TabName::title)};
    }
};

// The tabs' ids and titles in the order of the unreadable text, as far as the text reads: each tab is
// taken on its own, and the walk stops where the text is cut short or broken.
std::vector<TabName> readable_names(std::string_view bytes) {
    std::vector<TabName> out;
    json::TextReader r(bytes);
    if (r.skip_ws() != '{' || !r.enter()) return out;
    r.eat();
    bool first = true;
    for (;;) {
        bool has = false;
        if (!r.has_next_key(first, has) || !has) return out;
        r.eat();
        std::string_view key;
        if (!r.parse_str(key)) return out;
        const bool tabs = key == "tabs";
        if (!r.parse_colon()) return out;
        if (!tabs || r.skip_ws() != '[') {
            if (!r.ignore_value()) return out;
            continue;
        }
        if (!r.enter()) return out;
        r.eat();
        bool first_tab = true;
        for (;;) {
            bool more = false;
            std::string_view element;
            if (!r.has_next_element(first_tab, more) || !more || !r.capture_value(element)) return out;
            auto name = json::parse_text<TabName>(element);
            if (name && !name->title.empty() && unicode::is_valid_utf8(name->title)) out.push_back(std::move(*name));
        }
    }
}

// The buffer ids in the folder: "<id>.sql" with an id that names a buffer.
std::vector<std::string> buffer_ids(const fs::path& folder) {
    std::vector<std::string> ids;
    auto names = fsio::folder_names(folder.string());
    if (!names) return ids;
    constexpr std::string_view kExtension = ".sql";
    for (const std::string& name : *names) {
        if (!name.ends_with(kExtension)) continue;
        std::string id = name.substr(0, name.size() - kExtension.size());
        if (is_buffer_name(id)) ids.push_back(std::move(id));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

RestoredSession recover_session(const fs::path& folder, std::string_view unreadable, const DecodeFile& decode) {
    const std::vector<std::string> found = buffer_ids(folder);
    const std::set<std::string, std::less<>> buffers(found.begin(), found.end());
    // The tabs the file names first, in its order, then the other buffers by id.
    std::map<std::string, std::string, std::less<>> titles;
    std::vector<std::string> ids;
    for (TabName& name : readable_names(unreadable)) {
        if (!buffers.contains(name.id) || titles.contains(name.id)) continue;
        ids.push_back(name.id);
        titles.emplace(std::move(name.id), std::move(name.title));
    }
    for (const std::string& id : found)
        if (!titles.contains(id)) ids.push_back(id);

    RestoredSession out;
    out.recovered = true;
    int untitled = 0;
    BufferBudget budget;
    for (const std::string& id : ids) {
        StartBuffer buffer = read_start_buffer(folder, id, decode, budget);
        if (!buffer.text && !buffer.aside) continue;
        RestoredTab tab;
        tab.id = id;
        auto title = titles.find(id);
        tab.title = title != titles.end() ? title->second
                                          : std::string(text::kRecoveredTitle) + std::to_string(++untitled) + ".sql";
        if (buffer.text) {
            tab.sql = std::move(*buffer.text);
            tab.dirty = true;
        }
        // Set aside, it comes back as a tab that says where it is: empty, or converted from what it was.
        if (buffer.aside) {
            tab.set_aside.push_back(std::move(*buffer.aside));
            tab.unread = unread_notice(tab.set_aside);
        }
        out.tabs.push_back(std::move(tab));
    }
    return out;
}

}  // namespace qv::workspace
