/*
 * Moves panel layouts and view states in and out of session.json along two routes, one reading raw
 * JSON text and one reading an already parsed value, with a single writer for each type. Layouts
 * are checked to be string maps, while a view state may have any shape.
 */
#include "workspace/session_values.hpp"

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/record_text.hpp"

namespace qv::workspace {

bool read_text(json::TextReader& r, PanelLayouts& out) {
    return json::read_map_text(r, out.groups);
}

bool read_value(json::ValueReader& r, const boost::json::value& v, PanelLayouts& out) {
    if (!v.is_object()) return r.fail(json::invalid_type(json::found_of(v), "a map"));
    // Entries already in the target must not mix with those read. A failing member ends the read
    // with the earlier ones left in place.
    out.groups.clear();
    for (const auto* member : json::sorted_members(v.get_object())) {
        std::string value;
        if (!json::read_value(r, member->value(), value)) return false;
        out.groups.insert_or_assign(std::string(member->key()), std::move(value));
    }
    return true;
}

void write_json(json::Writer& w, const PanelLayouts& layouts) {
    w.begin_object();
    for (const auto& [name, sizes] : layouts.groups) {
        w.key(name);
        w.string(sizes);
    }
    w.end_object();
}

bool read_text(json::TextReader& r, OpaqueJson& out) {
    std::string_view text;
    if (!r.capture_value(text)) return false;  // checked as strictly as any value that is read
    out.text = json::compact_json_text(text);
    return true;
}

bool read_value(json::ValueReader&, const boost::json::value& v, OpaqueJson& out) {
    json::Writer w(json::Layout::Compact);
    // A parsed value no longer has its source spelling, so this text is the writer's own compact
    // form.
    json::write_json(w, v);
    out.text = w.take();
    return true;
}

void write_json(json::Writer& w, const OpaqueJson& value) {
    json::write_json_text(w, value.text);
}

}  // namespace qv::workspace
