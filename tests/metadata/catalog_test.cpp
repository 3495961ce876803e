// The catalog records in their file form, and the rules from a connection to its key and file name.
#include "metadata/catalog.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"

namespace qv::test {
namespace {

using metadata::Catalog;

// Sets just the three fields the key cases vary; the rest of the connection keeps its defaults.
connections::Connection connection(std::string kind, std::string base_url, std::string schema = "") {
    connections::Connection c;
    c.kind = std::move(kind);
    c.base_url = std::move(base_url);
    c.atp_schema = std::move(schema);
    return c;
}

// The key is the kind, a colon, the lower-cased host and, for "atp", a slash with the trimmed,
// upper-cased schema, so " hr_app " ends as "HR_APP". file_safe_name then turns the colons and
// slashes into "_": "atp:db1:8443/HR_APP" becomes "atp_db1_8443_HR_APP".
TEST(CatalogKey, NamesTheInstanceAndItsFile) {
    struct Case {
        connections::Connection connection;
        std::optional<std::string> key;
        std::string_view file;  // file_safe_name of the key
    };
    const Case cases[] = {
        {connection("fusion", "https://Pod7:8443/fscmUI/faces"), "fusion:pod7:8443", "fusion_pod7_8443"},
        {connection("atp", "https://db1:8443/ords/", " hr_app "), "atp:db1:8443/HR_APP", "atp_db1_8443_HR_APP"},
        {connection("atp", "https://db1", "Straße"), "atp:db1/STRASSE", "atp_db1_STRASSE"},
        // No key: nothing to load, no file, no cache entry.
        {connection("atp", "https://db1", " \t "), std::nullopt, ""},
        {connection("oic", "https://oic.example.com"), std::nullopt, ""},
        // Only the exact kinds count; anything else is a pod.
        {connection("", "https://pod.example.com"), "fusion:pod.example.com", "fusion_pod.example.com"},
        {connection("ATP", "https://pod.example.com", "hr"), "fusion:pod.example.com", "fusion_pod.example.com"},
        // The host is what follows "://" up to a "/", port and user information included.
        {connection("fusion", "db1/ords"), "fusion:db1", "fusion_db1"},
        {connection("fusion", "://"), "fusion:", "fusion_"},
        {connection("fusion", "https://me@Pod?x=1"), "fusion:me@pod?x=1", "fusion_me_pod_x_1"},
        // A non-ASCII letter is one character, hence one "_".
        {connection("fusion", "https://BÜCHER.example"), "fusion:bücher.example", "fusion_b_cher.example"},
        {connection("fusion", "https://例え.jp"), "fusion:例え.jp", "fusion___.jp"},
    };
    for (const auto& c : cases) {
        // The brackets make a schema of blanks visible in a failure message.
        SCOPED_TRACE(c.connection.kind + " " + c.connection.base_url + " [" + c.connection.atp_schema + "]");
        const auto key = metadata::catalog_key(c.connection);
        EXPECT_EQ(key, c.key);
        // A connection without a key has no file name to compare, so the `file` of those rows is
        // not read.
        if (key) {
            EXPECT_EQ(metadata::file_safe_name(*key), c.file);
        }
    }
}

TEST(CatalogKey, HostOfAUrl) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://Pod7:8443/fscmUI/faces", "Pod7:8443"},
        {"db1/ords", "db1"},
        {"://", ""},
        {"https://a://b/c", "a"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(metadata::url_host(url), host) << url;
    // The way back from a key to its host: the text after the first colon, up to a slash. The
    // port's own colon stays and the schema is dropped.
    EXPECT_EQ(metadata::key_host("fusion:pod7:8443"), "pod7:8443");
    EXPECT_EQ(metadata::key_host("atp:db1:8443/HR_APP"), "db1:8443");
}

TEST(CatalogRecords, ReadLenientlyAndWriteEveryKey) {
    // Absent keys take their defaults, unknown keys are skipped, only `source` may be null.
    auto read = json::parse_text<Catalog>(R"({"tables":[{"name":"T"}],"extra":1,
        "columns":{"T":[{"name":"C","sequence":-3}]}})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->source);
    ASSERT_EQ(read->tables.size(), 1u);
    // The strings are name, application and description; the two missing from the text come back
    // empty.
    EXPECT_EQ(read->tables[0], (metadata::TableMeta{"T", "", ""}));
    EXPECT_EQ(read->columns.tables.at("T"), (std::vector<metadata::ColumnInfo>{{"C", "", "", -3}}));

    Catalog catalog;
    catalog.source = metadata::MetadataSource{"c1", "Pod", "Pod7", "me", 1700000000};
    catalog.tables = {{"AP_INVOICES_ALL", "AP", "Invoices"}};
    catalog.columns.tables["AP_INVOICES_ALL"] = {{"INVOICE_ID", "NUMBER", "", 1}};
    // Compared as exact text, so the key names and their order are part of the file form. An empty
    // description is written as "", not left out.
    EXPECT_EQ(json::to_json(catalog, json::Layout::Compact),
              R"({"source":{"connectionId":"c1","nickname":"Pod","host":"Pod7","username":"me","loadedAt":1700000000},)"
              R"("tables":[{"name":"AP_INVOICES_ALL","application":"AP","description":"Invoices"}],)"
              R"("columns":{"AP_INVOICES_ALL":[{"name":"INVOICE_ID","dataType":"NUMBER","description":"",)"
              R"("sequence":1}]}})");
    EXPECT_EQ(json::parse_text<Catalog>(json::to_json(catalog, json::Layout::Pretty)), catalog);
    // An empty record still writes its three keys, with null, [] and {} as their values.
    EXPECT_EQ(json::to_json(Catalog{}, json::Layout::Compact), R"({"source":null,"tables":[],"columns":{}})");
    EXPECT_EQ(json::to_json(metadata::MetadataStatus{}, json::Layout::Compact),
              R"({"source":null,"tableCount":0,"key":null})");
}

TEST(CatalogRecords, WhatMakesAFileUnreadable) {
    // Leniency ends at absent and unknown keys. Refused are a key given twice, in a record or
    // among the table names, a negative or fractional `loadedAt`, a fractional `sequence`, null or
    // a number where text belongs, null for a list, text after the closing brace and a byte order
    // mark in front.
    const std::string_view cases[] = {
        R"({"tables":[],"tables":[]})",
        R"({"columns":{"T":[],"T":[]}})",
        R"({"source":{"loadedAt":-1}})",
        R"({"source":{"loadedAt":1.5}})",
        R"({"columns":{"T":[{"sequence":2.5}]}})",
        R"({"tables":[{"name":null}]})",
        R"({"tables":[{"name":7}]})",
        R"({"tables":null})",
        R"({"source":null} x)",
        "\xEF\xBB\xBF{}",
    };
    for (const auto text : cases)
        EXPECT_FALSE(json::parse_text<Catalog>(text)) << text;
}

}  // namespace
}  // namespace qv::test
