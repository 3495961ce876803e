/*
 * Writes chosen connections to a JSON document limited to the fields of SharedConnection, and
 * reads such a document back as raw entries. Reading runs from a size-capped file read through the
 * UTF-8, JSON, format, version and array checks, and the first one that fails decides the error
 * text. Entries are not validated one by one here, so a single bad entry does not refuse the file.
 */
#include "connections/exchange.hpp"

#include <set>

#include "connections/operations.hpp"
#include "core/clock.hpp"
#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/os_error.hpp"
#include "core/store/file_store.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::connections {

namespace text {

std::string cant_read(std::string_view path, std::string_view why) {
    return "Can't read " + fsio::shown_path(path) + ": " + std::string(why);
}

std::string newer_version(std::uint64_t version) {
    return "This file was made by a newer version of Quorvane (file format " + std::to_string(version) +
           "). Update the app to read it.";
}

std::string too_many(std::size_t count) {
    return "This file lists " + std::to_string(count) + " connections; the limit is 500.";
}

}  // namespace text

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A file over the size rule is refused from its size alone, or once more bytes than the rule allows
// were read (a file that grows after its size was checked). FIFOs and devices are never opened.
struct FileBytes {
    std::string bytes;
    bool too_large = false;
};

// Too large comes back as a success with the flag set and no bytes, so that read_connections_file
// can answer with its own text; the other failures are already worded with the path.
Result<FileBytes> read_capped(const std::string& path) {
    auto bytes = fsio::read_regular_file(path, kExchangeMaxBytes);
    if (bytes) return FileBytes{std::move(*bytes), false};
    switch (bytes.error().kind) {
        case fsio::ReadError::Kind::TooLarge:
            return FileBytes{{}, true};
        case fsio::ReadError::Kind::NotRegular:
            return fail(text::cant_read(path, "not a regular file"));
        case fsio::ReadError::Kind::System:
            break;
    }
    return fail(text::cant_read(path, os_error_text(bytes.error().error_number)));
}

// A JSON integer above 1 (a fraction, a negative number or another type passes).
std::optional<std::uint64_t> newer_version_of(const boost::json::value& version) {
    // An integer may be held as unsigned or signed, so both are tested: 2 is newer in either form,
    // while 1, 0, -1 and 2.5 pass.
    if (version.is_uint64() && version.get_uint64() > kExchangeVersion) return version.get_uint64();
    if (version.is_int64() && version.get_int64() > static_cast<std::int64_t>(kExchangeVersion)) {
        return static_cast<std::uint64_t>(version.get_int64());
    }
    return std::nullopt;
}

}  // namespace

SharedConnection shared_connection_of(const Connection& c) {
    SharedConnection shared;
    // The fields SharedConnection declares are the limit of what is exported: it has none for a
    // user name, password or token. A field added to that type becomes part of the file.
    copy_same_keys(shared, c);
    shared.base_url = std::string(unicode::trim_white_space(shared.base_url));
    return shared;
}

Result<std::uint64_t> export_connections(const store::DataDir& dir, const std::vector<std::string>& ids,
                                         const std::string& path) {
    // The views point into `ids`, which outlives the set. Repeated ids collapse, and ids that
    // match no connection are ignored.
    const std::set<std::string_view> chosen(ids.begin(), ids.end());
    auto connections = all_connections(dir);
    if (!connections) return fail(connections.error());
    ConnectionsExport document;
    for (const auto& c : *connections)
        if (chosen.contains(c.id)) document.connections.push_back(shared_connection_of(c));
    // Tested after the matching, so an empty choice and ids that match nothing end alike, before
    // the target file is touched.
    if (document.connections.empty()) return fail(text::kNothingToExport);
    document.exported_at = clock::unix_seconds();
    // A file the user chose: it keeps the mode of the file it replaces.
    if (Status written = store::write_json_atomic(path, document, store::FileMode::KeepOrDefault); !written) {
        return fail(written.error());
    }
    return document.connections.size();
}

Result<std::vector<boost::json::value>> read_connections_file(const std::string& path) {
    auto file = read_capped(path);
    if (!file) return fail(file.error());
    if (file->too_large) return fail(text::kTooLarge);
    return read_connections_bytes(file->bytes, path);
}

Result<std::vector<boost::json::value>> read_connections_bytes(std::string_view bytes, std::string_view path) {
    if (!unicode::is_valid_utf8(bytes)) return fail(text::cant_read(path, "stream did not contain valid UTF-8"));

    std::string_view body = bytes;
    while (body.starts_with(kByteOrderMark))
        body.remove_prefix(kByteOrderMark.size());
    auto document = json::parse_value_text(body);
    if (!document) return fail(text::kNotJson);

    // A top level that is no object leaves both pointers null, so one test covers that case, a
    // missing format and a wrong one. Past it, `object` is known not to be null.
    const auto* object = document->if_object();
    const auto* format = object ? object->if_contains("format") : nullptr;
    if (!format || !format->is_string() || format->get_string() != kExchangeFormat) {
        return fail(text::kNotExchangeFile);
    }
    // Checked before the array, so that a newer layout gets the update text and not a complaint
    // about its connections. A file without a version is accepted.
    if (const auto* version = object->if_contains("version")) {
        if (auto newer = newer_version_of(*version)) return fail(text::newer_version(*newer));
    }
    const auto* connections = object->if_contains("connections");
    // An empty array passes and yields no entries. At the upper end 500 entries pass and 501 are
    // refused.
    if (!connections || !connections->is_array()) return fail(text::kNoConnections);
    const auto& entries = connections->get_array();
    if (entries.size() > kExchangeMaxEntries) return fail(text::too_many(entries.size()));
    return std::vector<boost::json::value>(entries.begin(), entries.end());
}

}  // namespace qv::connections
