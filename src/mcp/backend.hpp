// mcp/backend.hpp — the one door through which the MCP server reaches the rest of the program: the
// connection store, the query engine and the Oracle clients, the catalog cache and the window. The
// server, its routes and every tool see only this interface; the program's implementation lives with
// the code that wires everything (app/), and the tests have a fake of their own.
//
// A remote operation is a coroutine: nothing happens until it is awaited, and cancelling the await
// abandons the remote call.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "metadata/catalog.hpp"
#include "oic/request.hpp"
#include "query/ords_answer.hpp"
#include "query/records.hpp"
#include "query/rest_records.hpp"

namespace qv::mcp {

template <class T>
using Task = boost::asio::awaitable<Result<T>>;

// One call to an Integration Cloud instance's REST API: the client's own record.
using OicRequest = oic::OicRequest;

class McpBackend {
public:
    virtual ~McpBackend() = default;

    // Every stored connection, secrets filled in; a damaged store is an error, never an empty list.
    virtual Result<connections::ConnectionList> load_connections() = 0;
    // `check` sees every stored connection under the store's lock just before the change; its failure
    // stops the change and comes back as the error.
    virtual Result<connections::Connection> insert_connection(connections::ConnectionInput input,
                                                              connections::ListCheck check) = 0;
    virtual Result<connections::Connection> update_connection_record(std::string id, connections::ConnectionInput input,
                                                                     connections::ListCheck check) = 0;
    // An id that is not stored is no error.
    virtual Status delete_connection_record(std::string id) = 0;

    // One page of a statement through the program's own report on a Fusion pod.
    virtual Task<query::QueryResult> run_report_sql(connections::Connection connection, std::string sql,
                                                    std::vector<query::QueryParam> binds, std::int64_t offset,
                                                    std::int64_t page_size, std::uint32_t max_rows) = 0;
    // The connection's catalog: none when it has no key or none is loaded or stored.
    virtual Result<std::optional<metadata::MetadataStatus>> catalog_info(const connections::Connection& connection) = 0;
    virtual Result<std::vector<metadata::TableMeta>> search_catalog_tables(const connections::Connection& connection,
                                                                           std::string prefix, std::uint64_t limit) = 0;
    virtual Task<std::vector<metadata::ColumnInfo>> table_columns(connections::Connection connection,
                                                                  std::string table) = 0;
    // A SOAP 1.2 POST of the envelope to the pod's report service; `operation` only labels diagnostics.
    virtual Task<std::string> catalog_soap_call(connections::Connection connection, std::string operation,
                                                std::string envelope) = 0;
    virtual Task<std::string> oic_request(connections::Connection connection, OicRequest request) = 0;
    virtual Task<query::FusionRestResponse> fusion_rest_request(connections::Connection connection,
                                                                query::FusionRestRequest request) = 0;
    // The statement as plain SQL, without binds, through the database's REST-enabled SQL service.
    virtual Task<query::OrdsAnswer> ords_sql_request(connections::Connection connection, std::string sql) = 0;

    // "mcp://activity" to the page; a failed delivery leaves a line on standard error and nothing else.
    virtual void emit_mcp_activity(boost::json::value payload) = 0;

    // Where the program keeps its own files, which no local file an assistant names may reach; none when
    // it cannot be told.
    virtual std::optional<std::filesystem::path> data_directory() = 0;
};

}  // namespace qv::mcp
