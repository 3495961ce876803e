// Answer rows over the shapes instances answer with, the list filter, and a lookup's column names.
#include "oic/rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>

#include "core/json/json.hpp"

namespace qv::test {
namespace {

// The text has its object keys sorted, so the expected rows below list their keys alphabetically
// whatever order the item had.
std::string written(const boost::json::value& v) {
    json::Writer writer;
    json::write_json(writer, v);
    return writer.take();
}

// Takes the row builder as a function pointer, so the tables for the different row kinds share one
// way from item text to row text.
std::string row_text(oic::Row (*build)(const boost::json::value&), std::string_view item) {
    return written(build(boost::json::parse(item)));
}

TEST(OicRows, IntegrationRows) {
    struct Case {
        const char* name;
        std::string_view item;
        std::string_view row;
    };
    // patternDescription is preferred to pattern, which is used only when there is no description.
    // lastUpdated wins over lastUpdatedDate unless it is empty, as in the first case, where "lu"
    // is taken; created falls back to createdDate in the same way. A text field holding another
    // type, such as lastUpdatedBy 3, becomes "". lockedFlag is copied with whatever type it has,
    // so null and "Y" survive and only a missing flag becomes false. Keys the row does not know,
    // such as "extra", are dropped.
    const Case cases[] = {
        {"full",
         R"({"id":"A|1","name":"A","version":"1","status":"ACTIVATED","pattern":"X","patternDescription":"Orchestration",)"
         R"("description":"d","lockedFlag":true,"lockedBy":"casey","lockedDate":"t","created":"c","createdBy":"u",)"
         R"("lastUpdated":"","lastUpdatedDate":"lu","lastUpdatedBy":3,"extra":[1]})",
         R"({"created":"c","createdBy":"u","description":"d","id":"A|1","lastUpdated":"lu","lastUpdatedBy":"",)"
         R"("lockedBy":"casey","lockedDate":"t","lockedFlag":true,"name":"A","pattern":"Orchestration",)"
         R"("status":"ACTIVATED","version":"1"})"},
        // A number as an item: every key at its default.
        {"a number", "7",
         R"({"created":"","createdBy":"","description":"","id":"","lastUpdated":"","lastUpdatedBy":"",)"
         R"("lockedBy":"","lockedDate":"","lockedFlag":false,"name":"","pattern":"","status":"","version":""})"},
        {"lockedFlag null, pattern without description, both audit dates",
         R"({"lockedFlag":null,"pattern":"P",)"
         R"("lastUpdated":"a","lastUpdatedDate":"b","createdDate":"cd"})",
         R"({"created":"cd","createdBy":"","description":"","id":"","lastUpdated":"a","lastUpdatedBy":"",)"
         R"("lockedBy":"","lockedDate":"","lockedFlag":null,"name":"","pattern":"","status":"","version":""})"},
        {"lockedFlag as text", R"({"lockedFlag":"Y"})",
         R"({"created":"","createdBy":"","description":"","id":"","lastUpdated":"","lastUpdatedBy":"",)"
         R"("lockedBy":"","lockedDate":"","lockedFlag":"Y","name":"","pattern":"","status":"","version":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row_text(&oic::integration_row, c.item), c.row);
    }
}

TEST(OicRows, LookupAndAdapterConnectionRows) {
    // The columns of a lookup are not carried into its row.
    EXPECT_EQ(row_text(&oic::lookup_row, R"({"name":"L","description":"D","columns":["A"]})"),
              R"({"created":"","createdBy":"","description":"D","lastUpdated":"","lastUpdatedBy":"","name":"L"})");
    struct Case {
        std::string_view adapter_type;  // JSON, or empty for none
        std::string_view shown;
    };
    // A plain string is shown as it is. In an object displayName comes first, and one that is
    // empty or not text is passed over for name or type. An array, null, or an object with none of
    // these gives "" and no error.
    const Case cases[] = {
        {R"("REST")", "REST"},
        {R"("")", ""},
        {R"({"displayName":"","name":"","type":"ATP"})", "ATP"},
        {R"({"displayName":"Oracle ERP Cloud","name":"erp","type":"PREBUILT"})", "Oracle ERP Cloud"},
        {R"({"displayName":7,"name":"erp"})", "erp"},
        {R"({"other":"x"})", ""},
        {R"(["REST"])", ""},
        {"null", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter_type);
        // An empty `adapter_type` leaves the key out of the item altogether, which is a different
        // input from the "null" case, where the key is present.
        const std::string item = c.adapter_type.empty() ? std::string(R"({"id":"C","name":"N","status":"S"})")
                                                        : R"({"id":"C","name":"N","status":"S","adapterType":)" +
                                                              std::string(c.adapter_type) + "}";
        EXPECT_EQ(
            row_text(&oic::adapter_connection_row, item),
            R"({"adapterType":")" + std::string(c.shown) +
                R"(","created":"","createdBy":"","id":"C","lastUpdated":"","lastUpdatedBy":"","name":"N","status":"S"})");
    }
}

TEST(OicRows, InstanceRowsAndTrackings) {
    // Split off because the status and version are empty in each case below, and these two keys
    // sort last.
    const std::string defaults_tail = R"("status":"","version":""})";
    struct Case {
        const char* name;
        std::string_view item;
        std::string_view duration, faults, primary, secondary;
    };
    // Only a boolean true marks a tracking as primary; a missing key, false or the text "true"
    // makes it secondary. Position does not matter, as the first case has the secondary one in
    // front. A value that is not text gives "", so the primary 5 is not shown as "5". The duration
    // is copied with its type, null and "1s" included, and only a missing one becomes 0.
    const Case cases[] = {
        {"false then true",
         R"({"duration":1234,"trackings":[{"primary":false,"value":"A"},{"primary":true,"value":"B"}]})", "1234",
         "false", "B", "A"},
        {"only primary", R"({"duration":null,"trackings":[{"primary":true,"value":"B"}]})", "null", "false", "B", ""},
        {"no primary key", R"({"duration":"1s","trackings":[{"value":"C"}]})", "\"1s\"", "false", "", "C"},
        {"primary with a number", R"({"hasRecoverableFaults":true,"trackings":[{"primary":true,"value":5}]})", "0",
         "true", "", ""},
        {"primary as text", R"({"trackings":[{"primary":"true","value":"D"}]})", "0", "false", "", "D"},
        {"trackings not an array", R"({"trackings":{"primary":true,"value":"E"}})", "0", "false", "", ""},
        {"a string item", R"("run")", "0", "false", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row_text(&oic::instance_row, c.item),
                  R"({"creationDate":"","durationMs":)" + std::string(c.duration) + R"(,"hasRecoverableFaults":)" +
                      std::string(c.faults) +
                      R"(,"id":"","integrationId":"","integrationName":"","invokedBy":"",)"
                      R"("lastTrackedTime":"","primaryValue":")" +
                      std::string(c.primary) + R"(","secondaryValue":")" + std::string(c.secondary) + "\"," +
                      defaults_tail);
    }
    // The service's integrationVersion is renamed to version, and the old key must not remain
    // beside it.
    const auto row = oic::instance_row(boost::json::parse(R"({"integrationVersion":"01.00.0000"})"));
    EXPECT_EQ(row.at("version"), "01.00.0000");
    EXPECT_FALSE(row.contains("integrationVersion"));
}

TEST(OicRows, ItemsReaders) {
    // An answer whose items are missing or not an array, or which is not an object at all, reads
    // as an empty list and not as an error.
    for (std::string_view answer : {R"({"hasMore":false})", R"({"items":{}})", R"({"items":null})", "[1,2]", "null"}) {
        SCOPED_TRACE(answer);
        EXPECT_TRUE(oic::read_integration_items(boost::json::parse(answer)).empty());
    }
    // The number in the middle is not skipped: it becomes a row of defaults and keeps its place,
    // so there are three rows and "B" stays at index 2. The four readers share this one answer and
    // differ only in the row they build from each item.
    const auto answer = boost::json::parse(R"({"items":[{"name":"A"},1,{"name":"B"}],"hasMore":true})");
    ASSERT_EQ(oic::read_integration_items(answer).size(), 3u);
    EXPECT_EQ(oic::read_lookup_items(answer)[2].at("name"), "B");
    EXPECT_EQ(oic::read_connection_items(answer)[1].at("adapterType"), "");
    EXPECT_EQ(oic::read_instance_items(answer)[0].at("durationMs"), 0);
}

TEST(OicRows, Filter) {
    const auto integration = oic::integration_row(boost::json::parse(R"({"name":"Sync Invoices"})"));
    const auto adapter =
        oic::adapter_connection_row(boost::json::parse(R"({"name":"Orders","adapterType":"Invoice REST"})"));
    const auto lookup = oic::lookup_row(boost::json::parse(R"({"name":"\u00c9T\u00c9 CODES"})"));
    struct Case {
        // Points at one of the rows built above, so a single table can mix the three kinds of row.
        const oic::Row* row;
        std::string_view filter;
        bool matches;
    };
    // The filter is one substring, not a list of words: "c inv" matches across the blank in "Sync
    // Invoices". Case is ignored beyond ASCII as well, but accents are not, so "ete" does not find
    // "ÉTÉ". For an adapter row either the name or the adapter type may match.
    const Case cases[] = {
        {&integration, "INVOICE", true},
        {&integration, "c inv", true},
        {&integration, "", true},
        {&integration, "order", false},
        {&adapter, "invoice", true},  // on the adapter type
        {&adapter, "ORDERS", true},
        {&lookup, "\xC3\xA9t\xC3\xA9", true},    // a capital accented letter in the name
        {&lookup, "\xC3\x89T\xC3\x89 c", true},  // … and in the filter
        {&lookup, "ete", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(oic::oic_row_matches_filter(*c.row, c.filter), c.matches);
    }
    // A row without a text name matches nothing, not even the empty filter.
    EXPECT_FALSE(oic::oic_row_matches_filter(boost::json::object{{"name", 1}}, ""));
}

// Rows written straight from their items carry the bytes the sorted tree writer gives for the built rows:
// items with their keys out of order, texts needing escapes, non-ASCII texts, copied values of every
// shape (nested objects with unsorted keys, large and fractional numbers).
TEST(OicRows, WrittenRowsAreTheBuiltRowsSortedAndWritten) {
    // The first item holds fields of several kinds at once, and its version and integrationVersion
    // differ, so taking the wrong one shows. The numbers include both ends of the 64-bit range:
    // 18446744073709551615 fits only an unsigned integer, -9223372036854775808 is the smallest
    // signed one. The second item has an empty created and both update dates, which exercises the
    // fallbacks in both writers. The last two are not objects and give rows of defaults.
    const std::string_view items[] = {
        R"({"version":"01.00.0000","status":"ACTIVATED","name":"Sync \"quoted\" \\ tab\t nl\n","id":"A|1",)"
        R"("description":"\u0001\u001f\u007f \u00e9t\u00e9 \u65e5\u672c \ud83d\ude00 </script>",)"
        R"("patternDescription":"Orchestration","lockedFlag":{"z":1,"a":[2.5,{"y":null,"b":-0.0}]},)"
        R"("lastUpdatedBy":"\u00c9mile","createdDate":"2026-01-01T00:00:00Z","adapterType":{"type":"A\/B"},)"
        R"("duration":1.5e300,"hasRecoverableFaults":18446744073709551615,"integrationVersion":"x\u2028y",)"
        R"("trackings":[{"primary":true,"value":"\u00fc\"1"},{"value":"\\2"}],"creationDate":"d"})",
        R"({"lockedFlag":-9223372036854775808,"duration":0.1,"hasRecoverableFaults":[true,"x"],"adapterType":"")"
        R"(,"name":"","lastUpdated":"lu","lastUpdatedDate":"ignored","created":"","createdDate":"cd"})",
        R"({"lockedFlag":null,"duration":null,"adapterType":{"displayName":"\u00c5","name":"n"}})",
        "[1,2]",
        "\"text\"",
    };
    // Each item goes through each kind, 4 by 5 combinations, so the rows are also built from items
    // that lack most of their fields.
    for (const auto kind :
         {oic::RowKind::Integration, oic::RowKind::Lookup, oic::RowKind::AdapterConnection, oic::RowKind::Instance})
        for (const auto item_text : items) {
            SCOPED_TRACE(item_text);
            const auto item = json::parse_value_text(item_text);
            // A parse failure ends the whole test here, since the item is dereferenced right
            // below.
            ASSERT_TRUE(item) << item.error();
            json::Writer writer;
            oic::write_row(writer, kind, *item);
            const auto built = oic::build_row(kind, *item);
            // Byte equality is the rule that ties write_row to build_row: a field, default or
            // fallback changed in one must be changed in the other.
            EXPECT_EQ(writer.text(), json::sorted_json(built));
            // Built in order: the row's keys need no sorting.
            EXPECT_TRUE(std::ranges::is_sorted(built, {}, [](const auto& member) { return member.key(); }));
        }
}

TEST(OicRows, LookupColumnNames) {
    // Six entries give three names. Strings and objects with a text name count; an object without
    // one, a null name and a number are skipped. The empty string is kept, so callers can meet an
    // empty column name.
    const auto columns = boost::json::parse(R"(["SRC",{"name":"TGT"},{"title":"X"},4,{"name":null},""])").as_array();
    EXPECT_EQ(oic::lookup_column_names(columns), (std::vector<std::string>{"SRC", "TGT", ""}));
}

}  // namespace
}  // namespace qv::test
