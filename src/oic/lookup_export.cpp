/*
 * Tells an export's format from its first bytes and reads it into one JSON object per row. The
 * entry point calls read_export at depth 0. Bytes that begin with "PK" go to read_zip, which
 * unpacks one member and hands it back to read_export, so the two call each other until plain text
 * is reached. That text goes to the XML reader or the CSV reader, and both collect a row in a
 * sorted map before to_object copies it out. Depth and remaining budget travel as arguments; no
 * state is shared between calls.
 */
#include "oic/lookup_export.hpp"

#include <algorithm>
#include <map>
#include <pugixml.hpp>

#include "core/csv/csv.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"

namespace qv::oic {

namespace {

using Cells = std::map<std::string, std::string>;  // column → cell; a later column of one name wins
using LookupRows = std::vector<boost::json::object>;

// An export ZIP may hold one more ZIP; the archive limit counts both together.
constexpr int kMaxZipDepth = 2;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

boost::json::object to_object(const Cells& cells) {
    boost::json::object row;
    row.reserve(cells.size());
    for (const auto& [name, value] : cells)  // std::map keeps byte order
        row.emplace(name, value);
    return row;
}

bool is_lookup_member(std::string_view name) {
    return name.ends_with(".dvm") || name.ends_with(".csv") || name.ends_with(".xml");
}

// Cells are matched to columns by position: the nth `cell` of a row gets the nth name from the
// `column` elements. Column names are taken as written, without trimming.
Result<LookupRows> read_dvm(std::string_view text) {
    pugi::xml_document doc;
    if (auto parsed = xml::parse(doc, text); !parsed) return fail(std::string(text::kLookupNotXml) + parsed.error());
    std::vector<std::string> columns;
    for (const auto& column : xml::elements_named(doc, "column"))
        columns.emplace_back(column.attribute("name").value());
    LookupRows rows;
    for (const auto& row : xml::elements_named(doc, "row")) {
        Cells cells;
        std::size_t i = 0;
        // Other nodes between the cells are skipped without advancing `i`, so white space or
        // comments do not shift the columns. Cells beyond the last column are dropped, and a row
        // with 2 cells under 3 columns has only 2 keys.
        for (auto cell = row.first_child(); cell && i < columns.size(); cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element || xml::local_name(cell) != "cell") continue;
            cells[columns[i++]] = std::string(xml::element_text(cell).value_or(""));
        }
        rows.push_back(to_object(cells));
    }
    return rows;
}

bool is_dvm_marker(std::string_view field) {
    const std::string_view t = unicode::trim_white_space(field);
    // Setting bit 0x20 lower-cases an ASCII letter ('D' is 0x44, 'd' is 0x64), so "DVM" and "Dvm"
    // match too. The size test comes first and keeps the indexing in range.
    return t.size() == 3 && (t[0] | 0x20) == 'd' && (t[1] | 0x20) == 'v' && (t[2] | 0x20) == 'm';
}

// Same number of fields, same order, same case; only white space around the record's own fields is
// forgiven.
bool is_known_header(const std::vector<std::string>& record, const std::vector<std::string>& known) {
    if (record.size() != known.size()) return false;
    for (std::size_t i = 0; i < known.size(); ++i)
        if (unicode::trim_white_space(record[i]) != known[i]) return false;
    return true;
}

LookupRows read_csv(std::string_view text, const std::vector<std::string>& known) {
    const auto records = csv::read_records(text);
    if (records.empty()) return {};
    // The record count stands for "no header found yet"; it also stops the search at the first
    // match.
    std::size_t header = records.size();
    if (!known.empty())
        for (std::size_t i = 0; i < records.size() && header == records.size(); ++i)
            if (is_known_header(records[i], known)) header = i;
    // Without a match the first record is the header, or the second when the first starts with the
    // marker. Records before the header never become rows.
    if (header == records.size()) header = !records[0].empty() && is_dvm_marker(records[0][0]) ? 1 : 0;
    LookupRows rows;
    if (header >= records.size()) return rows;  // a "dvm" line alone
    const auto& names = records[header];
    for (std::size_t r = header + 1; r < records.size(); ++r) {
        const auto& fields = records[r];
        // True as well for a record with no fields. A field holding just a space is not empty, so
        // such a record is kept.
        const bool all_empty = std::all_of(fields.begin(), fields.end(), [](const auto& f) { return f.empty(); });
        if (all_empty) continue;
        Cells cells;
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
            cells[std::string(unicode::trim_white_space(names[i]))] = fields[i];
        rows.push_back(to_object(cells));
    }
    return rows;
}

Result<LookupRows> read_export(std::string_view bytes, const std::vector<std::string>& known, int zip_depth,
                               std::uint64_t budget);

Result<LookupRows> read_zip(std::string_view bytes, const std::vector<std::string>& known, int zip_depth,
                            std::uint64_t budget) {
    // The outer ZIP arrives with depth 1 and one inside it with depth 2; a third level has 3 and
    // fails before it is opened.
    if (zip_depth > kMaxZipDepth) return fail(text::kLookupTooDeep);
    auto archive = zip::Reader::open(bytes, budget);
    if (!archive) return fail(std::string(text::kLookupNotZip) + archive.error());
    for (std::size_t i = 0; i < archive->size(); ++i) {
        if (!is_lookup_member(archive->name(i))) continue;
        auto member = archive->read(i);
        if (!member) return fail(member.error());
        // The first member with a fitting name decides the result, even when it fails or gives no
        // rows. Its content, not its name, then selects the reader.
        return read_export(*member, known, zip_depth, budget - archive->unpacked());
    }
    return fail(text::kLookupNoMember);
}

Result<LookupRows> read_export(std::string_view bytes, const std::vector<std::string>& known, int zip_depth,
                               std::uint64_t budget) {
    if (bytes.size() >= 2 && bytes.starts_with("PK")) return read_zip(bytes, known, zip_depth + 1, budget);
    std::string text = unicode::lossy_utf8(std::string(bytes));
    // A view into `text`, which must outlive both readers; they copy what they keep into the rows.
    std::string_view rest = text;
    // A mark left in place would hide the '<' tested below or become part of the first column
    // name.
    while (rest.starts_with(kByteOrderMark))
        rest.remove_prefix(kByteOrderMark.size());
    if (unicode::trim_white_space(rest).starts_with('<')) return read_dvm(rest);
    return read_csv(rest, known);
}

}  // namespace

Result<std::vector<boost::json::object>> parse_lookup_export(std::string_view bytes,
                                                             const std::vector<std::string>& known_columns) {
    return read_export(bytes, known_columns, 0, zip::kMaxUncompressedBytes);
}

}  // namespace qv::oic
