// A stand-in for the program behind the MCP server: connections held in memory, answers scripted per
// operation (a value or an error text, as the real stores and clients give), every call recorded, the
// activity events collected. A call can be held open until the test lets it go.
#pragma once
#include <boost/json/value.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mcp/backend.hpp"

namespace qv::test {

class FakeBackend : public mcp::McpBackend {
public:
    // What the store holds; `store_error` set: every store operation fails with it; `write_error` set:
    // the store reads, but every change fails with it.
    std::vector<connections::Connection> connections;
    std::optional<std::string> store_error;
    std::optional<std::string> write_error;
    // The program's data folder as the local-file rule sees it.
    std::optional<std::filesystem::path> data_dir;

    // Scripted answers, taken one per call, oldest first; an operation with none left fails with
    // "no scripted answer for <operation>".
    std::deque<Result<query::QueryResult>> report_answers;
    std::deque<Result<std::vector<metadata::ColumnInfo>>> column_answers;
    std::deque<Result<std::string>> soap_answers;
    std::deque<Result<std::string>> oic_answers;
    std::deque<Result<query::FusionRestResponse>> rest_answers;
    std::deque<Result<query::OrdsAnswer>> ords_answers;
    Result<std::optional<metadata::MetadataStatus>> catalog = std::optional<metadata::MetadataStatus>();
    Result<std::vector<metadata::TableMeta>> tables = std::vector<metadata::TableMeta>();

    // Holds every remote operation open (after recording it) until `release()`.
    void hold();
    void release();
    // Waits until `count` remote operations have begun; false after `timeout`.
    bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // "operation" or "operation <detail>" for each call, in order.
    std::vector<std::string> calls() const;
    std::vector<boost::json::value> activity() const;
    // Remote operations that were cancelled while they waited.
    std::size_t abandoned() const;
    // Waits until `count` remote operations have been cancelled; false after `timeout`.
    bool wait_for_abandoned(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // McpBackend
    Result<connections::ConnectionList> load_connections() override;
    Result<connections::Connection> insert_connection(connections::ConnectionInput input,
                                                      connections::ListCheck check) override;
    Result<connections::Connection> update_connection_record(std::string id, connections::ConnectionInput input,
                                                             connections::ListCheck check) override;
    Status delete_connection_record(std::string id) override;
    mcp::Task<query::QueryResult> run_report_sql(connections::Connection connection, std::string sql,
                                                 std::vector<query::QueryParam> binds, std::int64_t offset,
                                                 std::int64_t page_size, std::uint32_t max_rows) override;
    Result<std::optional<metadata::MetadataStatus>> catalog_info(const connections::Connection& connection) override;
    Result<std::vector<metadata::TableMeta>> search_catalog_tables(const connections::Connection& connection,
                                                                   std::string prefix, std::uint64_t limit) override;
    mcp::Task<std::vector<metadata::ColumnInfo>> table_columns(connections::Connection connection,
                                                               std::string table) override;
    mcp::Task<std::string> catalog_soap_call(connections::Connection connection, std::string operation,
                                             std::string envelope) override;
    mcp::Task<std::string> oic_request(connections::Connection connection, mcp::OicRequest request) override;
    mcp::Task<query::FusionRestResponse> fusion_rest_request(connections::Connection connection,
                                                             query::FusionRestRequest request) override;
    mcp::Task<query::OrdsAnswer> ords_sql_request(connections::Connection connection, std::string sql) override;
    void emit_mcp_activity(boost::json::value payload) override;
    std::optional<std::filesystem::path> data_directory() override { return data_dir; }

private:
    void record(std::string call);
    // Counts the call as begun and, while held, waits for the release; false when the wait was cancelled.
    boost::asio::awaitable<bool> begin_remote(std::string call);
    template <class T>
    Result<T> take(std::deque<Result<T>>& answers, std::string_view operation);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<boost::json::value> activity_;
    std::size_t remote_begun_ = 0;
    std::size_t abandoned_ = 0;
    bool held_ = false;
    std::condition_variable changed_;
    int next_id_ = 1;
};

}  // namespace qv::test
