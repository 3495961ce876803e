#include "query/report_output.hpp"

#include <array>
#include <charconv>
#include <unordered_map>

#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "core/xml/names.hpp"
#include "core/xml/pull_reader.hpp"

namespace qv::query {

namespace {

constexpr std::string_view kColSet = "__TELKACOLSET__";
constexpr std::string_view kRowSet = "__TELKAROWSET__";
constexpr std::string_view kCol = "COL";
constexpr std::string_view kRow = "ROW";
// The children of a COL that describe the column, in the order of `ColumnTexts`.
constexpr std::array<std::string_view, 4> kColumnFields = {"NAME", "TYPE", "TYPENAME", "MAXLEN"};

std::optional<std::int64_t> parse_int(const std::optional<std::string>& text) {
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

std::string length_label(std::string_view base, const std::optional<std::int64_t>& max_len) {
    if (max_len && *max_len > 0) return std::string(base) + "(" + std::to_string(*max_len) + ")";
    return std::string(base);
}

// The trimmed text, or none when it is only white space.
std::optional<std::string> trimmed(std::string_view text) {
    const std::string_view t = unicode::trim_white_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The walk over the document. The column set and the row set are followed on their own, each by the
// depth of its element, since either may stand anywhere (even inside the other). Cells are kept under
// an id of their name until the end, when the names become columns: the column set may come after the
// rows that use it.
class OutputReader {
public:
    OutputReader(char* data, std::size_t size) : xml_(data, size) {}

    Result<ReportPage> read() {
        for (;;) {
            switch (xml_.next()) {
                case xml::PullReader::Event::Start:
                    first_child(std::nullopt);
                    ++depth_;
                    if (!start(xml::local_name(xml_.name()))) return fail(text::kTooManyColumns);
                    break;
                case xml::PullReader::Event::Text:
                    first_child(xml_.text());
                    break;
                case xml::PullReader::Event::End:
                    first_child(std::nullopt);
                    if (!end()) return fail(text::kTooManyColumns);
                    --depth_;
                    break;
                case xml::PullReader::Event::Done:
                    return finish();
                case xml::PullReader::Event::Error:
                    return fail(std::string(text::kReportNotXml) + xml_.error());
            }
        }
    }

private:
    static constexpr std::uint32_t kTooMany = UINT32_MAX;

    // An element's text is its first child node when that is text: a cell or a COL field that has just
    // started takes the text that comes next, or none when an element or its end comes first.
    void first_child(std::optional<std::string_view> text) {
        if (cell_pending_) {
            rows_.add_cell(cell_name_, text);
            cell_pending_ = false;
        }
        if (field_pending_) {
            *field_pending_ = text ? trimmed(*text) : std::nullopt;
            field_pending_ = nullptr;
        }
    }

    bool start(std::string_view local) {
        if (colset_depth_ == 0) {
            if (!colset_seen_ && local == kColSet) {
                colset_seen_ = true;
                colset_depth_ = depth_;
            }
        } else if (depth_ == colset_depth_ + 1) {
            in_col_ = local == kCol;
            col_ = {};
            fields_seen_ = {};
        } else if (in_col_ && depth_ == colset_depth_ + 2) {
            for (std::size_t f = 0; f < kColumnFields.size(); ++f) {
                if (local != kColumnFields[f] || fields_seen_[f]) continue;
                fields_seen_[f] = true;  // a later child of the same name is never looked at
                field_pending_ = &field(f);
            }
        }

        if (rowset_depth_ == 0) {
            if (!rowset_seen_ && local == kRowSet) {
                rowset_seen_ = true;
                rowset_depth_ = depth_;
            }
        } else if (depth_ == rowset_depth_ + 1) {
            in_row_ = local == kRow;
            if (in_row_) {
                rows_.add_row();
                position_ = 0;
            }
        } else if (in_row_ && depth_ == rowset_depth_ + 2) {
            cell_name_ = intern(local, position_++);
            if (cell_name_ == kTooMany) return false;
            cell_pending_ = true;
        }
        return true;
    }

    bool end() {
        if (colset_depth_ != 0) {
            if (depth_ == colset_depth_) {
                colset_depth_ = 0;
                in_col_ = false;
            } else if (in_col_ && depth_ == colset_depth_ + 1) {
                in_col_ = false;
                if (auto column = column_meta_from_bip(col_)) {
                    if (columns_.size() == kMaxReportColumns) return false;
                    columns_.push_back(std::move(*column));
                }
            }
        }
        if (rowset_depth_ != 0) {
            if (depth_ == rowset_depth_) {
                rowset_depth_ = 0;
                in_row_ = false;
            } else if (in_row_ && depth_ == rowset_depth_ + 1) {
                in_row_ = false;
            }
        }
        return true;
    }

    std::optional<std::string>& field(std::size_t f) {
        switch (f) {
            case 0:
                return col_.name;
            case 1:
                return col_.type;
            case 2:
                return col_.type_name;
            default:
                return col_.max_len;
        }
    }

    // The id of a cell's element name: one per decoded name, so that a later cell of the same column
    // replaces an earlier one however its name was escaped. Rows usually repeat one layout, so the
    // name the previous row had at this position is tried before the tables.
    std::uint32_t intern(std::string_view element, std::size_t position) {
        if (position < layout_.size() && layout_[position].first == element) return layout_[position].second;
        auto it = ids_.find(element);
        if (it == ids_.end()) {
            if (ids_.size() == kMaxReportColumns) return kTooMany;
            std::string decoded = decode_xml_name(element);
            const auto [named, added] = named_.try_emplace(decoded, static_cast<std::uint32_t>(names_.size()));
            if (added) names_.push_back(std::move(decoded));
            it = ids_.emplace(element, named->second).first;
        }
        if (position < layout_.size())
            layout_[position] = *it;
        else if (position == layout_.size() && position < kMaxReportColumns)
            layout_.push_back(*it);
        return it->second;
    }

    Result<ReportPage> finish() {
        if (!colset_seen_) return fail(text::kNotVelistoFormat);
        // The name tables are done with; their memory goes before the columns grow.
        ids_ = {};
        named_ = {};
        layout_ = {};
        columns_.reserve(columns_.size() + names_.size());
        // Each cell name to its column: the first column of that decoded name, or an unknown column
        // appended in the order the rows first show the names.
        std::unordered_map<std::string, std::uint32_t> by_name;
        for (std::size_t i = 0; i < columns_.size(); ++i)
            by_name.try_emplace(columns_[i].name, static_cast<std::uint32_t>(i));
        std::vector<std::uint32_t> to(names_.size());
        bool moved = false;
        for (std::size_t id = 0; id < names_.size(); ++id) {
            auto it = by_name.find(names_[id]);
            if (it == by_name.end()) {
                it = by_name.emplace(names_[id], static_cast<std::uint32_t>(columns_.size())).first;
                columns_.push_back(unknown_column_meta(names_[id]));
            }
            to[id] = it->second;
            moved = moved || to[id] != id;
        }
        if (moved) rows_.move_columns(to);
        return ReportPage{std::move(columns_), std::move(rows_)};
    }

    xml::PullReader xml_;
    std::size_t depth_ = 0;

    bool colset_seen_ = false;
    std::size_t colset_depth_ = 0;  // while inside the column set
    bool in_col_ = false;
    ColumnTexts col_;
    std::array<bool, 4> fields_seen_{};
    std::optional<std::string>* field_pending_ = nullptr;
    std::vector<ColumnMeta> columns_;

    bool rowset_seen_ = false;
    std::size_t rowset_depth_ = 0;  // while inside the row set
    bool in_row_ = false;
    std::size_t position_ = 0;  // of the next cell in its row
    bool cell_pending_ = false;
    std::uint32_t cell_name_ = 0;
    std::vector<std::string> names_;  // decoded cell names, by id, in the order rows first show them
    std::unordered_map<std::string, std::uint32_t> named_;
    std::unordered_map<std::string_view, std::uint32_t> ids_;         // element names (in the document) to ids
    std::vector<std::pair<std::string_view, std::uint32_t>> layout_;  // the previous row, by position
    Rows rows_;                                                       // columns are name ids until `finish`
};

}  // namespace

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
                unicode::append_utf8(out, *c);
                pos = at + 2 + 9;
                continue;
            }
        }
        if (rest.size() >= 5 && rest[4] == '_') {
            if (const auto c = scalar(rest, 4)) {
                unicode::append_utf8(out, *c);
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

std::optional<ColumnMeta> column_meta_from_bip(const ColumnTexts& col) {
    if (!col.name) return std::nullopt;
    ColumnMeta c;
    c.name = *col.name;
    c.type_code = parse_int(col.type);
    c.type_name = col.type_name;
    c.max_len = parse_int(col.max_len);
    apply_type(c);
    return c;
}

Result<ReportPage> read_report_output(char* data, std::size_t size) {
    return OutputReader(data, size).read();
}

}  // namespace qv::query
