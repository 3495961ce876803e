// load_metadata against the stand-ins (the pod's report service and ORDS), and the commands that read
// what it stored: metadata_status, metadata_tables and metadata_overview.
#include "metadata/loading.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "metadata/catalog_fixture.hpp"
#include "metadata/catalog_store.hpp"
#include "metadata/columns.hpp"
#include "metadata/lookups.hpp"

namespace qv::test {
namespace {

using metadata::MetadataStatus;

// The tests in a fixture share one data folder and one cache_ between calls, so what load stores
// is what the status and search commands then answer from. A test that wants the file alone to
// answer uses a cache of its own.
class LoadingTest : public CatalogFixture {
protected:
    // No id means the active connection. An empty string is not the same: it is looked up as an id
    // and not found.
    Result<MetadataStatus> load(const std::optional<std::string>& id) {
        return metadata::load_metadata(dir(), cache_, id);
    }
    // An empty prefix lists all tables, and no limit leaves the command's default in force. An
    // error is recorded as a test failure and yields an empty list, so callers can compare the
    // result directly.
    std::vector<std::string> table_names(const connections::Connection& c, std::string prefix = "",
                                         std::optional<std::uint64_t> limit = std::nullopt) {
        auto found = metadata::metadata_tables(dir(), cache_, c.id, prefix, limit);
        EXPECT_TRUE(found) << found.error();
        std::vector<std::string> names;
        for (const auto& t : found.value_or(std::vector<metadata::TableMeta>{}))
            names.push_back(t.name);
        return names;
    }
    std::filesystem::path pod_file() const {
        return data_path() / "metadata" / ("fusion_127.0.0.1_" + std::to_string(fake_.port()) + ".json");
    }
};

TEST_F(LoadingTest, LoadsTheFusionDictionary) {
    // Five rows give three tables: the empty and the null name are dropped, while AP_INVOICES_ALL
    // counts twice because it belongs to two applications.
    fake_.exec(R"(INSERT INTO FND_TABLES VALUES
        (1, 'GL_JE_LINES', 'GL', 'Journal lines'), (2, 'AP_INVOICES_ALL', 'AP', '  Invoices  '),
        (3, 'AP_INVOICES_ALL', 'IBY', NULL), (4, '', 'XX', 'no name'), (5, NULL, 'XX', 'no name either');)");
    // Taken before the load, so that loaded_at can be checked to lie between this moment and the
    // one after it.
    const std::uint64_t before = clock::unix_seconds();
    ::testing::internal::CaptureStderr();
    auto status = load(std::nullopt);  // the active connection
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status) << status.error();

    EXPECT_EQ(fake_.statements(), std::vector<std::string>{std::string(metadata::text::kFusionTablesSql)});
    ASSERT_TRUE(status->source);
    EXPECT_GE(status->source->loaded_at, before);
    EXPECT_LE(status->source->loaded_at, clock::unix_seconds());
    // Once its range is checked, the time is set to 0 so that the whole status can be compared as
    // fixed text.
    status->source->loaded_at = 0;
    EXPECT_EQ(compact(*status), R"({"source":{"connectionId":")" + pod_.id + R"(","nickname":"Pod","host":")" + host() +
                                    R"(","username":"ADMIN","loadedAt":0},"tableCount":3,"key":"fusion:)" + host() +
                                    R"("})");
    const std::string key = "fusion:" + host();
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), "[metadata] loading FND_TABLES from connection=Pod key=" + key + "\n");
    // The elapsed time differs from run to run, so only the part before it is looked for.
    EXPECT_NE(err.find("[metadata] 3 tables in "), std::string::npos) << err;

    // Result order, names trimmed, duplicates kept; the catalog is in the cache and in its file.
    auto tables = metadata::metadata_tables(dir(), cache_, std::nullopt, "", std::nullopt);
    ASSERT_TRUE(tables);
    EXPECT_EQ(compact(*tables), R"([{"name":"AP_INVOICES_ALL","application":"AP","description":"Invoices"},)"
                                R"({"name":"AP_INVOICES_ALL","application":"IBY","description":""},)"
                                R"({"name":"GL_JE_LINES","application":"GL","description":"Journal lines"}])");
    auto stored = json::parse_text<metadata::Catalog>(read(pod_file()));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->tables, *tables);
    // Loading fetches the tables alone; column lists are added when metadata_columns asks for
    // them.
    EXPECT_TRUE(stored->columns.tables.empty());

    // After a restart the catalog comes from its file.
    metadata::MetadataCache restarted;
    // The new cache starts empty, so the count of 3 can only have been read from the file.
    auto again = metadata::metadata_status(dir(), restarted, pod_.id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->table_count, 3u);
    EXPECT_EQ(again->source->connection_id, pod_.id);
}

TEST_F(LoadingTest, LoadsTheSchemaOfAnAutonomousDatabase) {
    // DUAL belongs to SYS and is left out by the owner filter. DEPARTMENTS has no comment row, so
    // the left join still returns it and its null description becomes an empty string.
    fake_.exec(R"(INSERT INTO ALL_TABLES VALUES ('HR', 'EMPLOYEES'), ('HR', 'DEPARTMENTS'), ('SYS', 'DUAL');
                  INSERT INTO ALL_TAB_COMMENTS VALUES ('HR', 'EMPLOYEES', 'People'), ('SYS', 'DUAL', 'x');)");
    auto status = load(atp_.id);
    ASSERT_TRUE(status) << status.error();
    // The connection stores the schema as hr with blanks around it, as the error test below shows;
    // the statement and the key use it trimmed and in upper case.
    EXPECT_EQ(
        fake_.statements(),
        std::vector<std::string>{
            "select * from (select t.table_name, t.owner as application_short_name, c.comments as description "
            "from all_tables t left join all_tab_comments c on c.owner = t.owner and c.table_name = "
            "t.table_name where t.owner = 'HR' order by t.table_name) offset 0 rows fetch next 100001 rows only;"});
    // The schema is part of the key, so two schemas on the same host have separate catalogs.
    EXPECT_EQ(status->key, "atp:" + host() + "/HR");
    EXPECT_EQ(status->table_count, 2u);
    auto tables = metadata::metadata_tables(dir(), cache_, atp_.id, "", std::nullopt);
    ASSERT_TRUE(tables);
    EXPECT_EQ(compact(*tables), R"([{"name":"DEPARTMENTS","application":"HR","description":""},)"
                                R"({"name":"EMPLOYEES","application":"HR","description":"People"}])");
}

TEST_F(LoadingTest, FailsWithTheTextOfEachStep) {
    auto oic = input("Payroll OIC", "https://oic.example.com");
    oic.kind = "oic";
    const auto payroll = add(oic);
    auto blank = input("Blank", fake_.base_url());
    blank.kind = "atp";
    // A schema of blanks alone counts as none, which gives the same answer as a kind of connection
    // without a dictionary.
    blank.atp_schema = "  ";
    const auto blank_schema = add(blank);
    auto spaced = input("Spaced", fake_.base_url());
    spaced.kind = "atp";
    // The blank inside the name survives trimming, and the name is refused before it can go into
    // the statement.
    spaced.atp_schema = "hr app";
    const auto spaced_schema = add(spaced);

    struct Case {
        std::optional<std::string> id;
        std::string error;
        bool logged;  // the "loading" line, written once the statement is chosen
    };
    const Case cases[] = {
        {"", "Connection not found", false},
        {payroll.id, "Payroll OIC connections have no data dictionary to load.", false},
        {blank_schema.id, "Blank connections have no data dictionary to load.", false},
        {spaced_schema.id, "\"hr app\" is not a usable schema name \u2014 check the Schema field on this connection.",
         false},
        // Nothing in the dictionaries: the stored schema with its blanks.
        {atp_.id, "ALL_TABLES returned no rows for schema  hr  \u2014 check the schema name on this connection.", true},
        {pod_.id, "FND_TABLES returned no rows \u2014 this account can't read the Fusion data dictionary.", true},
    };
    // A name of only blanks is dropped like a missing one, so the pod's load still ends with the
    // text for no rows.
    fake_.exec("INSERT INTO FND_TABLES VALUES (1, '  ', 'AP', 'blank name');");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Cleared for each case, so that the request check below concerns this load alone.
        fake_.clear_records();
        ::testing::internal::CaptureStderr();
        auto status = load(c.id);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), c.error);
        // Comparing with 0 asks that the log begin with this line, not merely contain it.
        EXPECT_EQ(err.find("[metadata] loading ") == 0, c.logged) << err;
        EXPECT_EQ(err.find(" tables in "), std::string::npos) << err;
        // The loading line and the first request go together: the four cases that fail earlier
        // must not contact the service.
        EXPECT_EQ(fake_.requests().empty(), !c.logged);
    }
    EXPECT_FALSE(std::filesystem::exists(pod_file()));
}

TEST_F(LoadingTest, AFailedLoadKeepsTheEarlierCatalog) {
    fake_.exec("INSERT INTO FND_TABLES VALUES (1, 'AP_INVOICES_ALL', 'AP', '');");
    ASSERT_TRUE(load(pod_.id));
    const std::string file = read(pod_file());
    fake_.exec("DROP TABLE FND_TABLES;");
    auto failed = load(pod_.id);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("ORA-00942"), std::string::npos) << failed.error();
    // The file must be the same byte for byte, and the search that follows shows the cached
    // catalog is unchanged too.
    EXPECT_EQ(read(pod_file()), file);
    EXPECT_EQ(table_names(pod_), std::vector<std::string>{"AP_INVOICES_ALL"});
}

TEST_F(LoadingTest, ReloadingStartsTheColumnListsAfresh) {
    fake_.exec(R"(INSERT INTO FND_TABLES VALUES (1, 'EMP', 'HR', '');
                  INSERT INTO FND_COLUMNS VALUES (1, 'ID', 'N', '', '1');)");
    ASSERT_TRUE(load(pod_.id));
    // This first request stores the column list of EMP with the catalog. Without it the reload
    // would have nothing to discard.
    ASSERT_TRUE(metadata::metadata_columns(dir(), cache_, pod_.id, "emp"));
    fake_.exec("INSERT INTO FND_TABLES VALUES (2, 'DEPT', 'HR', '');");
    auto reloaded = load(pod_.id);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->table_count, 2u);
    // From here on only the next call is counted. A list kept across the reload would be answered
    // without a statement, and the count would be 0 instead of 1.
    fake_.clear_records();
    auto columns = metadata::metadata_columns(dir(), cache_, pod_.id, "EMP");
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->size(), 1u);
    EXPECT_EQ(fake_.statements().size(), 1u);  // asked for again
}

TEST_F(LoadingTest, StatusAndSearchAnswerForTheNamedOrActiveConnection) {
    // Before a load the key is already known, since it comes from the connection; only the source
    // is null and the count 0.
    EXPECT_EQ(compact(*metadata::metadata_status(dir(), cache_, std::nullopt)),
              R"({"source":null,"tableCount":0,"key":"fusion:)" + host() + R"("})");
    EXPECT_EQ(metadata::metadata_status(dir(), cache_, std::string("nope")).error(), "Connection not found");
    fake_.exec(R"(INSERT INTO FND_TABLES VALUES (1, 'AP_INVOICES_ALL', 'AP', ''), (2, 'GL_JE_MAP', 'GL', ''),
                  (3, 'XLA_AP_EVENTS', 'XLA', ''), (4, 'AP_BATCHES_ALL', 'AP', '');)");
    ASSERT_TRUE(load(pod_.id));
    // Case is ignored and the better match comes first: names that start with ap, then
    // XLA_AP_EVENTS, where a later word does, then GL_JE_MAP, which merely contains it. The limit
    // applies after this ordering, so a limit of 1 returns AP_BATCHES_ALL although it was inserted
    // last.
    EXPECT_EQ(table_names(pod_, "ap"),
              (std::vector<std::string>{"AP_BATCHES_ALL", "AP_INVOICES_ALL", "XLA_AP_EVENTS", "GL_JE_MAP"}));
    EXPECT_EQ(table_names(pod_, "ap", 1), std::vector<std::string>{"AP_BATCHES_ALL"});
    // The Autonomous Database is another instance, with a catalog of its own.
    EXPECT_EQ(table_names(atp_, "ap"), std::vector<std::string>{});

    std::vector<metadata::TableMeta> many;
    for (int i = 0; i < 60; ++i)
        many.push_back({"T" + std::to_string(100 + i), "", ""});
    metadata::Catalog big;
    big.tables = many;
    // Stored directly under the pod's key, which replaces the four tables loaded above without
    // asking the service.
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, "fusion:" + host(), big));
    // All sixty names match, so the size shows the default limit at work, provided that limit
    // stays below 60.
    EXPECT_EQ(table_names(pod_, "t").size(), metadata::kDefaultTableLimit);
}

TEST_F(LoadingTest, TheOverviewSaysWhichKeysHaveAFile) {
    auto oic = input("Payroll OIC", "https://oic.example.com");
    oic.kind = "oic";
    const auto payroll = add(oic);
    // Same address and kind as the pod, so both connections have the same key and share one
    // catalog file.
    const auto twin = add(input("Pod again", fake_.base_url()));
    // The command is given the data folder but no cache, so loaded tells of the file on disk.
    const auto overview = [&] {
        auto entries = metadata::metadata_overview(dir());
        EXPECT_TRUE(entries) << entries.error();
        return compact(entries.value_or(std::vector<metadata::CatalogOverviewEntry>{}));
    };
    // Entries follow the order in which the connections were added. The twin turns loaded together
    // with the pod although it was not loaded itself, and the connection without a dictionary has
    // a null key.
    const auto expected = [&](bool pod_loaded) {
        const std::string loaded = pod_loaded ? "true" : "false";
        return R"([{"connectionId":")" + pod_.id + R"(","key":"fusion:)" + host() + R"(","loaded":)" + loaded +
               R"(},{"connectionId":")" + atp_.id + R"(","key":"atp:)" + host() + R"(/HR","loaded":false},)" +
               R"({"connectionId":")" + payroll.id + R"(","key":null,"loaded":false},)" + R"({"connectionId":")" +
               twin.id + R"(","key":"fusion:)" + host() + R"(","loaded":)" + loaded + "}]";
    };
    EXPECT_EQ(overview(), expected(false));
    fake_.exec("INSERT INTO FND_TABLES VALUES (1, 'AP_INVOICES_ALL', 'AP', '');");
    ASSERT_TRUE(load(pod_.id));
    EXPECT_EQ(overview(), expected(true));

    // No list at all when the folder cannot be made.
    std::filesystem::remove_all(data_path() / "metadata");
    // A file with the folder's name makes creating the folder fail whatever rights the test runs
    // with, which a change of permissions would not do for root.
    put(data_path() / "metadata", "a file in the way");
    auto failed = metadata::metadata_overview(dir());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to create " + (data_path() / "metadata").string() + ": "))
        << failed.error();
}

}  // namespace
}  // namespace qv::test
