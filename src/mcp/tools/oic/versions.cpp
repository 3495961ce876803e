/*
 * Turns what a caller says about an integration into one definite version, and fetches that
 * version's archive. An argument is first split into code and optional version, then reconciled
 * with a separate `version` argument. With the result, the instance's list is walked page by page,
 * the rows of that code are kept, and a pure function picks among them without further requests.
 * The resulting choice carries its reason and the remaining versions, and it travels with the
 * archive so that a header can be built from it without asking again.
 */
#include "mcp/tools/oic/versions.hpp"

#include "core/json/errors.hpp"
#include "core/unicode/text.hpp"
#include "mcp/tools/arguments.hpp"
#include "oic/paths.hpp"

namespace qv::mcp {

namespace js = boost::json;

namespace {

// A missing member and one that is not a string both read as empty text. The view points into the
// row, so it must not be used after the row is moved or changed.
std::string_view text_of(const oic::Row& row, std::string_view key) {
    const auto* value = row.if_contains(key);
    return value && value->is_string() ? std::string_view(value->get_string()) : std::string_view();
}

js::array versions_other_than(const oic::Rows& rows, std::string_view version) {
    js::array others;
    for (const auto& row : rows) {
        // Skips every row of that version, duplicates included; if no row carries it, all rows are
        // listed.
        if (text_of(row, "version") == version) continue;
        js::object other;
        other["status"] = text_of(row, "status");
        other["version"] = text_of(row, "version");
        others.push_back(std::move(other));
    }
    return others;
}

// `source` is kept as a view in the result, so callers must pass text that outlives it; here they
// are all literals.
VersionChoice chose_row(const oic::Rows& rows, const oic::Row& row, std::string_view source) {
    const std::string version(text_of(row, "version"));
    return {version, versions_other_than(rows, version), js::string(text_of(row, "status")), source};
}

bool blank(std::string_view text) {
    return unicode::trim_white_space(text).empty();
}

}  // namespace

ToolResult<IntegrationName> read_integration_name(std::string text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) return IntegrationName{std::move(text), std::nullopt};
    std::string code = text.substr(0, bar);
    std::string version = text.substr(bar + 1);
    // Exactly one bar with something on both sides is accepted. `QJ_INV_SYNC|01.02.00` is split in
    // two, while `QJ_INV_SYNC|`, `|01.02.00` and `A|B|C` are refused. Blankness is only tested:
    // the parts are kept untrimmed.
    if (blank(code) || blank(version) || version.find('|') != std::string::npos)
        return std::unexpected(
            with_hint(invalid_arguments_error("`integration` " + json::debug_quoted(text) +
                                              " is neither a code nor an id of a code and a version"),
                      "pass the code, e.g. `QJ_INV_SYNC`, or an `id` exactly as oic_list_integrations gives it"));
    return IntegrationName{std::move(code), std::move(version)};
}

ToolResult<std::optional<std::string>> requested_version(const IntegrationName& name, const js::object& arguments) {
    auto version = optional_string_arg(arguments, "version");
    // The result may be an empty optional, which is no error: it leaves the choice to
    // resolve_integration_version.
    if (!name.version) return version;
    // Naming the same version twice is allowed; only a difference is refused, so neither value
    // silently wins.
    if (version && *version != *name.version)
        return std::unexpected(
            with_hint(invalid_arguments_error("`version` " + json::debug_quoted(*version) +
                                              " contradicts the version in `integration` " +
                                              json::debug_quoted(oic::oic_integration_id(name.code, *name.version))),
                      "pass the id alone, or the code with `version`"));
    return name.version;
}

ToolResult<VersionChoice> resolve_integration_version(std::string_view code, const oic::Rows& rows,
                                                      const std::optional<std::string>& requested) {
    if (requested) {
        // A requested version is kept even when no row has it: its status stays null and the later
        // request for it decides. The loop only fills in the status, from the first matching row.
        VersionChoice choice{*requested, versions_other_than(rows, *requested), nullptr, "requested"};
        for (const auto& row : rows) {
            if (text_of(row, "version") != *requested) continue;
            choice.status = js::string(text_of(row, "status"));
            break;
        }
        return choice;
    }
    // List order decides between several activated rows. With 01.00.00 CONFIGURED and 02.00.00
    // ACTIVATED, the second is chosen.
    for (const auto& row : rows)
        if (text_of(row, "status") == "ACTIVATED") return chose_row(rows, row, "default_active");
    // Has to come before the ambiguity error, which would otherwise claim zero versions.
    if (rows.empty()) return VersionChoice{std::string(kOicDefaultVersion), {}, nullptr, "default"};
    if (rows.size() == 1) return chose_row(rows, rows.front(), "only_version");
    std::string listed;
    for (const auto& row : rows) {
        if (!listed.empty()) listed += ", ";
        listed += text_of(row, "version");
        listed += ' ';
        listed += text_of(row, "status");
    }
    return std::unexpected(ToolError{
        "ambiguous_version",
        std::string(code) + " has " + std::to_string(rows.size()) + " versions and none is ACTIVATED: " + listed,
        "name the one you mean in `version`"});
}

boost::asio::awaitable<ToolResult<VersionChoice>> find_integration_versions(OicCaller caller, std::string code,
                                                                            std::optional<std::string> requested) {
    // The bar keeps longer codes out: for `QJ_INV`, the id `QJ_INV_SYNC|01.00.00` does not match.
    const std::string prefix = code + "|";
    // The code goes into the filter as it is: the instance reads it, and a quote in it only narrows the list.
    const std::string filter = "{code:'" + code + "'}";
    bool filtered = true;
    oic::Rows kept;
    std::uint32_t offset = 0;
    std::uint32_t pages = 0;
    while (pages < kOicPageCap) {
        ++pages;
        oic::OicRequest request;
        request.path = oic::oic_integrations_path();
        request.query = oic::oic_page_query_total(offset);
        if (filtered) request.query.emplace_back("q", filter);
        auto answer = co_await oic_get_json(caller, code, std::move(request));
        if (!answer) {
            // The status is recognised by `(400)` in the error's message, so this depends on how
            // the call pieces word it. Once `filtered` is false, a second 400 is returned as an
            // error, so the restart cannot repeat.
            if (filtered && answer.error().message.find("(400)") != std::string::npos) {
                // The instance does not take `q`: walk the whole list instead, once.
                filtered = false;
                // The refusal may come on a later page; rows kept so far would be met again from
                // offset 0 and be listed twice.
                kept.clear();
                offset = 0;
                pages = 0;
                continue;
            }
            co_return std::unexpected(std::move(answer.error()));
        }
        for (auto& row : oic::read_integration_items(*answer)) {
            const auto id = text_of(row, "id");
            // Tested on filtered pages too, so the choice rests on the ids and not on how the
            // instance read `q`. The `id` view is used before the row is moved.
            if (id == code || id.starts_with(prefix)) kept.push_back(std::move(row));
        }
        if (!oic_page_has_more(*answer)) break;
        // Advances by the page size, not by the number of rows kept, because the offset counts
        // rows on the instance.
        offset += oic::kPageSize;
    }
    co_return resolve_integration_version(code, kept, requested);
}

js::object version_header(const VersionChoice& choice, const connections::Connection& connection,
                          std::string_view code) {
    js::object header;
    header["connection"] = connection.nickname;
    // Built from the chosen version, so it can be passed back as `integration` to name the same
    // version again.
    header["integration"] = oic::oic_integration_id(code, choice.version);
    header["other_versions"] = choice.other_versions;
    header["status"] = choice.status;
    header["version"] = choice.version;
    header["version_source"] = choice.version_source;
    return header;
}

boost::asio::awaitable<ToolResult<IntegrationArchive>> download_integration_archive(
    OicCaller caller, std::string code, std::optional<std::string> requested) {
    auto choice = co_await find_integration_versions(caller, code, std::move(requested));
    if (!choice) co_return std::unexpected(std::move(choice.error()));
    oic::OicRequest request;
    request.path = oic::oic_integration_path(code, choice->version) + "/archive";
    request.accept = oic::kAcceptArchive;
    auto bytes =
        co_await oic_call_with_activity(caller, oic::oic_integration_id(code, choice->version), std::move(request));
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    // Zip archives begin with these two bytes. Testing them turns a successful reply with some
    // other body into a clear error before it is parsed or saved as an archive.
    if (!bytes->starts_with("PK"))
        co_return std::unexpected(
            ToolError{"bad_response",
                      "the export did not come back as a zip archive \u2014 the instance answered with something else",
                      "check that the integration code and version exist, and that this is not a project integration"});
    co_return IntegrationArchive{std::move(*choice), std::move(*bytes)};
}

}  // namespace qv::mcp
