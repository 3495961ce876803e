// query/report_rewrite.hpp — the program's report archive made over for one user: the template author's
// name replaced by the user's in every text member, and any security or access-control settings a
// report definition can carry removed. Pure: bytes in, bytes out.
#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kReadTemplateFailed = "Failed to read report template zip: ";
inline constexpr std::string_view kReadReportDefinitionFailed = "Failed to read _report.xdo: ";
inline constexpr std::string_view kNoTemplateOwner =
    "Could not find the template owner's dataModel reference in _report.xdo \u2014 template format may have "
    "changed.";
inline constexpr std::string_view kFinalizeFailed = "Failed to finalize rewritten zip: ";
}  // namespace text

// The user name goes in XML-escaped, and percent-encoded where it follows "%7E" (the catalog path in
// the report's metadata), so no user name can change the structure of what it lands in.
Result<std::string> rewrite_report_template(std::string_view archive, std::string_view username);

// Every occurrence of `author` (compared in lower case, inside longer words too) replaced by the user
// name, escaped for where it lands; replaced text is never searched again.
std::string replace_author(std::string_view text, std::string_view author, std::string_view username);

}  // namespace qv::query
