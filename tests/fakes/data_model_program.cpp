/*
 * Decodes a bind document and types its values by the rules of the PL/SQL query program, throwing
 * OraError with an Oracle error text where a value breaks them. read_binds runs the whole path:
 * uncompress turns base64 gzip into JSON, column_value reads the columns of each array element,
 * and typed_bind makes a Bind of them. SQL NULL is std::nullopt throughout, and an empty string
 * read from a column becomes NULL as well. The functions keep no state between calls, so the parts
 * can also be tested alone.
 */
#include "fakes/data_model_program.hpp"

#include <boost/json.hpp>

#include "core/codec/base64.hpp"
#include "core/codec/gzip.hpp"
#include "fakes/oracle_date.hpp"

namespace qv::fakes::program {

namespace {

constexpr std::size_t kDecodedAtOnce = 32000;  // characters UNCOMPRESS decodes in one go
// A multiple of 4, so in base64 without blanks each full piece holds 1925 whole groups and decodes
// by itself to 5775 bytes.
constexpr std::size_t kPiece = 7700;           // characters per piece above that
constexpr std::size_t kVarchar2Limit = 4000;   // bytes of a SQL VARCHAR2

constexpr std::string_view kUncompressLines[] = {
    "IF L_LEN > 32000 THEN",
    "L_CHARS := DBMS_LOB.SUBSTR(P_TEXT, 7700, L_POS);",
    "IF TRIM(L_CHARS) IS NOT NULL THEN",
    "L_BYTES := UTL_ENCODE.BASE64_DECODE(UTL_RAW.CAST_TO_RAW(L_CHARS));",
    "DBMS_LOB.WRITEAPPEND(L_BLOB, UTL_RAW.LENGTH(L_BYTES), L_BYTES);",
};
constexpr std::string_view kBindLines[] = {
    "FROM JSON_TABLE(UNCOMPRESS(P_PARAMS), '$.params[*]'",
    "IF B.TYPE = 'NUMBER' THEN",
    "DBMS_SQL.BIND_VARIABLE(L_CUR, B.NAME, TO_NUMBER(TO_CHAR(B.VAL)));",
    "ELSIF B.TYPE = 'DATE' AND B.FORMAT IS NULL THEN",
    "DBMS_SQL.BIND_VARIABLE(L_CUR, B.NAME, TO_DATE(TO_CHAR(B.VAL)));",
    "ELSIF B.TYPE = 'DATE' THEN",
    "DBMS_SQL.BIND_VARIABLE(L_CUR, B.NAME, TO_DATE(TO_CHAR(B.VAL), B.FORMAT));",
    "ELSIF DBMS_LOB.GETLENGTH(B.VAL) > 4000 THEN",
    "IF LENGTHB(L_VAL) > 4000 THEN",
};

// Only spaces count, so a piece holding a line break is not blank. Empty text is.
bool blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;  // what TRIM leaves NULL
}

std::string lz_uncompress(const std::string& blob) {
    auto plain = codec::gzip_decompress(blob);
    if (!plain) throw OraError("ORA-29294: A data error occurred during compression or uncompression.");
    return std::move(*plain);  // BLOB_TO_CLOB: the bytes as text
}

// TO_NUMBER: an optional sign, digits with at most one decimal point, an optional exponent; blanks
// around it are allowed.
std::string to_number(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) throw OraError("ORA-01722: invalid number");
    // Only the outer spaces go; one inside, as in "1 2", stops the scan early and is refused at
    // the end.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t at = 0, digits = 0;
    const auto run = [&] {
        std::size_t n = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at, ++n;
        return n;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    digits += run();
    // Digits on both sides of the point are added up, so ".5" and "5." are valid with one digit
    // each, while "." has none and fails.
    if (at < text.size() && text[at] == '.') ++at, digits += run();
    bool valid = digits > 0;
    if (valid && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent mark must be followed by digits: "1e5" and "1e-5" pass, "1e" and "1e+" do
        // not.
        valid = run() > 0;
    }
    // Text left over after the number makes it invalid, as in "12a". What is returned is the
    // trimmed input as written, so "1.50" stays "1.50".
    if (!valid || at != text.size()) throw OraError("ORA-01722: invalid number");
    return std::string(text);
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    auto bytes = codec::base64_decode(text, codec::Base64Spaces::Skip);
    if (!bytes) throw OraError("ORA-29261: bad argument (" + bytes.error() + ")");
    // Telling "no data" from data matters to write_append, which raises on NULL where appending an
    // empty string would pass unnoticed.
    if (bytes->empty()) return std::nullopt;  // an empty RAW is NULL
    return std::move(*bytes);
}

void write_append(std::string& blob, const std::optional<std::string>& bytes) {
    if (!bytes) throw OraError("ORA-21560: argument 2 is null, invalid, or out of range");
    blob += *bytes;
}

std::string uncompress(std::string_view encoded) {
    // Exactly 32000 characters still decode at once. A text of 32004 goes through the loop in five
    // pieces, four of 7700 and a last one of 1204.
    if (encoded.size() <= kDecodedAtOnce) return lz_uncompress(base64_decode(encoded).value_or(""));
    std::string blob;
    for (std::size_t at = 0; at < encoded.size(); at += kPiece) {
        const std::string_view chars = encoded.substr(at, kPiece);
        // A blank piece would decode to NULL and make write_append raise ORA-21560, so it is
        // skipped before decoding.
        if (blank(chars)) continue;
        write_append(blob, base64_decode(chars));
    }
    return lz_uncompress(blob);
}

// A varchar2_bytes of 0 declares a CLOB. The NAME column comes out as "NAME VARCHAR2(4000) PATH
// '$.NAME' ERROR ON ERROR NULL ON EMPTY".
std::string column_declaration(const JsonColumn& column) {
    const std::string type =
        column.varchar2_bytes ? "VARCHAR2(" + std::to_string(column.varchar2_bytes) + ")" : std::string("CLOB");
    std::string out = std::string(column.name) + " " + type + " PATH '$." + std::string(column.name) + "'";
    if (column.error_on_error) out += " ERROR ON ERROR NULL ON EMPTY";  // a missing member stays NULL
    return out;
}

// An element that is not an object has no members, so its columns read as NULL rather than
// raising. Only a member that is present but does not fit goes through failed, which raises or
// gives NULL by the column's error clause.
std::optional<std::string> column_value(const JsonColumn& column, const boost::json::value& element) {
    const auto* object = element.if_object();
    const auto* member = object ? object->if_contains(column.name) : nullptr;
    if (!member || member->is_null()) return std::nullopt;
    const auto failed = [&](const std::string& ora) -> std::optional<std::string> {
        if (column.error_on_error) throw OraError(ora);
        return std::nullopt;
    };
    if (member->is_object() || member->is_array()) return failed("ORA-40456: JSON_VALUE evaluated to non-scalar value");
    // Numbers and booleans are read as their JSON text, so 5 becomes "5" and true becomes "true";
    // strings are taken without their quotes.
    std::string text = member->is_string() ? std::string(member->get_string()) : boost::json::serialize(*member);
    if (text.empty()) return std::nullopt;  // Oracle keeps no empty strings
    // The limit counts bytes, not characters: 4000 bytes fit a VARCHAR2(4000) and 4001 do not. A
    // CLOB column has 0 here and skips the test.
    if (column.varchar2_bytes && text.size() > column.varchar2_bytes)
        return failed("ORA-40478: output value too large (maximum: " + std::to_string(column.varchar2_bytes) + ")");
    return text;
}

// The type is matched exactly, so a missing one, or "number" in lower case, is bound as text. A
// NULL value keeps its declared type and is never converted, so it cannot raise a number or date
// error.
Bind typed_bind(const std::optional<std::string>& name, const std::optional<std::string>& value,
                const std::optional<std::string>& type, const std::optional<std::string>& format,
                std::chrono::year_month_day today) {
    Bind bind{name.value_or(""), BindType::Varchar2, std::nullopt};
    if (type == "NUMBER") {
        bind.type = BindType::Number;
        if (value) bind.value = to_number(*value);
    } else if (type == "DATE") {
        bind.type = BindType::Date;
        if (value) {
            // today is passed in rather than read from the clock, so a caller can fix the date
            // that the conversion works with.
            auto date = oracle_to_date(*value, format ? std::string_view(*format) : kSessionDateFormat, today);
            if (!date) throw OraError(date.error());
            bind.value = std::move(*date);
        }
    } else {
        // Text of 4000 bytes stays Varchar2 and 4001 makes it a Clob; NULL stays Varchar2.
        if (value && value->size() > kVarchar2Limit) bind.type = BindType::Clob;
        bind.value = value;
    }
    return bind;
}

std::vector<Bind> read_binds(std::string_view p_params, std::chrono::year_month_day today) {
    const std::string document = uncompress(p_params);
    boost::json::value root;
    try {
        root = boost::json::parse(document);
    } catch (const std::exception& e) {
        // Parser exceptions are turned into OraError, so callers have one error type to handle for
        // the whole document.
        throw OraError(std::string("ORA-40441: JSON syntax error: ") + e.what());
    }
    std::vector<Bind> binds;
    const auto* object = root.if_object();
    const auto* params = object ? object->if_contains("params") : nullptr;
    // A document without a params array is not an error: it yields no rows and so no binds.
    if (!params || !params->is_array()) return binds;
    for (const auto& element : params->as_array()) {
        const auto column = [&](std::string_view name) {
            for (const auto& c : kBindColumns)
                if (c.name == name) return column_value(c, element);
            return std::optional<std::string>();
        };
        // Binds keep the order of the array, and repeated names are kept as separate entries.
        binds.push_back(typed_bind(column("NAME"), column("VAL"), column("TYPE"), column("FORMAT"), today));
    }
    return binds;
}

std::vector<std::string> mirrored_program_lines() {
    std::vector<std::string> lines(std::begin(kUncompressLines), std::end(kUncompressLines));
    lines.insert(lines.end(), std::begin(kBindLines), std::end(kBindLines));
    std::string columns = "COLUMNS (";
    // The loop must go by reference: the separator is left out where the element's address equals
    // the start of the array, and a copy would never match it.
    for (const auto& column : kBindColumns)
        columns += (&column == kBindColumns ? "" : ", ") + column_declaration(column);
    lines.push_back(columns + ")))");
    return lines;
}

}  // namespace qv::fakes::program
