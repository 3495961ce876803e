// Interim: the request-body reader of the tool-call foundation, until it lands here.
#pragma once
#include <boost/json/value.hpp>
#include <string_view>

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::mcp {

// Walks the whole body one UTF-8 sequence at a time before parsing, so a bad byte is reported by
// line and column. Columns count bytes from 1: after a two-byte character at column 1, the next
// sits at column 3.
inline Result<boost::json::value> read_json_body(std::string_view body) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t length = unicode::well_formed_length(body, i);
        if (length == 0) return fail(json::Error{"invalid UTF-8", line, column}.text());
        if (body[i] == '\n') {
            ++line;
            column = 1;
        } else {
            column += length;
        }
        i += length;
    }
    return json::parse_value_text(body);
}

}  // namespace qv::mcp
