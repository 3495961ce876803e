#include "connections/secrets_move.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "connections/book.hpp"
#include "connections/records.hpp"
#include "connections/secrets.hpp"
#include "core/log/log.hpp"

namespace qv::connections {

namespace {

using SecretMember = std::optional<std::string> StoredConnection::*;

// The fields a record keeps secrets in, as the file holds them.
constexpr std::pair<std::string_view, SecretMember> kSecretFields[] = {
    {secret_field::kPassword, &StoredConnection::password},
    {secret_field::kSsoToken, &StoredConnection::sso_token},
};

// How many later records are named in the notice before "and N more".
constexpr std::size_t kNamedRecords = 3;

struct ClearSecret {
    SecretKey key;
    SecretMember member;  // where the record keeps it
    std::string label;
    std::string secret;
};

// What the file holds in the clear: every record's secrets, and among them those a keyring item can
// take. Only the first record of an id has items (one per id and field, as in the save).
struct InTheClear {
    std::size_t count = 0;
    std::vector<ClearSecret> movable;
    std::size_t shared = 0;            // of later records of an id
    std::vector<std::string> sharing;  // those records' nicknames
};

bool holds_text(const std::optional<std::string>& value) {
    return value && !value->empty();
}

InTheClear in_the_clear(const StoredStore& stored) {
    InTheClear out;
    std::set<std::string> ids;
    for (const StoredConnection& c : stored.connections) {
        const bool first = ids.insert(c.id).second;
        std::size_t held = 0;
        for (const auto& [field, member] : kSecretFields) {
            const auto& value = c.*member;
            if (!holds_text(value)) continue;
            ++held;
            if (first)
                out.movable.push_back({{c.id, std::string(field)}, member, secret_label(c.nickname, field), *value});
        }
        out.count += held;
        if (first || held == 0) continue;
        out.shared += held;
        out.sharing.push_back(c.nickname);
    }
    return out;
}

StoredConnection* first_with_id(StoredStore& stored, const std::string& id) {
    for (auto& c : stored.connections)
        if (c.id == id) return &c;
    return nullptr;
}

// Whether the file relies on the item: the field is null (a token only together with its time, as a load
// reads it).
bool relies_on_item(const StoredConnection& c, std::string_view field) {
    if (field == secret_field::kPassword) return !c.password;
    return !c.sso_token && c.sso_fetched_at;
}

std::string quoted_names(const std::vector<std::string>& names) {
    std::string out;
    const std::size_t named = std::min(names.size(), kNamedRecords);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) out += i + 1 == named && names.size() == named ? " and " : ", ";
        out += "\"" + names[i] + "\"";
    }
    if (names.size() > named) out += " and " + std::to_string(names.size() - named) + " more";
    return out;
}

std::string shared_id_clause(const std::vector<std::string>& names) {
    if (names.size() == 1) {
        return quoted_names(names) +
               " shares its id with an earlier connection, and the keyring holds one password and one sign-in "
               "token per id, so those of " +
               quoted_names(names) + " stay in connections.json";
    }
    return quoted_names(names) +
           " share their ids with earlier connections, and the keyring holds one password and one sign-in token "
           "per id, so theirs stay in connections.json";
}

// What stays in the clear in the file, and why: later records of an id for that reason (whatever the
// keyring does), the others for `because`.
SecretsAtRest staying(const InTheClear& clear, std::size_t moved, InClearBecause because, std::string detail) {
    SecretsAtRest out{moved, clear.count, {}};
    if (const std::size_t others = clear.count - clear.shared; others > 0)
        out.why.push_back({because, std::move(detail), others});
    if (clear.shared > 0) out.why.push_back({InClearBecause::SharedId, shared_id_clause(clear.sharing), clear.shared});
    // The keyring says for itself why it takes nothing, and each secret it did not keep; nicknames stay
    // out of the log (a line each).
    for (const InClear& in_clear : out.why) {
        if (in_clear.because == InClearBecause::NoKeyring || in_clear.because == InClearBecause::NotKept) continue;
        log::line("store", "{} passwords and sign-in tokens stay in connections.json in the clear: {}", in_clear.count,
                  in_clear.because == InClearBecause::SharedId ? "their connections share an earlier one's id"
                                                               : in_clear.detail);
    }
    return out;
}

SecretsAtRest not_read(const std::string& error) {
    log::line("store", "passwords and sign-in tokens were not moved to the keyring: {}", error);
    return SecretsAtRest{0, 0, {{InClearBecause::NotRead, "reading connections.json failed (" + error + ")", 0}}};
}

constexpr std::string_view kNotKept = "the Secret Service did not keep them";

using Given = std::vector<std::pair<GivenSecret, const ClearSecret*>>;

// Under the file's lock: the file as it is now lets go of each secret it still holds as the keyring was
// given it (same record, same secret, same label); what it no longer holds so goes into `put_backs`,
// unless the file relies on the item. Matched items are released from `claims` once written.
SecretsAtRest write_back(const std::filesystem::path& file, const Given& given, ClaimedItems& claims,
                         std::vector<const GivenSecret*>& put_backs) {
    auto guard = store::lock_store_file(file);
    auto stored = store::read_json_strict<StoredStore>(file);
    if (!stored) {
        for (const auto& [kept, secret] : given)
            put_backs.push_back(&kept);
        return not_read(stored.error());
    }
    StoredStore out = *stored;
    std::vector<const GivenSecret*> matched;
    for (const auto& [kept, secret] : given) {
        const std::string_view field = secret->key.second;
        StoredConnection* c = first_with_id(out, secret->key.first);
        if (c && c->*secret->member == secret->secret && secret_label(c->nickname, field) == secret->label) {
            (c->*secret->member).reset();
            matched.push_back(&kept);
        } else if (!c || !relies_on_item(*c, field)) {
            put_backs.push_back(&kept);  // changed meanwhile
        }
    }
    if (matched.empty()) return staying(in_the_clear(out), 0, InClearBecause::NotKept, std::string(kNotKept));
    if (Status written = store::write_json_atomic(file, out); !written) {
        put_backs.insert(put_backs.end(), matched.begin(), matched.end());
        return staying(in_the_clear(*stored), 0, InClearBecause::NotWritten,
                       "writing connections.json failed (" + written.error() + ")");
    }
    for (const GivenSecret* kept : matched)
        claims.release(kept->key);
    log::line("store", "{} passwords and sign-in tokens moved from connections.json to the Secret Service",
              matched.size());
    return staying(in_the_clear(out), matched.size(), InClearBecause::NotKept, std::string(kNotKept));
}

}  // namespace

Result<SecretsAtRest> move_secrets_to_keyring(const store::DataDir& dir) {
    auto file = book_path(dir);
    if (!file) return fail(file.error());

    // Under the file's lock: what it holds in the clear. Those items are claimed before the lock goes,
    // so no save touches them while the keyring is given their secrets.
    InTheClear clear;
    ClaimedItems claims;
    {
        auto guard = store::lock_store_file(*file);
        auto stored = store::read_json_strict<StoredStore>(*file);
        if (!stored) return not_read(stored.error());
        clear = in_the_clear(*stored);
        std::set<SecretKey> keys;
        for (const auto& secret : clear.movable)
            keys.insert(secret.key);
        claims = claim_keyring_items(std::move(keys));
    }
    if (clear.count == 0) return SecretsAtRest{};
    if (clear.movable.empty()) return staying(clear, 0, InClearBecause::NotKept, std::string(kNotKept));
    const auto keyring = secret_store();
    if (std::string why = keyring->unavailable_because(); !why.empty())
        return staying(clear, 0, InClearBecause::NoKeyring, std::move(why));

    // Without the lock: the keyring, which may ask the person to unlock it, is given each secret. Once it
    // keeps one not, the rest wait for the next start rather than ask the person again and again.
    Given given;
    for (const auto& secret : clear.movable) {
        auto kept = give_to_keyring(*keyring, secret.key.first, secret.key.second, secret.label, secret.secret);
        if (!kept) break;
        given.emplace_back(std::move(*kept), &secret);
    }
    if (given.empty()) return staying(clear, 0, InClearBecause::NotKept, std::string(kNotKept));

    // Under the lock again: the file as it is now lets go of what it still holds as it was given.
    std::vector<const GivenSecret*> put_backs;
    SecretsAtRest at_rest = write_back(*file, given, claims, put_backs);
    // Without the lock, the items still claimed: what the file does not rely on goes back as it was.
    for (const GivenSecret* kept : put_backs)
        put_back(*keyring, *kept);
    return at_rest;
}

}  // namespace qv::connections
