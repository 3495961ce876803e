#include "core/json/json.hpp"

#include <boost/json/parse.hpp>

namespace qv::json {

void write_json(Writer& w, const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null: return w.null();
        case boost::json::kind::bool_: return w.boolean(v.get_bool());
        case boost::json::kind::int64: return w.signed_integer(v.get_int64());
        case boost::json::kind::uint64: return w.unsigned_integer(v.get_uint64());
        case boost::json::kind::double_: return w.floating(v.get_double());
        case boost::json::kind::string: return w.string(v.get_string());
        case boost::json::kind::array:
            w.begin_array();
            for (const auto& element : v.get_array()) write_json(w, element);
            return w.end_array();
        case boost::json::kind::object:
            w.begin_object();
            for (const auto& member : v.get_object()) {
                w.key(member.key());
                write_json(w, member.value());
            }
            return w.end_object();
    }
}

Result<boost::json::value> parse_value_text(std::string_view text) {
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    boost::system::error_code ec;
    auto value = boost::json::parse(text, ec, {}, options);
    if (ec) return fail(ec.message());
    return value;
}

}  // namespace qv::json
