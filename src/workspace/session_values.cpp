#include "workspace/session_values.hpp"

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/record_text.hpp"

namespace qv::workspace {

bool read_text(json::TextReader& r, PanelLayouts& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(json::ErrorCode::EofWhileParsingValue);
    if (*c != '{') return r.fail_invalid_type("a map");
    if (!r.enter()) return false;
    r.eat();
    out.groups.clear();
    bool first = true;
    bool ok = true;
    for (;;) {
        bool has = false;
        if (!(ok = r.has_next_key(first, has)) || !has) break;
        r.eat();
        std::string_view key_view;
        if (!(ok = r.parse_str(key_view))) break;
        std::string key(key_view);  // the reader reuses its scratch for the value
        if (out.groups.contains(key)) {
            ok = r.fail_custom(json::duplicate_field(key));
            break;
        }
        std::string value;
        if (!(ok = r.parse_colon() && json::read_text(r, value))) break;
        out.groups.emplace(std::move(key), std::move(value));
    }
    r.leave();
    if (!ok) {
        json::detail::place_after_container(r, true);
        return false;
    }
    return r.end_map();
}

bool read_value(json::ValueReader& r, const boost::json::value& v, PanelLayouts& out) {
    if (!v.is_object()) return r.fail(json::invalid_type(json::found_of(v), "a map"));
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
    json::write_json(w, v);
    out.text = w.take();
    return true;
}

void write_json(json::Writer& w, const OpaqueJson& value) {
    json::write_json_text(w, value.text);
}

}  // namespace qv::workspace
