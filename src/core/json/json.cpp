#include "core/json/json.hpp"

#include <boost/json/parse.hpp>

namespace qv::json {

Result<boost::json::value> parse_value_text(std::string_view text) {
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    boost::system::error_code ec;
    auto value = boost::json::parse(text, ec, {}, options);
    if (ec) return fail(ec.message());
    return value;
}

}  // namespace qv::json
