// query/runreport_answer_detail.hpp — the steps of reading a runReport answer, open to the tests, the
// fuzz target and the benchmark; callers use runreport_answer.hpp.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "query/runreport_answer.hpp"

namespace qv::query {

// The span of the first `reportBytes` element's content, as the pattern
// (?s)<(?:[^:>]+:)?reportBytes[^>]*>(.*?)</(?:[^:>]+:)?reportBytes> finds it; none without a match.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Span&) const = default;
};
std::optional<Span> find_report_bytes(std::string_view text);

// The answer body (a SOAP envelope) to the page. Takes the body to decode the report in its place.
Result<ReportPage> parse_run_report_answer(std::string body);

}  // namespace qv::query
