// oic/lookup_export.hpp — a lookup's export (a ZIP holding a domain value map document or a CSV file, or
// either of them bare) read into rows keyed by column name. Pure; everything is held in memory, and a
// ZIP inside the export is read at most one level down, within the archive limit for the whole.
#pragma once
#include <boost/json/object.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace qv::oic {

namespace text {
inline constexpr std::string_view kLookupNotZip = "lookup export is not a readable zip: ";
inline constexpr std::string_view kLookupNoMember = "lookup export zip holds no .dvm or .csv file";
inline constexpr std::string_view kLookupNotXml = "lookup export is not well-formed XML: ";
inline constexpr std::string_view kLookupTooDeep = "lookup export zip nests too deeply";
}  // namespace text

// One object per row, keys in ascending byte order, values as texts. `known_columns` (the lookup's
// column names, possibly none) pick out the header line of a CSV export.
Result<std::vector<boost::json::object>> parse_lookup_export(std::string_view bytes,
                                                             const std::vector<std::string>& known_columns);

}  // namespace qv::oic
