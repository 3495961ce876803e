// workspace/session_values.hpp — the two free-form values of session.json that the page owns: the
// panel-group layouts (an object of strings) and an editor's view state (any JSON value). The back
// end checks their JSON types and hands them back unchanged: a view state is kept as its text.
#pragma once
#include <boost/json/value.hpp>
#include <map>
#include <string>

#include "core/json/record_value.hpp"
#include "core/json/text_reader.hpp"
#include "core/json/writer.hpp"

namespace qv::workspace {

// Each panel group's name and the page's own text for its sizes.
struct PanelLayouts {
    std::map<std::string, std::string> groups;
    bool operator==(const PanelLayouts&) const = default;
};

// Any JSON value, kept as the text it came in without the white space between tokens, so that it
// comes back byte for byte, every number and escape as written; null when absent.
struct OpaqueJson {
    std::string text = "null";
    bool operator==(const OpaqueJson&) const = default;
};

// A key twice in the object fails, as in every stored record; a value that is not a string fails.
bool read_text(json::TextReader& r, PanelLayouts& out);
bool read_value(json::ValueReader& r, const boost::json::value& v, PanelLayouts& out);
void write_json(json::Writer& w, const PanelLayouts& layouts);

bool read_text(json::TextReader& r, OpaqueJson& out);
bool read_value(json::ValueReader& r, const boost::json::value& v, OpaqueJson& out);
void write_json(json::Writer& w, const OpaqueJson& value);

}  // namespace qv::workspace
