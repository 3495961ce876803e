#include "query/runreport_answer.hpp"

#include <charconv>
#include <cstring>

#include "core/codec/base64.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/json/errors.hpp"
#include "core/log/log.hpp"
#include "core/xml/xml.hpp"

namespace qv::query {

namespace text {
std::string soap_call_failed(std::uint16_t status, std::string_view body) {
    return "SOAP call failed (" + http::text::status_line(status) + "). Response:\n" + std::string(head_chars(body));
}
}  // namespace text

namespace {

constexpr std::string_view kName = "reportBytes";
constexpr std::string_view kColSet = "__TELKACOLSET__";
constexpr std::string_view kRowSet = "__TELKAROWSET__";
constexpr std::string_view kLog = "fusion_client";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Finds the first ':' or '>' at or after `from`, remembering the last answer: the callers ask with
// rising positions, so the whole scan stays linear.
class StopFinder {
public:
    explicit StopFinder(std::string_view text) : text_(text) {}
    std::size_t at_or_after(std::size_t from) {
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
    std::size_t name = at + 1;
    if (text.substr(name, kName.size()) != kName) {
        const std::size_t stop = stops.at_or_after(at + 1);
        if (stop == std::string_view::npos || text[stop] != ':' || stop == at + 1) return std::nullopt;
        name = stop + 1;
        if (text.substr(name, kName.size()) != kName) return std::nullopt;
    }
    const std::size_t close = text.find('>', name + kName.size());
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
}

// `</` at `at` closes [prefix:]reportBytes> .
bool closing_at(std::string_view text, std::size_t at, StopFinder& stops) {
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
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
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
        if (i + len > n) return i;
        if (p[i + 1] < lo || p[i + 1] > hi) return i;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return i;
        i += len;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parse_int(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The scalar value of `digits` hexadecimal digits at `s`, when all are hexadecimal and it is one.
std::optional<char32_t> scalar(std::string_view s, std::size_t digits) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int h = hex_value(s[i]);
        if (h < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string length_label(std::string_view base, const std::optional<std::int64_t>& max_len) {
    if (max_len && *max_len > 0) return std::string(base) + "(" + std::to_string(*max_len) + ")";
    return std::string(base);
}

}  // namespace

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

std::optional<std::string> soap_fault_text(std::string_view text) {
    pugi::xml_document doc;
    if (!xml::parse(doc, text)) return std::nullopt;
    const auto found = xml::find_element(doc, "faultstring", "Reason");
    if (!found) return std::nullopt;
    std::optional<std::string_view> value;
    const auto child = found.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    if (child) value = xml::element_text(child);
    if (!value) value = xml::element_text(found);
    if (!value) return std::nullopt;
    return std::string(trim(*value));
}

std::string_view head_chars(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == 4000) return text.substr(0, i);
    }
    return text;
}

std::string decode_xml_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = name.find("_x", pos);
        if (at == std::string_view::npos) break;
        out.append(name.substr(pos, at - pos));
        const std::string_view rest = name.substr(at + 2);
        if (rest.size() >= 9 && rest[8] == '_') {
            if (const auto c = scalar(rest, 8)) {
                append_utf8(out, *c);
                pos = at + 2 + 9;
                continue;
            }
        }
        if (rest.size() >= 5 && rest[4] == '_') {
            if (const auto c = scalar(rest, 4)) {
                append_utf8(out, *c);
                pos = at + 2 + 5;
                continue;
            }
        }
        out += "_x";
        pos = at + 2;
    }
    out.append(name.substr(pos));
    return out;
}

std::optional<std::string> child_element_text(const pugi::xml_node& element, std::string_view name) {
    for (auto child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || xml::local_name(child) != name) continue;
        const auto value = xml::element_text(child);
        if (!value) return std::nullopt;
        const auto trimmed = trim(*value);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    return std::nullopt;
}

void apply_type(ColumnMeta& c) {
    struct Fixed {
        std::int64_t code;
        std::string_view label;
        std::string_view family;
    };
    static constexpr Fixed kFixed[] = {
        {2, "NUMBER", family::kNumber},
        {8, "LONG", family::kText},
        {12, "DATE", family::kDate},
        {24, "LONG RAW", family::kBinary},
        {69, "ROWID", family::kBinary},
        {100, "BINARY_FLOAT", family::kNumber},
        {101, "BINARY_DOUBLE", family::kNumber},
        {112, "CLOB", family::kLob},
        {113, "BLOB", family::kLob},
        {114, "BFILE", family::kLob},
        {180, "TIMESTAMP", family::kTimestamp},
        {181, "TIMESTAMP WITH TIME ZONE", family::kTimestamp},
        {182, "INTERVAL YEAR TO MONTH", family::kInterval},
        {183, "INTERVAL DAY TO SECOND", family::kInterval},
        {208, "UROWID", family::kBinary},
        {231, "TIMESTAMP WITH LOCAL TIME ZONE", family::kTimestamp},
    };
    c.family = std::string(family::kOther);
    if (!c.type_code) {
        c.type_label = c.type_name.value_or("UNKNOWN");
        return;
    }
    const std::int64_t code = *c.type_code;
    switch (code) {
        case 1:
            c.type_label = length_label("VARCHAR2", c.max_len);
            c.family = std::string(family::kText);
            return;
        case 23:
            c.type_label = length_label("RAW", c.max_len);
            c.family = std::string(family::kBinary);
            return;
        case 96:
            c.type_label = length_label("CHAR", c.max_len);
            c.family = std::string(family::kText);
            return;
        case 109:
            c.type_label = c.type_name.value_or("OBJECT");
            return;
        default:
            break;
    }
    for (const auto& f : kFixed) {
        if (f.code != code) continue;
        c.type_label = std::string(f.label);
        c.family = std::string(f.family);
        return;
    }
    c.type_label = c.type_name.value_or("TYPE " + std::to_string(code));
}

std::optional<ColumnMeta> column_meta_from_bip(const pugi::xml_node& col) {
    auto name = child_element_text(col, "NAME");
    if (!name) return std::nullopt;
    ColumnMeta c;
    c.name = std::move(*name);
    c.type_code = parse_int(child_element_text(col, "TYPE"));
    c.type_name = child_element_text(col, "TYPENAME");
    c.max_len = parse_int(child_element_text(col, "MAXLEN"));
    apply_type(c);
    return c;
}

pugi::xml_node next_child_element(const pugi::xml_node& parent, const pugi::xml_node& from) {
    for (auto node = from ? from.next_sibling() : parent.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element && xml::local_name(node) == "COL" && column_meta_from_bip(node))
            return node;
    return {};
}

std::vector<ColumnMeta> collect_bip_columns(const pugi::xml_node& colset) {
    std::vector<ColumnMeta> columns;
    for (auto col = next_child_element(colset, {}); col; col = next_child_element(colset, col))
        columns.push_back(*column_meta_from_bip(col));
    return columns;
}

Result<ReportPage> parse_run_report_answer(std::string body) {
    const auto span = find_report_bytes(body);
    if (!span) {
        if (auto fault = soap_fault_text(body)) return fail(std::move(*fault));
        return fail(std::string(text::kNoReportBytes));
    }
    // Decode the content where it stands: the document then lives inside the body, with no copy.
    std::size_t begin = span->begin;
    std::size_t end = span->end;
    while (begin < end && is_space(body[begin]))
        ++begin;
    while (end > begin && is_space(body[end - 1]))
        --end;
    body.resize(end);
    body.erase(0, begin);
    // Line-wrapped base64 (some services wrap at 76 characters) is read as one text.
    if (auto decoded = codec::base64_decode_in_place(body, codec::Base64Spaces::Skip); !decoded)
        return fail(std::string(text::kDecodeReportBytes) + decoded.error());
    if (const auto bad = invalid_utf8_at(body))
        return fail(std::string(text::kReportNotUtf8) + "invalid UTF-8 sequence at byte " + std::to_string(*bad));

    pugi::xml_document doc;
    if (auto parsed = xml::parse_in_place(doc, body.data(), body.size()); !parsed)
        return fail(std::string(text::kReportNotXml) + parsed.error());
    const auto colset = xml::find_element(doc, kColSet);
    if (!colset) return fail(std::string(text::kNotVelistoFormat));

    ReportPage page;
    page.columns = collect_bip_columns(colset);
    const auto rowset = xml::find_element(doc, kRowSet);
    if (!rowset) return page;

    // The column of each name (its first, when several share it). Rows usually repeat one layout, so
    // the element names of the last row are tried first.
    std::vector<std::pair<std::string, std::size_t>> by_name;
    const auto index_of = [&](std::string_view name) -> std::optional<std::size_t> {
        for (const auto& [n, i] : by_name)
            if (n == name) return i;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < page.columns.size(); ++i)
        if (!index_of(page.columns[i].name)) by_name.emplace_back(page.columns[i].name, i);

    struct Seen {
        std::string_view element;
        std::size_t column;
    };
    std::vector<Seen> recent;  // element name to column, as last met
    for (auto row = rowset.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || xml::local_name(row) != "ROW") continue;
        Row cells(page.columns.size());
        for (auto cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element) continue;
            const std::string_view element = cell.name();
            std::optional<std::size_t> column;
            for (const auto& s : recent)
                if (s.element == element) {
                    column = s.column;
                    break;
                }
            if (!column) {
                const std::string decoded = decode_xml_name(element);
                column = index_of(decoded);
                if (!column) {
                    column = page.columns.size();
                    page.columns.push_back(unknown_column_meta(decoded));
                    by_name.emplace_back(decoded, *column);
                }
                recent.push_back({element, *column});
            }
            if (*column >= cells.size()) cells.resize(page.columns.size());
            const auto value = xml::element_text(cell);
            cells[*column] = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
        }
        page.rows.push_back(std::move(cells));
    }
    // Rows read before an unknown column appeared are one cell short: every row spans every column.
    for (auto& row : page.rows)
        row.resize(page.columns.size());
    return page;
}

Result<ReportPage> read_run_report_response(http::Response response) {
    const std::uint16_t status = response.status;
    if (response.is_redirect()) {
        log::line(kLog, "got redirected: status=" + http::text::status_line(status) +
                            " location=" + http::text::header_option(response.header("location")));
        return fail(http::text::redirected_with_location(status, response.header("location")));
    }
    const std::string content_type = http::text::header_option(response.header("content-type"));
    const std::string content_encoding = http::text::header_option(response.header("content-encoding"));
    std::string body = http::lossy_utf8(std::move(response.body));
    log::line(kLog, "response status=" + http::text::status_line(status) + " content-type=" + content_type +
                        " content-encoding=" + content_encoding + " body_len=" + std::to_string(body.size()));
    log::line(kLog, "body snippet:\n" + std::string(head_chars(body)));
    if (status >= 200 && status <= 299) return parse_run_report_answer(std::move(body));
    auto fault = soap_fault_text(body);
    log::line(kLog, "extracted fault: " + (fault ? "Some(" + json::debug_quoted(*fault) + ")" : std::string("None")));
    if (fault) return fail(std::move(*fault));
    return fail(text::soap_call_failed(status, body));
}

}  // namespace qv::query
