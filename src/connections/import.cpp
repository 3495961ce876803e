/*
 * Turns the entries of an exchange file into import rows and, for a real import, adds the usable
 * ones to the stored connections. Preview and import share plan_connection_import, which compares
 * each entry with a key set and a nickname set built from the store; only the nickname set grows
 * along the way. The preview plans from a plain read, while the import loads, plans and saves
 * under the file's lock. A bad entry becomes an Invalid row and does not stop the others.
 */
#include "connections/import.hpp"

#include "connections/book.hpp"
#include "connections/operations.hpp"
#include "connections/server_key.hpp"
#include "core/unicode/text.hpp"
#include "core/url/base_url.hpp"

namespace qv::connections {

namespace text {

std::string unknown_kind(std::string_view kind) {
    return "Unknown connection type \"" + std::string(kind) + "\".";
}

std::string unknown_auth_type(std::string_view auth_type) {
    return "Unknown sign-in method \"" + std::string(auth_type) + "\".";
}

}  // namespace text

namespace {

std::string trimmed(std::string_view s) {
    return std::string(unicode::trim_white_space(s));
}

// A member of an entry object when it is a string; else the empty text.
std::string string_member(const boost::json::value& entry, std::string_view key) {
    const auto* object = entry.if_object();
    const auto* member = object ? object->if_contains(key) : nullptr;
    return member && member->is_string() ? std::string(member->get_string()) : std::string();
}

// Reads the raw JSON member by member, because the entry may have failed typed parsing. An entry
// that is just the number 7 still gives a row, with the unnamed label and empty fields. `entry`
// and `final_nickname` are left unset.
ConnectionImportRow invalid_row(const boost::json::value& entry, std::string reason) {
    ConnectionImportRow row;
    row.nickname = string_member(entry, "nickname");
    if (unicode::trim_white_space(row.nickname).empty()) row.nickname = text::kUnnamed;
    row.kind = string_member(entry, "kind");
    row.base_url = string_member(entry, "baseUrl");
    row.auth_type = string_member(entry, "authType");
    row.outcome = ImportOutcome::Invalid;
    row.reason = std::move(reason);
    return row;
}

std::set<DedupeKey> dedupe_keys_of(const std::vector<Connection>& stored) {
    std::set<DedupeKey> keys;
    for (const auto& c : stored)
        keys.insert(import_dedupe_key(c.kind, c.base_url, c.auth_type, c.atp_schema));
    return keys;
}

// Names are held in lower case, so whatever looks up or inserts a name must convert it first;
// unique_nickname and classify_import_entry rely on this.
std::set<std::string> nicknames_of(const std::vector<Connection>& stored) {
    std::set<std::string> names;
    for (const auto& c : stored)
        names.insert(unicode::lower_case(c.nickname));
    return names;
}

// The entry's fields; user name and password stay empty, every switch off.
ConnectionInput input_of(const SharedConnection& entry) {
    ConnectionInput input;
    copy_same_keys(input, entry);
    return input;
}

}  // namespace

void write_json(json::Writer& w, ImportOutcome outcome) {
    switch (outcome) {
        case ImportOutcome::New:
            return w.string("new");
        case ImportOutcome::Renamed:
            return w.string("renamed");
        case ImportOutcome::Duplicate:
            return w.string("duplicate");
        case ImportOutcome::Invalid:
            return w.string("invalid");
    }
}

DedupeKey import_dedupe_key(std::string_view kind, std::string_view base_url, std::string_view auth_type,
                            std::string_view atp_schema) {
    std::string_view url = unicode::trim_white_space(base_url);
    while (url.ends_with('/'))
        url.remove_suffix(1);
    return {std::string(kind), unicode::lower_case(url), std::string(auth_type),
            unicode::lower_case(unicode::trim_white_space(atp_schema))};
}

// Returns the entry with nickname and URL trimmed, or the reason for the first check that fails.
// The order matters to the user: an entry with several problems shows just one of them.
Result<SharedConnection> validate_shared_connection(const boost::json::value& entry) {
    auto read = json::parse_value<SharedConnection>(entry);
    if (!read) return fail(text::kUnreadableEntry);
    SharedConnection shared = std::move(*read);
    shared.nickname = trimmed(shared.nickname);
    shared.base_url = trimmed(shared.base_url);
    if (shared.nickname.empty()) return fail(text::kNicknameEmpty);
    // Counts code points, not bytes, so a letter that takes two bytes in UTF-8 uses up one place
    // of the limit.
    if (unicode::code_point_count(shared.nickname) > kNicknameMaxLength) return fail(text::kNicknameTooLong);
    // Only a URL requests could go to; the stored text stays as written.
    if (auto base = url::read_base_url(shared.base_url); !base) return fail(text::url_refused(base.error()));
    if (shared.kind != value::kFusion && shared.kind != value::kOic && shared.kind != value::kAtp) {
        return fail(text::unknown_kind(shared.kind));
    }
    if (shared.auth_type != value::kBasic && shared.auth_type != value::kSso) {
        return fail(text::unknown_auth_type(shared.auth_type));
    }
    if (shared.kind == value::kAtp && shared.auth_type == value::kSso) return fail(text::kAtpNeedsBasic);
    // Trimming serves the test alone; the schema that is returned keeps its surrounding spaces,
    // and import_dedupe_key trims it again for comparison.
    if (shared.kind == value::kAtp && unicode::trim_white_space(shared.atp_schema).empty()) {
        return fail(text::kSchemaMissing);
    }
    return shared;
}

// Expects `taken` in lower case. With "prod" and "prod (2)" taken, "Prod" becomes "Prod (3)"; the
// spelling given is kept and only the comparison ignores case. The loop ends because the set is
// finite.
std::string unique_nickname(std::string_view name, const std::set<std::string>& taken) {
    if (!taken.contains(unicode::lower_case(name))) return std::string(name);
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
        if (!taken.contains(unicode::lower_case(candidate))) return candidate;
    }
}

// Call it in file order with the same `nicknames` set, since each accepted entry adds its final
// name there.
ConnectionImportRow classify_import_entry(const boost::json::value& entry, const std::set<DedupeKey>& keys,
                                          std::set<std::string>& nicknames) {
    auto validated = validate_shared_connection(entry);
    if (!validated) return invalid_row(entry, std::move(validated.error()));
    SharedConnection shared = std::move(*validated);

    ConnectionImportRow row;
    row.nickname = shared.nickname;
    row.kind = shared.kind;
    row.base_url = shared.base_url;
    row.auth_type = shared.auth_type;
    // Returns before `nicknames` is touched: a duplicate will not be added, so it reserves no name
    // for later entries.
    if (keys.contains(import_dedupe_key(shared.kind, shared.base_url, shared.auth_type, shared.atp_schema))) {
        row.final_nickname = shared.nickname;
        row.outcome = ImportOutcome::Duplicate;
        row.reason = std::string(text::kAlreadyThere);
        row.entry = std::move(shared);
        return row;
    }
    // Later entries of the same file are numbered against this one too; its place is not remembered,
    // so two entries of one file that point to the same server are both taken.
    row.final_nickname = unique_nickname(shared.nickname, nicknames);
    nicknames.insert(unicode::lower_case(row.final_nickname));
    // Must come before the next assignment, which overwrites the name compared here. For a renamed
    // entry `row.nickname` keeps the name from the file, while `row.entry` carries the new one
    // that the import stores.
    row.outcome = row.final_nickname == shared.nickname ? ImportOutcome::New : ImportOutcome::Renamed;
    shared.nickname = row.final_nickname;
    row.entry = std::move(shared);
    return row;
}

std::vector<ConnectionImportRow> plan_connection_import(const std::vector<Connection>& stored,
                                                        const std::vector<boost::json::value>& entries) {
    const std::set<DedupeKey> keys = dedupe_keys_of(stored);
    std::set<std::string> nicknames = nicknames_of(stored);
    std::vector<ConnectionImportRow> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
        rows.push_back(classify_import_entry(entry, keys, nicknames));
    return rows;
}

Result<std::vector<ConnectionImportRow>> preview_connection_import(const store::DataDir& dir, const std::string& path) {
    // Reading the file first means its errors are reported ahead of those of the store.
    auto entries = read_connections_file(path);
    if (!entries) return fail(entries.error());
    auto stored = all_connections(dir);
    if (!stored) return fail(stored.error());
    return plan_connection_import(*stored, *entries);
}

Result<ConnectionImportSummary> import_connections(const store::DataDir& dir, const std::string& path) {
    // Done before the lock is taken, so reading the chosen file holds up no other change of the
    // store.
    auto entries = read_connections_file(path);
    if (!entries) return fail(entries.error());
    // Classification and addition run under one hold of the file's lock, so a change made in between
    // cannot slip past the duplicate check.
    auto file = book_path(dir);
    if (!file) return fail(file.error());
    auto guard = store::lock_store_file(*file);
    auto book = load_book(*file);
    if (!book) return fail(book.error());

    ConnectionImportSummary summary;
    std::vector<ConnectionInput> inputs;
    for (const auto& row : plan_connection_import(book->store.connections, *entries)) {
        switch (row.outcome) {
            // A renamed entry counts twice on purpose: one New and one Renamed row give added 2
            // and renamed 1.
            case ImportOutcome::Renamed:
                ++summary.renamed;
                [[fallthrough]];
            case ImportOutcome::New:
                ++summary.added;
                // classify_import_entry sets `entry` on New and Renamed rows, which makes the
                // dereference valid; an Invalid row has none.
                inputs.push_back(input_of(*row.entry));
                break;
            case ImportOutcome::Duplicate:
                ++summary.skipped;
                break;
            case ImportOutcome::Invalid:
                ++summary.invalid;
                break;
        }
    }
    // With nothing to add, the counts are returned and the store is not rewritten, which also
    // spares the keyring work of save_book.
    if (inputs.empty()) return summary;
    for (const auto& input : inputs)
        append_connection(book->store, input);
    // One save covers all additions, with `guard` still holding the lock that save_book requires.
    // If it fails, the error replaces the summary.
    if (Status saved = save_book(*book); !saved) return fail(saved.error());
    return summary;
}

}  // namespace qv::connections
