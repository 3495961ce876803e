// fakes/data_model_program.hpp — the stand-in's counterpart of the query program in the data model
// document (resources/velisto/_datamodel.xdm): how the statement pieces and the bind document decode
// (UNCOMPRESS), how the bind document's columns read (its JSON_TABLE) and how each bind value is typed
// before DBMS_SQL binds it. The program's lines that these rules stand for are listed with them, and the
// stand-in's tests check that the document still holds them: a change to the program has its
// counterpart here.
#pragma once
#include <boost/json/value.hpp>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fakes::program {

// An Oracle error inside the program's protected block, which raises it again as ORA-20001.
struct OraError : std::runtime_error {
    explicit OraError(const std::string& message, int position = 0)
        : std::runtime_error(message), parse_position(position) {}
    int parse_position;  // DBMS_SQL.LAST_ERROR_POSITION
};

// UNCOMPRESS: gzip data in base64 back to its text. Up to 32000 characters decode at once; a longer
// text decodes in pieces of 7700 appended to a BLOB, skipping blank pieces.
std::string uncompress(std::string_view encoded);
// UTL_ENCODE.BASE64_DECODE: blanks are passed over; a text without data gives NULL.
std::optional<std::string> base64_decode(std::string_view text);
// DBMS_LOB.WRITEAPPEND of a decoded piece: appending NULL raises ORA-21560.
void write_append(std::string& blob, const std::optional<std::string>& bytes);

// One column of the program's JSON_TABLE over "$.params[*]".
struct JsonColumn {
    std::string_view name;
    std::size_t varchar2_bytes;  // VARCHAR2(n); 0 for CLOB
    bool error_on_error;         // ERROR ON ERROR; otherwise the default, NULL ON ERROR
};
inline constexpr JsonColumn kBindColumns[] = {
    {"NAME", 4000, true},
    {"VAL", 0, true},
    {"TYPE", 4000, true},
    {"FORMAT", 4000, true},
};
// The column as the program declares it, e.g. "VAL CLOB PATH '$.VAL' ERROR ON ERROR NULL ON EMPTY".
std::string column_declaration(const JsonColumn& column);
// The column's value in one array element: NULL when the member is missing, JSON null or empty; a value
// that does not fit the column raises or is NULL, as the column's error clause says.
std::optional<std::string> column_value(const JsonColumn& column, const boost::json::value& element);

enum class BindType { Number, Date, Varchar2, Clob };
struct Bind {
    std::string name;  // as NAME holds it, with its ":"
    BindType type;
    std::optional<std::string> value;  // the number's text, the ISO date, or the text; none is NULL
};
// One row of the JSON_TABLE typed as the program types it: TO_NUMBER for "NUMBER", TO_DATE by FORMAT or
// else by the session's default format for "DATE", otherwise text, as a CLOB when over 4000 bytes.
Bind typed_bind(const std::optional<std::string>& name, const std::optional<std::string>& value,
                const std::optional<std::string>& type, const std::optional<std::string>& format,
                std::chrono::year_month_day today);
// The bind document as it arrives in P_PARAMS: uncompressed, read through the columns, typed.
std::vector<Bind> read_binds(std::string_view p_params, std::chrono::year_month_day today);

// The program's lines that the rules above stand for, as the document writes them (spacing aside).
std::vector<std::string> mirrored_program_lines();

}  // namespace qv::fakes::program
