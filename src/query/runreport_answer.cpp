/*
 * Turns the HTTP answer to a runReport call into a ReportPage or an error text.
 * read_run_report_response refuses redirects, logs the answer and hands a 2xx body to
 * parse_run_report_answer; any other status ends in the SOAP fault's text or a general call
 * failure. The parser finds the base64 content with find_report_bytes, decodes it inside the body
 * string itself, checks the result for UTF-8 and passes it to read_report_output. Offsets into the
 * body therefore hold only until the decode.
 */
#include "query/runreport_answer.hpp"

#include <cstdint>
#include <cstring>

#include "core/codec/base64.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/json/errors.hpp"
#include "core/log/log.hpp"
#include "query/bip_soap.hpp"
#include "query/runreport_answer_detail.hpp"

namespace qv::query {

namespace {

constexpr std::string_view kName = "reportBytes";
constexpr std::string_view kLog = "fusion_client";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Finds the first ':' or '>' at or after `from`, remembering the last answer: the callers ask with
// rising positions, so the whole scan stays linear.
class StopFinder {
public:
    explicit StopFinder(std::string_view text) : text_(text) {}
    std::size_t at_or_after(std::size_t from) {
        // The cached stop still answers while `from` has neither gone back nor passed it. A cached
        // npos also holds for later positions, since no stop after `from_` means none further on.
        if (!valid_ || from < from_ || (cached_ != std::string_view::npos && cached_ < from)) {
            from_ = from;
            cached_ = text_.find_first_of(":>", from);
            valid_ = true;
        }
        return cached_;
    }

private:
    std::string_view text_;
    std::size_t cached_ = std::string_view::npos;
    std::size_t from_ = 0;
    bool valid_ = false;
};

// `<` at `at` opens [prefix:]reportBytes…> ; gives where the content starts.
std::optional<std::size_t> opening_at(std::string_view text, std::size_t at, StopFinder& stops) {
    // The bare name is tried first. Otherwise the next stop must be a ':' with at least one
    // character before it: in "<a:reportBytes>" at 0 the stop is 2 and the name starts at 3.
    std::size_t name = at + 1;
    if (text.substr(name, kName.size()) != kName) {
        const std::size_t stop = stops.at_or_after(at + 1);
        if (stop == std::string_view::npos || text[stop] != ':' || stop == at + 1) return std::nullopt;
        name = stop + 1;
        if (text.substr(name, kName.size()) != kName) return std::nullopt;
    }
    // Anything up to the next '>' is accepted, so attributes are skipped.
    const std::size_t close = text.find('>', name + kName.size());
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
}

// `</` at `at` closes [prefix:]reportBytes> .
bool closing_at(std::string_view text, std::size_t at, StopFinder& stops) {
    // Unlike an opening, a closing tag takes nothing between the name and '>'. The size test
    // guards the index when the text ends right after the name.
    const auto closes = [&](std::size_t name) {
        return text.substr(name, kName.size()) == kName && name + kName.size() < text.size() &&
               text[name + kName.size()] == '>';
    };
    if (closes(at + 2)) return true;
    const std::size_t stop = stops.at_or_after(at + 2);
    return stop != std::string_view::npos && text[stop] == ':' && stop > at + 2 && closes(stop + 1);
}

// The offset of the first byte that does not begin or continue a well-formed UTF-8 sequence.
std::optional<std::size_t> invalid_utf8_at(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Markup is mostly ASCII: step over eight such bytes at a time.
        while (i + 8 <= n) {
            // memcpy needs no aligned data, and the mask tests the top bit of every byte, so byte
            // order does not matter.
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        // The fast loop may stop exactly at the end, where p[i] must not be read.
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Bounds for the second byte only. E0 and F0 narrow them to refuse overlong forms, ED to
        // refuse surrogates, F4 to stay within U+10FFFF: E0 80 80 fails because 80 is below A0.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        // A sequence cut off by the end is reported at its lead byte; the test also keeps the
        // reads below in range.
        if (i + len > n) return i;
        if (p[i + 1] < lo || p[i + 1] > hi) return i;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
        i += len;
    }
    return std::nullopt;
}

}  // namespace

// Pairs the first opening tag with the first closing tag after it, without comparing their
// prefixes. "<a:reportBytes>QUJD</a:reportBytes>" gives the span 15 to 19.
std::optional<Span> find_report_bytes(std::string_view text) {
    StopFinder stops(text);
    std::size_t at = text.find('<');
    std::optional<std::size_t> content;
    while (at != std::string_view::npos) {
        content = opening_at(text, at, stops);
        if (content) break;
        at = text.find('<', at + 1);
    }
    if (!content) return std::nullopt;
    // Later openings start their content no earlier, so a missing close here is no match at all.
    StopFinder close_stops(text);
    for (std::size_t e = text.find("</", *content); e != std::string_view::npos; e = text.find("</", e + 1))
        if (closing_at(text, e, close_stops)) return Span{*content, e};
    return std::nullopt;
}

Result<ReportPage> parse_run_report_answer(std::string body) {
    const auto span = find_report_bytes(body);
    if (!span) {
        // A fault is looked for only when no report is found, so one sent with a 2xx status still
        // gives its own text.
        if (auto fault = soap_fault_text(body)) return fail(std::move(*fault));
        return fail(text::kNoReportBytes);
    }
    // Decode the content where it stands: the document then lives inside the body, with no copy.
    std::size_t begin = span->begin;
    std::size_t end = span->end;
    while (begin < end && is_space(body[begin]))
        ++begin;
    while (end > begin && is_space(body[end - 1]))
        --end;
    // Line-wrapped base64 (some services wrap at 76 characters) is read as one text.
    if (auto decoded = codec::base64_decode_in_place(body, begin, end, codec::Base64Spaces::Skip); !decoded)
        return fail(std::string(text::kDecodeReportBytes) + decoded.error());
    // After the decode the whole of `body` is read as the report, so this offset counts within the
    // report, not the envelope.
    if (const auto bad = invalid_utf8_at(body))
        return fail(std::string(text::kReportNotUtf8) + "invalid UTF-8 sequence at byte " + std::to_string(*bad));

    return read_report_output(body.data(), body.size());
}

Result<ReportPage> read_run_report_response(http::Response response) {
    const std::uint16_t status = response.status;
    // Checked first, so a redirect's body is neither logged nor parsed.
    if (response.is_redirect()) {
        log::line(kLog, "got redirected: status={} location={}", http::text::status_line(status),
                  http::text::header_option(response.header("location")));
        return fail(http::text::redirected_with_location(status, response.header("location")));
    }
    const std::string content_type = http::text::header_option(response.header("content-type"));
    const std::string content_encoding = http::text::header_option(response.header("content-encoding"));
    std::string body = http::lossy_utf8(std::move(response.body));
    log::line(kLog, "response status={} content-type={} content-encoding={} body_len={}",
              http::text::status_line(status), content_type, content_encoding, body.size());
    log::line(kLog, "body snippet:\n{}", head_chars(body));
    if (status >= 200 && status <= 299) return parse_run_report_answer(std::move(body));
    // Outside 2xx the fault's text wins; status and body make up the error only when there is no
    // fault.
    auto fault = soap_fault_text(body);
    log::line(kLog, "extracted fault: {}", fault ? "Some(" + json::debug_quoted(*fault) + ")" : std::string("None"));
    if (fault) return fail(std::move(*fault));
    return fail(text::soap_call_failed(status, body));
}

}  // namespace qv::query
