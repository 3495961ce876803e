// An MCP backend for benches of the server's own paths (guards, listings) that never reach a store,
// a client or the window.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mcp/backend.hpp"

namespace qv::bench {

// Every call fails; a bench derives from it to answer the calls it times.
class IdleMcpBackend : public qv::mcp::McpBackend {
public:
    qv::Result<qv::connections::ConnectionList> load_connections() override { return qv::fail("idle"); }
    qv::Result<qv::connections::Connection> insert_connection(qv::connections::ConnectionInput,
                                                              qv::connections::ListCheck) override {
        return qv::fail("idle");
    }
    qv::Result<qv::connections::Connection> update_connection_record(std::string, qv::connections::ConnectionInput,
                                                                     qv::connections::ListCheck) override {
        return qv::fail("idle");
    }
    qv::Status delete_connection_record(std::string) override { return qv::fail("idle"); }
    qv::mcp::Task<qv::query::QueryResult> run_report_sql(qv::connections::Connection, std::string,
                                                         std::vector<qv::query::QueryParam>, std::int64_t, std::int64_t,
                                                         std::uint32_t) override {
        co_return qv::fail("idle");
    }
    qv::Result<std::optional<qv::metadata::MetadataStatus>> catalog_info(const qv::connections::Connection&) override {
        return qv::fail("idle");
    }
    qv::Result<std::vector<qv::metadata::TableMeta>> search_catalog_tables(const qv::connections::Connection&,
                                                                           std::string, std::uint64_t) override {
        return qv::fail("idle");
    }
    qv::mcp::Task<std::vector<qv::metadata::ColumnInfo>> table_columns(qv::connections::Connection,
                                                                       std::string) override {
        co_return qv::fail("idle");
    }
    qv::mcp::Task<std::string> catalog_soap_call(qv::connections::Connection, std::string, std::string) override {
        co_return qv::fail("idle");
    }
    qv::mcp::Task<std::string> oic_request(qv::connections::Connection, qv::mcp::OicRequest) override {
        co_return qv::fail("idle");
    }
    qv::mcp::Task<qv::query::FusionRestResponse> fusion_rest_request(qv::connections::Connection,
                                                                     qv::query::FusionRestRequest) override {
        co_return qv::fail("idle");
    }
    qv::mcp::Task<qv::query::OrdsAnswer> ords_sql_request(qv::connections::Connection, std::string) override {
        co_return qv::fail("idle");
    }
    void emit_mcp_activity(boost::json::value) override {}
    std::optional<std::filesystem::path> data_directory() override { return std::nullopt; }
};

}  // namespace qv::bench
