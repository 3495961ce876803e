/*
 * Looks up and edits the stored connections, handing out copies or moved-out records, so a caller
 * never holds a pointer into the store. Reads load the store first and then pick a record from it.
 * Edits run as a lambda given to change_book, so looking up an id, checking the list and changing
 * the record all act on the same Store. Adding and updating share take_input, and the plain
 * variants call the checked ones with an empty check.
 */
#include "connections/operations.hpp"

#include <algorithm>

#include "connections/book.hpp"
#include "core/clock.hpp"
#include "core/unicode/text.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::connections {

namespace {

// Returns the first match or null. The pointer goes into the connections vector, so appending or
// erasing may leave it dangling.
Connection* find(Store& store, std::string_view id) {
    for (auto& c : store.connections)
        if (c.id == id) return &c;
    return nullptr;
}

// Everything the input holds; REST write switches count only where the REST tools are on.
void take_input(Connection& c, const ConnectionInput& input) {
    // The input has no id, ssoToken or ssoFetchedAt key, so these three keep their values here; an
    // update has to drop a stale token itself.
    copy_same_keys(c, input);
    // With mcp_rest off, an input that sets post to true is still stored with post false, so
    // switching REST on later does not revive old write permissions.
    if (!c.mcp_rest) c.rest_writes = RestWrites{};
}

std::unexpected<std::string> not_found() {
    return fail(text::kNotFound);
}

Status run_check(const ListCheck& check, const Store& store) {
    // An empty function means no rule; calling it would throw std::bad_function_call.
    if (!check) return {};
    return check(store.connections);
}

// The page's forms and the assistant's tools enter base URLs here; the import refuses the same forms
// while it validates its entries.
Status check_base_url(const ConnectionInput& input) {
    if (auto refused = base_url_refusal(input.base_url)) return fail(*refused);
    return {};
}

}  // namespace

Result<Store> list_connections(const store::DataDir& dir) {
    auto book = load_book(dir);
    if (!book) return fail(book.error());
    return std::move(book->store);
}

Result<std::vector<Connection>> all_connections(const store::DataDir& dir) {
    auto store = list_connections(dir);
    if (!store) return fail(store.error());
    return std::move(store->connections);
}

Result<Connection> get_connection(const store::DataDir& dir, std::string_view id) {
    auto store = read_store_for(dir, id);
    if (!store) return fail(store.error());
    if (Connection* c = find(*store, id)) return std::move(*c);
    return not_found();
}

Result<Connection> active_connection(const store::DataDir& dir, std::optional<std::string_view> id) {
    // A given id that is not found fails; it does not fall back to the active connection.
    if (id) return get_connection(dir, *id);
    auto store = read_store_for(dir, std::nullopt);
    if (!store) return fail(store.error());
    if (!store->active_id) return fail(text::kNoActive);
    if (Connection* c = find(*store, *store->active_id)) return std::move(*c);
    return fail(text::kActiveGone);
}

Result<Connection> connection_or_active(const store::DataDir& dir, const std::optional<std::string>& id) {
    return active_connection(dir, id ? std::optional<std::string_view>(*id) : std::nullopt);
}

const Connection& append_connection(Store& store, const ConnectionInput& input) {
    Connection c;
    c.id = uuid::hyphenated(uuid::new_v4());
    take_input(c, input);
    // Must come before the move below, which takes the id out of c.
    if (!store.active_id) store.active_id = c.id;
    // The reference holds only until the vector next grows, so callers appending several records
    // copy each one.
    return store.connections.emplace_back(std::move(c));
}

Result<Connection> add_connection(const store::DataDir& dir, const ConnectionInput& input) {
    return add_connection_checked(dir, input, nullptr);
}

Result<Connection> add_connection_checked(const store::DataDir& dir, const ConnectionInput& input,
                                          const ListCheck& check) {
    if (Status url = check_base_url(input); !url) return fail(url.error());
    return change_book<Connection>(dir, [&](Store& store) -> Result<Connection> {
        if (Status checked = run_check(check, store); !checked) return fail(checked.error());
        return append_connection(store, input);
    });
}

Result<std::vector<Connection>> add_connections(const store::DataDir& dir, const std::vector<ConnectionInput>& inputs) {
    // Every URL is checked before the first append, so one refused URL means none of the batch is
    // added.
    for (const auto& input : inputs)
        if (Status url = check_base_url(input); !url) return fail(url.error());
    return change_book<std::vector<Connection>>(dir, [&](Store& store) -> Result<std::vector<Connection>> {
        std::vector<Connection> added;
        added.reserve(inputs.size());
        for (const auto& input : inputs)
            added.push_back(append_connection(store, input));
        return added;
    });
}

Result<Connection> update_connection(const store::DataDir& dir, std::string_view id, const ConnectionInput& input) {
    return update_connection_checked(dir, id, input, nullptr);
}

Result<Connection> update_connection_checked(const store::DataDir& dir, std::string_view id,
                                             const ConnectionInput& input, const ListCheck& check) {
    return change_book<Connection>(dir, [&](Store& store) -> Result<Connection> {
        Connection* c = find(store, id);
        if (!c) return not_found();
        if (Status url = check_base_url(input); !url) return fail(url.error());
        if (Status checked = run_check(check, store); !checked) return fail(checked.error());
        // Copied before take_input overwrites the record, since the token rule below compares old
        // with new.
        const std::string old_kind = c->kind;
        const std::string old_auth_type = c->auth_type;
        const auto old_server = normalize_base_url(c->base_url);
        std::string old_username = c->username;

        take_input(*c, input);
        // The user name of an sso connection comes from its sign-in; a blank one does not erase it.
        if (input.auth_type == value::kSso && unicode::trim_white_space(input.username).empty()) {
            c->username = std::move(old_username);
        }

        // A token belongs to one server (as requests read its URL), kind and sign-in method.
        if (c->kind != old_kind || normalize_base_url(c->base_url) != old_server || c->auth_type != old_auth_type) {
            // Changing only the nickname or password keeps the token; switching from sso to basic
            // drops it together with its time.
            c->sso_token.reset();
            c->sso_fetched_at.reset();
        }
        return *c;
    });
}

Status delete_connection(const store::DataDir& dir, std::string_view id) {
    return change_book<void>(dir, [&](Store& store) -> Status {
        std::erase_if(store.connections, [&](const Connection& c) { return c.id == id; });
        // Without this the active id would name a removed record. Once it is empty, the next
        // appended connection becomes active.
        if (store.active_id == id) store.active_id.reset();
        return {};
    });
}

Status set_active_connection(const store::DataDir& dir, std::string_view id) {
    return change_book<void>(dir, [&](Store& store) -> Status {
        // Checked first, so an unknown id leaves the current choice as it was.
        if (!find(store, id)) return not_found();
        store.active_id = std::string(id);
        return {};
    });
}

Status store_sso_token(const store::DataDir& dir, std::string_view id, std::string token, std::string username) {
    return change_book<void>(dir, [&](Store& store) -> Status {
        // Looked up again at storing time: a connection deleted while its sign-in was running
        // gives the not-found error and is not recreated.
        Connection* c = find(store, id);
        if (!c) return not_found();
        c->sso_token = std::move(token);
        c->username = std::move(username);
        c->sso_fetched_at = clock::unix_seconds();
        return {};
    });
}

Connection clone_connection(const Connection& connection) {
    return connection;
}

}  // namespace qv::connections
