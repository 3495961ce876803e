// core/http/answer_head.hpp — reading an answer's head as the transport hands it over, one line at a
// time: the status line (a later head replaces an interim 1xx one), header fields with their values
// trimmed, obsolete line folding, and the blank line that ends the final head.
#pragma once
#include <string_view>

#include "core/http/client.hpp"

namespace qv::http {

// Takes one line of the head (with or without its line break) into `response`. True when the line
// ended the final head; the caller stops reading head lines then (trailers may follow).
bool read_head_line(Response& response, std::string_view line);

}  // namespace qv::http
