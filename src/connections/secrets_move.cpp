#include "connections/secrets_move.hpp"

#include <set>

#include "connections/book.hpp"
#include "connections/secrets.hpp"
#include "core/log/log.hpp"

namespace qv::connections {

namespace {

// The items of the secrets the book holds in the clear: a field with a value that no keyring item gave.
// Only the first record of an id holds items, as in the save.
std::set<SecretKey> in_the_clear(const Book& book) {
    std::set<SecretKey> clear;
    std::set<std::string> ids;
    for (const Connection& c : book.store.connections) {
        if (!ids.insert(c.id).second) continue;
        const auto add = [&](std::string_view field, bool has_value) {
            SecretKey key{c.id, std::string(field)};
            if (has_value && !book.kept.contains(key)) clear.insert(std::move(key));
        };
        add(secret_field::kPassword, !c.password.empty());
        add(secret_field::kSsoToken, c.sso_token && !c.sso_token->empty());
    }
    return clear;
}

}  // namespace

Result<SecretsAtRest> move_secrets_to_keyring(const store::DataDir& dir) {
    auto file = book_path(dir);
    if (!file) return fail(file.error());
    auto guard = store::lock_store_file(*file);
    auto book = load_book(*file);
    if (!book) return fail(book.error());
    const std::set<SecretKey> clear = in_the_clear(*book);
    if (clear.empty()) return SecretsAtRest{};
    const auto keyring = secret_store();
    if (std::string why = keyring->unavailable_because(); !why.empty())
        return SecretsAtRest{0, clear.size(), std::move(why)};
    if (Status saved = save_book(*book); !saved) return fail(saved.error());
    SecretsAtRest at_rest;
    for (const auto& key : clear)
        ++(book->kept.contains(key) ? at_rest.moved : at_rest.in_file);
    if (at_rest.moved > 0)
        log::line("store", "{} passwords and sign-in tokens moved from connections.json to the Secret Service",
                  at_rest.moved);
    if (at_rest.in_file > 0) at_rest.why = "the Secret Service did not keep them";
    return at_rest;
}

}  // namespace qv::connections
