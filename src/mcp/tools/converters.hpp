// mcp/tools/converters.hpp — answer pieces the database and Integration Cloud tools build from what a
// service sent: a database object's source lines joined, and one record of an exported lookup as an
// object. (The SQL tools' columns and rows are data/sql_page.hpp's.)
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <span>
#include <string>
#include <vector>

namespace qv::mcp {

// Appends each row's "text" member: a string as it is, another non-null value as its JSON text, nothing
// when absent or null. No separator: the line breaks are the rows' own.
void append_row_texts(std::string& text, std::span<const boost::json::value> rows);

// Names and fields paired by position, as far as the shorter list reaches: each name trimmed, each field
// as read; a name given twice keeps the later field.
boost::json::object pair_names_with_values(std::span<const std::string> names, std::span<const std::string> fields);

}  // namespace qv::mcp
