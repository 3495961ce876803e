/*
 * Gives the MCP server one object through which it reaches connections, queries, the catalog and
 * remote services. Quick local work is answered directly, while calls that may block are packed
 * into a job, posted to the app's task workers and awaited. Jobs own copies of all they need,
 * because they run after the method that made them has returned. Methods that change connections
 * also drop the cached copy of the connection file.
 */
#include "app/mcp_backend.hpp"

#include "app/command_binding.hpp"
#include "app/sign_in.hpp"
#include "connections/operations.hpp"
#include "connections/stored_copy.hpp"
#include "core/async/blocking.hpp"
#include "core/json/json.hpp"
#include "core/log/log.hpp"
#include "metadata/columns.hpp"
#include "metadata/lookups.hpp"
#include "metadata/metadata_cache.hpp"
#include "oic/client.hpp"
#include "query/bip_run_sql.hpp"
#include "query/fusion_rest.hpp"
#include "query/ords_run.hpp"
#include "query/velisto_objects.hpp"

namespace qv::app {

namespace {

namespace cn = connections;

// One instance serves a server start. It keeps its own App value and its own cached connections;
// the catalog cache is shared with the rest of the program through the app's states.
class AppBackend final : public mcp::McpBackend {
public:
    explicit AppBackend(App app) : app_(std::move(app)) {}

    Result<cn::ConnectionList> load_connections() override {
        // Read strictly, with the secrets filled in from the keyring; an unchanged file answers from the
        // copy of its last read.
        return stored_.read(app_.data_dir);
    }

    Result<cn::Connection> insert_connection(cn::ConnectionInput input, cn::ListCheck check) override {
        auto added = cn::add_connection_checked(app_.data_dir, input, check);
        // Runs whether or not the insert succeeded, so the next load goes back to the file in both
        // cases.
        stored_.forget();  // the old file's secrets go now, not at the next read
        return added;
    }

    Result<cn::Connection> update_connection_record(std::string id, cn::ConnectionInput input,
                                                    cn::ListCheck check) override {
        auto updated = cn::update_connection_checked(app_.data_dir, id, input, check);
        stored_.forget();
        return updated;
    }

    // With the connection goes its sign-in profile, as when the page deletes it.
    Status delete_connection_record(std::string id) override {
        // This is the app's own delete_connection, not the one in the connections module, which is
        // why it takes the whole App.
        Status deleted = delete_connection(app_, id);
        stored_.forget();
        return deleted;
    }

    mcp::Task<query::QueryResult> run_report_sql(cn::Connection connection, std::string sql,
                                                 std::vector<query::QueryParam> binds, std::int64_t offset,
                                                 std::int64_t page_size, std::uint32_t max_rows) override {
        // The arguments are moved into the job, so it holds nothing that belongs to the caller's
        // frame.
        return blocking<query::QueryResult>(
            [connection = std::move(connection), sql = std::move(sql), binds = std::move(binds), offset, page_size,
             max_rows] { return query::bip_run_sql(connection, sql, binds, offset, page_size, max_rows); });
    }

    Result<std::optional<metadata::MetadataStatus>> catalog_info(const cn::Connection& connection) override {
        auto status = metadata::catalog_status(app_.data_dir, cache(), connection);
        if (!status) return fail(std::move(status.error()));
        // A status without a source means there is no catalog for this connection. That becomes an
        // empty optional, which callers can tell apart from an error.
        if (!status->source) return std::optional<metadata::MetadataStatus>();
        return std::optional<metadata::MetadataStatus>(std::move(*status));
    }

    Result<std::vector<metadata::TableMeta>> search_catalog_tables(const cn::Connection& connection, std::string prefix,
                                                                   std::uint64_t limit) override {
        return metadata::search_catalog(app_.data_dir, cache(), connection, prefix, limit);
    }

    mcp::Task<std::vector<metadata::ColumnInfo>> table_columns(cn::Connection connection, std::string table) override {
        // Columns already in memory need no worker.
        if (auto kept = metadata::columns_in_memory(cache(), connection, table))
            return ready<std::vector<metadata::ColumnInfo>>(std::move(*kept));
        return blocking<std::vector<metadata::ColumnInfo>>(
            [dir = app_.data_dir, states = app_.states, connection = std::move(connection), table = std::move(table)] {
                return metadata::metadata_fetch_columns(dir, states->get<metadata::MetadataCache>(), connection, table);
            });
    }

    mcp::Task<std::string> catalog_soap_call(cn::Connection connection, std::string operation,
                                             std::string envelope) override {
        return blocking<std::string>(
            [connection = std::move(connection), operation = std::move(operation), envelope = std::move(envelope)] {
                return query::catalog_soap_call(connection, operation, envelope);
            });
    }

    mcp::Task<std::string> oic_request(cn::Connection connection, mcp::OicRequest request) override {
        // Mutable because the request is moved out when the job runs; the job is therefore good
        // for a single run.
        return blocking<std::string>([connection = std::move(connection), request = std::move(request)]() mutable {
            return oic::send_oic_request(connection, std::move(request));
        });
    }

    mcp::Task<query::FusionRestResponse> fusion_rest_request(cn::Connection connection,
                                                             query::FusionRestRequest request) override {
        return blocking<query::FusionRestResponse>([connection = std::move(connection), request = std::move(request)] {
            return query::fusion_rest_call(connection, request);
        });
    }

    mcp::Task<query::OrdsAnswer> ords_sql_request(cn::Connection connection, std::string sql) override {
        return blocking<query::OrdsAnswer>([connection = std::move(connection), sql = std::move(sql)] {
            return query::ords_run(connection, sql, {});
        });
    }

    void emit_mcp_activity(boost::json::value payload) override {
        // Activity is only a notice for the page: a failed emit is logged, and the MCP call that
        // caused it carries on.
        if (auto sent = app_.emit(kMcpActivityEvent, json::sorted_json(payload)); !sent)
            log::line("mcp", "emit failed: {}", sent.error());
    }

    std::optional<std::filesystem::path> data_directory() override {
        auto folder = app_.data_dir.resolve();
        // The reason for the failure is dropped here; the caller learns only that there is no
        // folder.
        if (!folder) return std::nullopt;
        return std::move(*folder);
    }

private:
    metadata::MetadataCache& cache() { return app_.states->get<metadata::MetadataCache>(); }

    // Wraps a result that is already there in a coroutine, so table_columns returns the same task
    // type on both of its paths.
    template <class T>
    static mcp::Task<T> ready(Result<T> value) {
        co_return value;
    }

    // Hands the work to the task workers and resumes the awaiting coroutine with its result.
    // Callers must write T out, since it cannot be deduced from a lambda through std::function,
    // and whatever the lambda captures must be copyable.
    template <class T>
    mcp::Task<T> blocking(std::function<Result<T>()> work) {
        return async::run_blocking<T>([tasks = app_.tasks](std::function<void()> job) { tasks->post(std::move(job)); },
                                      std::move(work));
    }

    App app_;
    // Holds connections with their secrets filled in, so each method here that changes the store
    // calls forget afterwards.
    cn::StoredConnectionsCopy stored_;
};

}  // namespace

// Each call makes a separate backend with an empty connection copy.
std::shared_ptr<mcp::McpBackend> make_app_backend(const App& app) {
    return std::make_shared<AppBackend>(app);
}

}  // namespace qv::app
