// metadata/export_records.hpp — the records of an export: the page's request `ExportRequest`, the reply
// `ExportResult`, the progress event's payload `ExportProgress`, and the run's constants.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "query/records.hpp"

namespace qv::metadata {

namespace format {  // the request's `format`, compared exactly
inline constexpr std::string_view kCsv = "csv";
inline constexpr std::string_view kXlsx = "xlsx";
}  // namespace format

// The first page is small, so that the header and the first progress come quickly; later pages hold
// about PAGE_BYTES_TARGET of text.
inline constexpr std::uint32_t kFirstPageRows = 5000;
inline constexpr std::uint64_t kPageBytesTarget = 10 * 1024 * 1024;
inline constexpr std::uint32_t kMinPageRows = 2000;
inline constexpr std::uint32_t kMaxPageRows = 25000;
// A sheet's 1,048,576 rows less the header row.
inline constexpr std::uint64_t kXlsxMaxDataRows = 1048575;

struct ExportRequest {
    std::string sql;
    std::vector<query::QueryParam> params;
    std::string path;
    std::string format;
    std::uint64_t max_rows = 0;  // a whole number in the JSON: 5.0 and 5e0 are refused
    std::optional<std::string> delimiter;
    std::optional<std::string> connection_id;

    static constexpr std::string_view json_name = "ExportRequest";
    static constexpr auto json_fields() {
        // In the array form `delimiter` and `connectionId` may be left off the end.
        return std::tuple{
            json::required("sql", &ExportRequest::sql),
            json::defaulted("params", &ExportRequest::params),
            json::required("path", &ExportRequest::path),
            json::required("format", &ExportRequest::format),
            json::required("maxRows", &ExportRequest::max_rows),
            json::defaulted("delimiter", &ExportRequest::delimiter),
            json::defaulted("connectionId", &ExportRequest::connection_id),
        };
    }
};

struct ExportResult {
    std::uint64_t rows = 0;   // rows handed to the writer
    std::uint32_t pages = 0;  // pages fetched, an empty last page included
    std::string path;         // the request's, unchanged
    bool cancelled = false;   // stopped because the cancel flag was raised
    bool capped = false;      // a full page brought `rows` to the limit

    static constexpr std::string_view json_name = "ExportResult";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("rows", &ExportResult::rows),     json::required("pages", &ExportResult::pages),
            json::required("path", &ExportResult::path),     json::required("cancelled", &ExportResult::cancelled),
            json::required("capped", &ExportResult::capped),
        };
    }
    bool operator==(const ExportResult&) const = default;
};

struct ExportProgress {
    std::uint64_t rows = 0;   // written so far
    std::uint32_t pages = 0;  // fetched so far

    static constexpr std::string_view json_name = "ExportProgress";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("rows", &ExportProgress::rows),
            json::required("pages", &ExportProgress::pages),
        };
    }
    bool operator==(const ExportProgress&) const = default;
};

}  // namespace qv::metadata
