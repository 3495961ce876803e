// Reading an answer's head line by line: status lines, interim answers, header fields and folding.
#include "core/http/answer_head.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {
namespace {

// Holds what came of feeding lines to the reader: the response as filled so far and where reading
// stopped. When `ended` stays false, `lines_taken` equals the number of lines given.
struct Read {
    http::Response response;
    std::size_t lines_taken = 0;  // up to and including the line that ended the head
    bool ended = false;
};

// Hands the lines over one at a time with the same response, which carries the state from one call
// to the next. The first true return stops the loop, so later lines are never seen: in the "plain"
// case three of four lines are taken and the trailer leaves no header.
Read read_head(const std::vector<std::string>& lines) {
    Read read;
    for (const auto& line : lines) {
        ++read.lines_taken;
        if (http::read_head_line(read.response, line)) {
            read.ended = true;
            break;
        }
    }
    return read;
}

TEST(AnswerHead, ReadsStatusHeadersAndTheEndOfTheFinalHead) {
    struct Case {
        std::string_view name;
        std::vector<std::string> lines;
        std::uint16_t status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::size_t lines_taken;
        bool ended = true;
    };
    // The blank line after the 100 answer does not end the reading. The final head replaces what
    // the interim one left: status 302, no X-Early, and all six lines taken.
    const Case cases[] = {
        {"plain",
         {"HTTP/1.1 200 OK\r\n", "Content-Type:  text/xml \r\n", "\r\n", "X-After: trailer\r\n"},
         200,
         {{"Content-Type", "text/xml"}},
         3},
        {"interim answer first",
         {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 302 Found\r\n", "Location: https://x/\r\n",
          "\r\n"},
         302,
         {{"Location", "https://x/"}},
         6},
        {"HTTP/2 without a phrase, bare line feeds", {"HTTP/2 404\n", "a:b\n", "\n"}, 404, {{"a", "b"}}, 3},
        {"a line without a colon is skipped",
         {"HTTP/1.1 200 OK\r\n", "junk\r\n", "A: 1\r\n", "\r\n"},
         200,
         {{"A", "1"}},
         4},
        {"folding joins with one space",
         {"HTTP/1.1 200 OK\r\n", "A: one\r\n", " \t two \r\n", "\r\n"},
         200,
         {{"A", "one two"}},
         4},
        // A blank continuation adds nothing, and a continuation of an empty value starts it: no value
        // ever begins or ends with a blank.
        {"blank continuation", {"HTTP/1.1 200 OK\r\n", "A: one\r\n", " \r\n", "\r\n"}, 200, {{"A", "one"}}, 4},
        {"continuation of an empty value",
         {"HTTP/1.1 200 OK\r\n", "A:\r\n", "\tone\r\n", "\r\n"},
         200,
         {{"A", "one"}},
         4},
        {"a head that never ends", {"HTTP/1.1 200 OK\r\n", "A: 1\r\n"}, 200, {{"A", "1"}}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = read_head(c.lines);
        EXPECT_EQ(read.response.status, c.status);
        EXPECT_EQ(read.lines_taken, c.lines_taken);
        EXPECT_EQ(read.ended, c.ended);
        // Copied into pairs so that the whole list is compared at once; a missing, extra or
        // reordered header fails the case.
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& h : read.response.headers)
            headers.emplace_back(h.name, h.value);
        EXPECT_EQ(headers, c.headers);
    }
}

}  // namespace
}  // namespace qv::test
