// A data directory with two connections to the local stand-in, a pod (its report service) and an
// Autonomous Database (ORDS, schema alias "hr"), whose SQLite database holds the dictionary tables both
// read: FND_TABLES and FND_COLUMNS, ALL_TABLES with the comments and ALL_TAB_COLUMNS.
#pragma once
#include <string>

#include "connections/connections_fixture.hpp"
#include "core/json/json.hpp"
#include "fakes/fake_oracle.hpp"
#include "metadata/metadata_cache.hpp"

namespace qv::test {

class CatalogFixture : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        fake_.exec(R"(
            CREATE TABLE FND_TABLES (TABLE_ID INTEGER, TABLE_NAME TEXT, APPLICATION_SHORT_NAME TEXT, DESCRIPTION TEXT);
            CREATE TABLE FND_COLUMNS (TABLE_ID INTEGER, COLUMN_NAME TEXT, COLUMN_TYPE TEXT, DESCRIPTION TEXT,
                                      COLUMN_SEQUENCE TEXT);
            CREATE TABLE ALL_TABLES (OWNER TEXT, TABLE_NAME TEXT);
            CREATE TABLE ALL_TAB_COMMENTS (OWNER TEXT, TABLE_NAME TEXT, COMMENTS TEXT);
            CREATE TABLE ALL_TAB_COLUMNS (OWNER TEXT, TABLE_NAME TEXT, COLUMN_NAME TEXT, DATA_TYPE TEXT,
                                          CHAR_LENGTH INTEGER, COLUMN_ID INTEGER);
            CREATE TABLE ALL_COL_COMMENTS (OWNER TEXT, TABLE_NAME TEXT, COLUMN_NAME TEXT, COMMENTS TEXT);
        )");
        auto pod = input("Pod", fake_.base_url());
        pod.username = "ADMIN";
        pod.password = "Welcome1";
        pod_ = add(pod);
        auto atp = input("Warehouse", fake_.base_url());
        atp.username = "ADMIN";
        atp.password = "Welcome1";
        atp.kind = "atp";
        atp.atp_schema = " hr ";
        atp_ = add(atp);
    }

    // The host part of the stand-in's URL, as keys hold it.
    std::string host() const { return "127.0.0.1:" + std::to_string(fake_.port()); }

    template <class T>
    static std::string compact(const T& value) {
        return json::to_json(value, json::Layout::Compact);
    }

    fakes::FakeOracle fake_{fakes::FakeOracleOptions{.schema = "hr"}};
    metadata::MetadataCache cache_;
    connections::Connection pod_;
    connections::Connection atp_;
};

}  // namespace qv::test
