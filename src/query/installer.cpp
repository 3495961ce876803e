/*
 * Makes sure that two catalog objects stand in the user's own folder, the data model first and the
 * report second. For each, it looks the path up, uploads an archive only when the lookup finds
 * nothing, and notes the outcome. The first failure ends the run without undoing anything: a data
 * model uploaded before the report failed stays, and the next run can find it and carry on from
 * there.
 */
#include "query/installer.hpp"

#include "connections/operations.hpp"
#include "core/json/errors.hpp"
#include "core/log/log.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "query/report_rewrite.hpp"
#include "query/velisto_archives.hpp"
#include "query/velisto_objects.hpp"

namespace qv::query {

namespace {

constexpr std::string_view kLog = "velisto_objects";

// A name that no catalog path can hold: it would split the path, or is not text at all.
bool fits_a_catalog_path(std::string_view username) {
    if (!unicode::is_valid_utf8(username)) return false;
    // Comparing single bytes is enough, since each byte of a multi-byte UTF-8 character is 0x80 or
    // above and can't look like "/" or a control character.
    for (const char c : username) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

}  // namespace

Result<CatalogInstallResult> install_velisto_objects(const connections::Connection& connection) {
    const std::string& username = connection.username;
    // Trimming serves this test only: the folder below uses the name as stored, including spaces
    // around it.
    if (unicode::trim_white_space(username).empty()) return fail(text::kNoUsername);
    if (!fits_a_catalog_path(username)) return fail(text::kUsernameNotAPath);

    CatalogInstallResult result;
    result.folder = "/~" + username + "/" + std::string(kVelistoFolderName);
    const std::string dm_path = result.folder + "/" + std::string(kDatamodelObjectName);
    const std::string report_path = result.folder + "/" + std::string(kReportObjectName);

    log::line(kLog, "start (connection={} auth_type={} username={} folder={})", connection.nickname,
              connection.auth_type, json::debug_quoted(username), result.folder);

    auto dm_found = catalog_folder_contents(connection, dm_path);
    if (!dm_found) return fail(dm_found.error());
    // Both flags come from the lookup, before the upload. If the upload fails, the function
    // returns the error and this result is dropped, so created is not reported for an object that
    // did not go up.
    result.dm = {*dm_found, !*dm_found};
    log::line(kLog, "DM existed={} at {}", *dm_found, dm_path);
    if (!*dm_found) {
        const std::string_view archive = datamodel_archive();
        log::line(kLog, "uploading DM ({} bytes) to {}", archive.size(), dm_path);
        if (auto up = catalog_upload_object(connection, dm_path, kDatamodelObjectType, archive); !up)
            return fail(up.error());
        log::line(kLog, "DM upload OK");
    }

    auto report_found = catalog_folder_contents(connection, report_path);
    if (!report_found) return fail(report_found.error());
    result.report = {*report_found, !*report_found};
    log::line(kLog, "report existed={} at {}", *report_found, report_path);
    if (!*report_found) {
        const std::string_view stored = report_archive();
        // The report depends on the username and is rewritten before it goes up, which is why the
        // log gives two sizes; the data model is uploaded as stored.
        auto rewritten = rewrite_report_template(stored, username);
        if (!rewritten) return fail(rewritten.error());
        log::line(kLog, "uploading report ({} bytes, rewritten from {} bytes) to {}", rewritten->size(), stored.size(),
                  report_path);
        if (auto up = catalog_upload_object(connection, report_path, kReportObjectType, *rewritten); !up)
            return fail(up.error());
        log::line(kLog, "report upload OK");
    }
    return result;
}

Result<CatalogInstallResult> ensure_velisto_objects(const store::DataDir& dir,
                                                    const std::optional<std::string>& connection_id) {
    // The view points into the caller's string, which outlives this call.
    auto connection = connections::active_connection(
        dir, connection_id ? std::optional<std::string_view>(*connection_id) : std::nullopt);
    if (!connection) return fail(connection.error());
    return install_velisto_objects(*connection);
}

}  // namespace qv::query
