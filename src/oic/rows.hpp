// oic/rows.hpp — Integration Cloud list answers as uniform rows: a fixed set of keys per kind (keys in
// ascending byte order, every key present, texts always texts), whatever shape and version of the answer;
// the substring filter of the paged lists; and the column names of a lookup. Pure: reads parsed values.
// A row can be built as a value or written straight from its item as JSON text; both give the same bytes.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::json {
class Writer;
}

namespace qv::oic {

using Row = boost::json::object;
using Rows = std::vector<Row>;

enum class RowKind { Integration, Lookup, AdapterConnection, Instance };

// One item's row of that kind, built with its keys in order (no sorting).
Row build_row(RowKind kind, const boost::json::value& item);
// The same row written as an object with the writer, read straight from the item (no row is built):
// the bytes the sorted writer gives for `build_row`'s row.
void write_row(json::Writer& writer, RowKind kind, const boost::json::value& item);

// One row per element of the answer's `items` (none when the answer or `items` has another shape).
Rows read_integration_items(const boost::json::value& answer);
Rows read_lookup_items(const boost::json::value& answer);
Rows read_connection_items(const boost::json::value& answer);
Rows read_instance_items(const boost::json::value& answer);

Row integration_row(const boost::json::value& item);
Row lookup_row(const boost::json::value& item);
Row adapter_connection_row(const boost::json::value& item);
Row instance_row(const boost::json::value& item);

// created, createdBy, lastUpdated, lastUpdatedBy, in the order lastUpdated, lastUpdatedBy, created,
// createdBy.
std::vector<std::pair<std::string_view, boost::json::value>> oic_audit_fields(const boost::json::value& item);
// The first of the two keys whose value is a non-empty string; else "".
std::string first_nonempty_text(const boost::json::value& item, std::string_view first, std::string_view second);
// The `value` text of the first tracking whose `primary` is true (or, with `primary` false, is not true).
std::optional<std::string> tracking_value(const boost::json::array& trackings, bool primary);

// Whether the row's `name`, else its `adapterType`, holds the filter, both lower-cased (full Unicode).
bool oic_row_matches_filter(const Row& row, std::string_view filter);
// The same for the row of that kind that the item would give, without building it.
bool oic_item_matches_filter(RowKind kind, const boost::json::value& item, std::string_view filter);

// The column names of a lookup: a string as it is, an object's string `name`; anything else is skipped.
std::vector<std::string> lookup_column_names(const boost::json::array& columns);

}  // namespace qv::oic
