/*
 * Rebuilds the archive in two passes: the first takes the author's name from the data model URL in
 * `_report.xdo`, the second reads each member again and writes it to a new archive. The name must
 * be known before anything is written, since the definition may stand behind other members that
 * carry it. Matching runs on a lower-cased copy whose offsets lead back to the original, so text
 * outside the matches keeps its case and bytes. The first failure ends the run without a partial
 * archive.
 */
#include "query/report_rewrite.hpp"

#include <re2/re2.h>

#include <array>
#include <vector>

#include "core/http/encoding.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "core/zip/zip.hpp"
#include "query/runreport_request.hpp"

namespace qv::query {

namespace {

constexpr std::string_view kReportDefinition = "_report.xdo";
// Captures one path segment: `<dataModel url="/~ann/Velisto/` gives "ann".
constexpr std::string_view kDataModelReference = R"((?i)<dataModel\s+url="/~([^/"]+)/Velisto/)";
constexpr std::string_view kAttributeRemoval = R"((?i)\s+(?:permission|securityMask|accessMask)\s*=\s*"[^"]*")";
constexpr std::array<std::string_view, 7> kRemovedElements = {
    "security", "permission", "owner", "securityModel", "accessControl", "privileges", "reportACL",
};

// Folds A to Z only; any other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Needs `at` inside the text. A lead byte of 0xC3 gives 2, a stray continuation byte 1, and a
// sequence cut off by the end of the text is clamped to what is left.
std::size_t code_point_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, text.size() - at);
}

// The lower-cased text and, for each of its bytes, where the code point it came from starts in the
// original; lower-casing may change a code point's length, so positions are mapped, not assumed.
struct Lowered {
    std::string text;
    std::vector<std::size_t> origin;  // one more entry than text: the end
};

Lowered lower_with_origins(std::string_view text) {
    Lowered out;
    out.text.reserve(text.size());
    out.origin.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = code_point_length(text, at);
        const std::string piece = unicode::lower_case(text.substr(at, n));
        out.text += piece;
        // If a 2-byte code point at 5 lower-cases to 3 bytes, this adds 5, 5, 5 and the next code
        // point starts at 7.
        out.origin.insert(out.origin.end(), piece.size(), at);
        at += n;
    }
    out.origin.push_back(text.size());
    return out;
}

// Characters that end in "%7E" stand in a percent-encoded catalog path.
bool in_encoded_path(std::string_view text, std::size_t at) {
    return at >= 3 && ascii_iequals(text.substr(at - 3, 3), "%7E");
}

std::string transform_text(std::string_view text, std::string_view author, std::string_view username) {
    std::string out = replace_author(text, author, username);
    for (const auto name : kRemovedElements) {
        // The `\b` keeps "security" from matching `<securityModel>`, which has its own entry; `s`
        // lets the content span lines, and the lazy `.*?` stops at the first closing tag.
        const std::string pattern = "(?is)<" + std::string(name) + "\\b[^>]*>.*?</" + std::string(name) + ">";
        RE2::GlobalReplace(&out, RE2(pattern), "");
    }
    RE2::GlobalReplace(&out, RE2(std::string(kAttributeRemoval)), "");
    return out;
}

}  // namespace

std::string replace_author(std::string_view text, std::string_view author, std::string_view username) {
    // An empty name would be found at every position, so the text goes back unchanged.
    if (author.empty()) return std::string(text);
    const Lowered lowered = lower_with_origins(text);
    const std::string needle = unicode::lower_case(author);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // in the original text
    std::size_t search = 0;  // in the lowered text
    for (;;) {
        const std::size_t hit = lowered.text.find(needle, search);
        if (hit == std::string::npos) break;
        const std::size_t begin = lowered.origin[hit];
        const std::size_t end_lowered = hit + needle.size();
        // The match covers every code point it touches, the last one included.
        const std::size_t last = lowered.origin[end_lowered - 1];
        const std::size_t end = last + code_point_length(text, last);
        // A match can end inside the lowered bytes of one code point and the next begin there,
        // which maps back before `copied`; one byte further on, the search still advances.
        if (begin < copied) {  // overlaps the previous replacement: skip it
            search = hit + 1;
            continue;
        }
        out.append(text.substr(copied, begin - copied));
        // The context is read from the original text, not from `out`: in "%7EBob" the match begins
        // at 3 and the three characters before it select percent-encoding.
        out += in_encoded_path(text, begin) ? http::percent_encode_segment(username) : xml_escape(username);
        copied = end;
        search = end_lowered;
    }
    out.append(text.substr(copied));
    return out;
}

Result<std::string> rewrite_report_template(std::string_view archive, std::string_view username) {
    auto reader = zip::Reader::open(archive);
    if (!reader) return fail(std::string(text::kReadTemplateFailed) + reader.error());

    std::optional<std::string> author;
    for (std::size_t i = 0; i < reader->size(); ++i) {
        if (!ascii_iequals(reader->name(i), kReportDefinition)) continue;
        auto bytes = reader->read(i);
        if (!bytes) return fail(bytes.error());
        if (!unicode::is_valid_utf8(*bytes))
            return fail(std::string(text::kReadReportDefinitionFailed) + "stream did not contain valid UTF-8");
        std::string found;
        if (RE2::PartialMatch(*bytes, RE2(std::string(kDataModelReference)), &found)) author = std::move(found);
        // Only the first entry of that name is consulted, whether or not it held a reference.
        break;
    }
    if (!author) return fail(text::kNoTemplateOwner);

    zip::Writer writer;
    for (std::size_t i = 0; i < reader->size(); ++i) {
        const std::string name = reader->name(i);
        auto bytes = reader->read(i);
        if (!bytes) return fail(bytes.error());
        // Members that aren't valid UTF-8, such as images, go over byte for byte; the move happens
        // only on that branch, after the check has read the bytes.
        std::string content =
            unicode::is_valid_utf8(*bytes) ? transform_text(*bytes, *author, username) : std::move(*bytes);
        auto added = writer.add(name, std::move(content), reader->method(i));
        if (!added) {
            if (added.error().data) return fail("Failed to write " + name + "'s contents: " + added.error().text);
            return fail("Failed to write " + name + " into rewritten zip: " + added.error().text);
        }
    }
    auto finished = writer.finish();
    if (!finished) return fail(std::string(text::kFinalizeFailed) + finished.error());
    return finished;
}

}  // namespace qv::query
