/*
 * Stands in for the application behind the server: it logs each operation as a line of text and
 * answers from memory. Store operations work directly on the connection list and can be made to
 * fail through the error members. Remote operations pass through begin_remote(), which can be held
 * up or cancelled, and then take the next scripted answer from their queue. One mutex guards the
 * shared state, and record() and take() lock it themselves, so they are called while it is not
 * held.
 */
#include "fake_backend.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <tuple>

#include "connections/operations.hpp"

namespace qv::test {

namespace asio = boost::asio;

// Holds up remote calls, including those that begin later, until release(). Store operations are
// not affected.
void FakeBackend::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

// Nothing is notified here: a held call polls the flag and notices the change at its next check,
// about 5 ms later at most.
void FakeBackend::release() {
    std::lock_guard lock(mutex_);
    held_ = false;
}

// Counts the remote calls begun since the backend was made, not the entries of calls(), which
// include store operations. Returns false if the count is not reached in time.
bool FakeBackend::wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return remote_begun_ >= count; });
}

// Waits in the same way for calls that were cancelled while on hold. The count only grows, so a
// test that waits twice has to ask for the total.
bool FakeBackend::wait_for_abandoned(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return abandoned_ >= count; });
}

// Returns a copy, since the server may add entries while the test reads.
std::vector<std::string> FakeBackend::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<boost::json::value> FakeBackend::activity() const {
    std::lock_guard lock(mutex_);
    return activity_;
}

std::size_t FakeBackend::abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

void FakeBackend::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Common start of the remote operations. It logs the call, then waits for as long as the hold
// lasts. True means that the caller may take its answer; false means that the wait was cancelled.
asio::awaitable<bool> FakeBackend::begin_remote(std::string call) {
    {
        // The block ends the lock before the first wait: a mutex held across a suspension would
        // block the test thread and could be released on another thread.
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        ++remote_begun_;
    }
    // The count was raised under the lock, so a thread woken by this sees the new value.
    changed_.notify_all();
    // A timer's wait can be cancelled, as a remote call can be abandoned: poll the hold on one.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        {
            // The flag is checked before the first wait, so a call that is not held goes on
            // without delay.
            std::lock_guard lock(mutex_);
            if (!held_) co_return true;
        }
        timer.expires_after(std::chrono::milliseconds(5));
        // Cancelled while between two waits, the next wait throws instead of completing with an error.
        boost::system::error_code error;
        // Both ways in which a cancellation can show up end in `error`, so the code below handles
        // them as one.
        try {
            std::tie(error) = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        } catch (const boost::system::system_error& thrown) {
            error = thrown.code();
        }
        // The count goes up before the notification, because wait_for_abandoned() looks at it
        // again when woken.
        if (error) {
            {
                std::lock_guard lock(mutex_);
                ++abandoned_;
            }
            changed_.notify_all();
            // The callers turn this into an error without calling take(), so the scripted answer
            // stays in its queue for the next call.
            co_return false;
        }
    }
}

// Answers are used up in the order in which they were scripted, one per call. An empty queue gives
// an error that names the operation, so a test with too few answers fails with a readable message
// and does not hang.
template <class T>
Result<T> FakeBackend::take(std::deque<Result<T>>& answers, std::string_view operation) {
    std::lock_guard lock(mutex_);
    if (answers.empty()) return fail("no scripted answer for " + std::string(operation));
    // Moved out first, because pop_front() destroys the element.
    Result<T> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

Result<connections::ConnectionList> FakeBackend::load_connections() {
    // Logged before the lock is taken, as record() locks the same mutex, and before the error
    // check, so a failed load appears in calls() too.
    record("load_connections");
    std::lock_guard lock(mutex_);
    if (store_error) return fail(*store_error);
    return connections::shared_list(connections);
}

// Refusals come in a fixed order: store error, write error, then the caller's check. The check is
// optional and runs on the current list under the same lock as the insertion, so no other change
// can come between them. It must not call back into this backend.
Result<connections::Connection> FakeBackend::insert_connection(connections::ConnectionInput input,
                                                               connections::ListCheck check) {
    record("insert_connection " + input.nickname);
    std::lock_guard lock(mutex_);
    if (store_error) return fail(*store_error);
    if (write_error) return fail(*write_error);
    if (check)
        if (Status checked = check(connections); !checked) return fail(checked.error());
    // append_connection() works on a scratch store with the current connections. Only the record
    // it returns is added to the real list.
    connections::Store store;
    store.connections = connections;
    connections::Connection made = connections::append_connection(store, input);
    // Replaces the id with a predictable one such as `fake-1`, so tests can name it in their
    // expectations.
    made.id = "fake-" + std::to_string(next_id_++);
    connections.push_back(made);
    return made;
}

Result<connections::Connection> FakeBackend::update_connection_record(std::string id,
                                                                      connections::ConnectionInput input,
                                                                      connections::ListCheck check) {
    record("update_connection_record " + id);
    std::lock_guard lock(mutex_);
    if (store_error) return fail(*store_error);
    if (write_error) return fail(*write_error);
    // An unknown id ends in the error after the loop, without the check having run.
    for (auto& stored : connections) {
        if (stored.id != id) continue;
        if (check)
            if (Status checked = check(connections); !checked) return fail(checked.error());
        // The scratch store is empty here, as just the new record is wanted. It is built from the
        // input, not merged with the stored one; the id is then put back so that the connection
        // stays the same one.
        connections::Store store;
        connections::Connection changed = connections::append_connection(store, input);
        changed.id = id;
        // Assigned in place, so the connection keeps its position in the list.
        stored = changed;
        return changed;
    }
    return fail("Connection not found");
}

Status FakeBackend::delete_connection_record(std::string id) {
    record("delete_connection_record " + id);
    std::lock_guard lock(mutex_);
    if (store_error) return fail(*store_error);
    if (write_error) return fail(*write_error);
    // An id that is not in the list removes nothing and still counts as success.
    std::erase_if(connections, [&](const auto& c) { return c.id == id; });
    return {};
}

// The query parameters are unnamed and do not appear in the log. The other numbers do, as in
// `run_report_sql fake-1 SELECT 1 offset=0 page=25 max=200`, so a test can check the paging it
// caused.
mcp::Task<query::QueryResult> FakeBackend::run_report_sql(connections::Connection connection, std::string sql,
                                                          std::vector<query::QueryParam>, std::int64_t offset,
                                                          std::int64_t page_size, std::uint32_t max_rows) {
    std::string call = "run_report_sql " + connection.id + " " + sql + " offset=" + std::to_string(offset) +
                       " page=" + std::to_string(page_size) + " max=" + std::to_string(max_rows);
    const bool answered = co_await begin_remote(std::move(call));
    if (!answered) co_return fail("abandoned");
    co_return take(report_answers, "run_report_sql");
}

// The same status is returned for each connection, and `store_error` has no influence on it.
Result<std::optional<metadata::MetadataStatus>> FakeBackend::catalog_info(const connections::Connection& connection) {
    record("catalog_info " + connection.id);
    std::lock_guard lock(mutex_);
    return catalog;
}

// Returns the scripted tables as they are. The prefix and limit are not applied but only logged,
// which is where a test can check them.
Result<std::vector<metadata::TableMeta>> FakeBackend::search_catalog_tables(const connections::Connection& connection,
                                                                            std::string prefix, std::uint64_t limit) {
    record("search_catalog_tables " + connection.id + " " + prefix + " " + std::to_string(limit));
    std::lock_guard lock(mutex_);
    return tables;
}

mcp::Task<std::vector<metadata::ColumnInfo>> FakeBackend::table_columns(connections::Connection connection,
                                                                        std::string table) {
    std::string call = "table_columns " + connection.id + " " + table;
    const bool answered = co_await begin_remote(std::move(call));
    if (!answered) co_return fail("abandoned");
    co_return take(column_answers, "table_columns");
}

// The whole envelope goes into the log, so a test can look for parts of it there.
mcp::Task<std::string> FakeBackend::catalog_soap_call(connections::Connection connection, std::string operation,
                                                      std::string envelope) {
    std::string call = "catalog_soap_call " + connection.id + " " + operation + " " + envelope;
    const bool answered = co_await begin_remote(std::move(call));
    if (!answered) co_return fail("abandoned");
    co_return take(soap_answers, "catalog_soap_call");
}

// Only the method and the path of the request are logged.
mcp::Task<std::string> FakeBackend::oic_request(connections::Connection connection, mcp::OicRequest request) {
    std::string call = "oic_request " + connection.id + " " + std::string(request.method) + " " + request.path;
    const bool answered = co_await begin_remote(std::move(call));
    if (!answered) co_return fail("abandoned");
    co_return take(oic_answers, "oic_request");
}

// The method is logged as the number of its enumerator, so expected log lines depend on the values
// of that enumeration.
mcp::Task<query::FusionRestResponse> FakeBackend::fusion_rest_request(connections::Connection connection,
                                                                      query::FusionRestRequest request) {
    std::string call = "fusion_rest_request " + connection.id + " " + std::to_string(static_cast<int>(request.method)) +
                       " " + request.path;
    const bool answered = co_await begin_remote(std::move(call));
    if (!answered) co_return fail("abandoned");
    co_return take(rest_answers, "fusion_rest_request");
}

mcp::Task<query::OrdsAnswer> FakeBackend::ords_sql_request(connections::Connection connection, std::string sql) {
    std::string call = "ords_sql_request " + connection.id + " " + sql;
    const bool answered = co_await begin_remote(std::move(call));
    if (!answered) co_return fail("abandoned");
    co_return take(ords_answers, "ords_sql_request");
}

// Payloads are kept in the order of their arrival and read back through activity().
void FakeBackend::emit_mcp_activity(boost::json::value payload) {
    std::lock_guard lock(mutex_);
    activity_.push_back(std::move(payload));
}

}  // namespace qv::test
