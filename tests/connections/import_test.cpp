/*
 * Tests how the entries of an exchange file become connections, from single rules up to the whole
 * import. An entry is first validated; a valid one is compared with the book by what makes a
 * connection the same, and one that is no duplicate gets a nickname that is still free. A plan
 * holds one row per entry with the outcome, and preview and import must agree on it. The first
 * tests call these steps directly on values, while the last two work on files in a data directory
 * and also check whether the store is written.
 */
#include "connections/import.hpp"

#include <gtest/gtest.h>

#include "connections_fixture.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using Import = ConnectionsTest;

// The text must be valid JSON, because the parse result is unwrapped without a check.
boost::json::value entry(std::string_view json) {
    return json::parse_value_text(json).value();
}

std::string reason_of(std::string_view json) {
    auto validated = cn::validate_shared_connection(entry(json));
    return validated ? "(valid)" : validated.error();
}

TEST(ImportValidation, ReasonsComeInTheirOrder) {
    const std::string name_200(200, 'n');
    // Each é in the wide name takes two bytes in UTF-8, which makes 200 characters in 400 bytes.
    // It is accepted, so the limit counts characters; 201 are refused.
    const std::string name_200_wide = [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "é";
        return s;
    }();
    struct Case {
        std::string json;
        std::string reason;
    };
    const Case cases[] = {
        {R"({"nickname":"","kind":"nope"})", std::string(cn::text::kUnreadableEntry)},  // before the empty nickname
        {R"({"nickname":"A","baseUrl":"https://a","kind":null})", std::string(cn::text::kUnreadableEntry)},
        {R"({"nickname":"A","baseUrl":5})", std::string(cn::text::kUnreadableEntry)},
        {R"(["A","https://a",1])", std::string(cn::text::kUnreadableEntry)},
        {R"(["A","https://a","fusion","basic","",false,7])", std::string(cn::text::kUnreadableEntry)},
        {"42", std::string(cn::text::kUnreadableEntry)},
        {R"({"nickname":" \u3000 ","baseUrl":"nope","kind":"x"})", std::string(cn::text::kNicknameEmpty)},
        {R"({"nickname":")" + name_200 + R"(","baseUrl":"https://a"})", "(valid)"},
        {R"({"nickname":")" + name_200_wide + R"(","baseUrl":"https://a"})", "(valid)"},
        {R"({"nickname":")" + name_200 + R"(x","baseUrl":"nope"})", std::string(cn::text::kNicknameTooLong)},
        {R"({"nickname":"A","baseUrl":"pod.example.com","kind":"x"})", "The URL isn't valid."},
        {R"({"nickname":"A","baseUrl":"https://a:99999"})", "The URL isn't valid."},
        {R"({"nickname":"A","baseUrl":"ftp://a.example.com","kind":"x"})", "The URL must be http or https."},
        {R"({"nickname":"A","baseUrl":"mailto:a@b"})", "The URL must be http or https."},
        {R"({"nickname":"A","baseUrl":"HTTPS://A.example.com"})", "(valid)"},
        // Forms on which readers of URLs disagree about the host.
        {R"({"nickname":"A","baseUrl":"https://a.example.com\\@b.example"})", "The URL must not contain \"\\\"."},
        {R"({"nickname":"A","baseUrl":"https://a.example.com/x y"})",
         "The URL must not contain white space or control characters."},
        {R"({"nickname":"A","baseUrl":"https://a.example.com\t@b.example"})",
         "The URL must not contain white space or control characters."},
        {R"({"nickname":"A","baseUrl":"https://a.example.com@b.example"})",
         "The URL must not contain a user name or password (an \"@\" before the host)."},
        {R"({"nickname":"A","baseUrl":"https://a.example.com#@b.example"})", "(valid)"},
        {R"({"nickname":"A","baseUrl":"https://a","kind":"ATP","authType":"x"})", "Unknown connection type \"ATP\"."},
        {R"({"nickname":"A","baseUrl":"https://a","kind":" atp"})", "Unknown connection type \" atp\"."},
        {R"({"nickname":"A","baseUrl":"https://a","authType":"SSO","kind":"atp"})", "Unknown sign-in method \"SSO\"."},
        {R"({"nickname":"A","baseUrl":"https://a","kind":"atp","authType":"sso"})",
         std::string(cn::text::kAtpNeedsBasic)},
        {R"({"nickname":"A","baseUrl":"https://a","kind":"atp","atpSchema":"  "})",
         std::string(cn::text::kSchemaMissing)},
        {R"({"nickname":"A","baseUrl":"https://a","kind":"atp","atpSchema":" S "})", "(valid)"},
        {R"({"nickname":"A","baseUrl":"https://a","kind":"oic","authType":"sso"})", "(valid)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(reason_of(c.json), c.reason);
    }
    // Trimmed nickname and URL; the schema is kept as written.
    auto ok = cn::validate_shared_connection(
        entry(R"({"nickname":"  Prod ","baseUrl":" https://a/ ","kind":"atp","atpSchema":" S "})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->nickname, "Prod");
    EXPECT_EQ(ok->base_url, "https://a/");
    EXPECT_EQ(ok->atp_schema, " S ");
    // The array form takes the later fields' defaults.
    auto pair = cn::validate_shared_connection(entry(R"(["P","https://p"])"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(*pair, (cn::SharedConnection{"P", "https://p", "fusion", "basic", "", false}));
}

TEST(ImportNicknames, NumberFromTwoIgnoringLetterCase) {
    // The names already taken are given in lower case; the candidate is lowered for the comparison
    // only and keeps its own spelling in the result.
    const std::set<std::string> taken = {"prod", "prod (2)", "σοφία"};
    EXPECT_EQ(cn::unique_nickname("Test", taken), "Test");
    // PROD and PROD (2) both match a taken name, so the number goes on to 3.
    EXPECT_EQ(cn::unique_nickname("PROD", taken), "PROD (3)");
    EXPECT_EQ(cn::unique_nickname("ΣΟΦΊΑ", taken), "ΣΟΦΊΑ (2)");  // full Unicode lower-casing, final sigma too
    // A number already in the name is not counted up; the suffix goes after the whole name.
    EXPECT_EQ(cn::unique_nickname("prod (2)", taken), "prod (2) (2)");
}

TEST(ImportDedupeKey, IgnoresCaseSpacesAndTrailingSlashesButNotPathOrPort) {
    const auto key = cn::import_dedupe_key("fusion", "https://pod.example.com", "basic", "");
    EXPECT_EQ(cn::import_dedupe_key("fusion", "  HTTPS://POD.example.com/// ", "basic", " "), key);
    // 443 is the default port of https, but writing it out still makes a different key.
    EXPECT_NE(cn::import_dedupe_key("fusion", "https://pod.example.com:443", "basic", ""), key);
    EXPECT_NE(cn::import_dedupe_key("fusion", "https://pod.example.com/x", "basic", ""), key);
    EXPECT_NE(cn::import_dedupe_key("fusion", "https://pod.example.com", "sso", ""), key);
    EXPECT_NE(cn::import_dedupe_key("fusion", "https://pod.example.com", "basic", "s"), key);
    // The schema is trimmed and compared without case. The URL here is just u, so the key does not
    // need a valid one.
    EXPECT_EQ(cn::import_dedupe_key("atp", "u", "basic", " Admin "),
              cn::import_dedupe_key("atp", "u", "basic", "ADMIN"));
}

// The part of a plan row that the test compares. The outcome is held as JSON text, so its expected
// values carry their quotes, as in "new".
struct RowView {
    std::string nickname, final_nickname, outcome;
    std::optional<std::string> reason;
    bool operator==(const RowView&) const = default;
};
std::vector<RowView> view(const std::vector<cn::ConnectionImportRow>& rows) {
    std::vector<RowView> out;
    for (const auto& r : rows) {
        json::Writer w;
        cn::write_json(w, r.outcome);
        out.push_back({r.nickname, r.final_nickname, w.take(), r.reason});
    }
    return out;
}
// GoogleTest finds this function by its name and parameter types and uses it to print rows when a
// comparison fails.
void PrintTo(const RowView& r, std::ostream* os) {
    *os << r.nickname << " | " << r.final_nickname << " | " << r.outcome << " | " << r.reason.value_or("null");
}

TEST(ImportPlan, ClassifiesAgainstTheBookAndEarlierEntries) {
    cn::Connection prod;
    prod.nickname = "Prod";
    prod.base_url = "https://prod.example.com/";
    cn::Connection prod2 = prod;
    prod2.nickname = "Prod (2)";
    prod2.base_url = "https://other.example.com";
    const std::vector<boost::json::value> entries = {
        entry(R"({"nickname":"New","baseUrl":"https://new.example.com"})"),
        entry(R"({"nickname":"PROD","baseUrl":"https://third.example.com"})"),
        entry(R"({"nickname":"Anything","baseUrl":" HTTPS://PROD.example.com "})"),
        entry(R"({"nickname":"Anything","baseUrl":"https://prod.example.com","authType":"sso"})"),
        entry(R"({"nickname":"Test","baseUrl":"https://t.example.com"})"),
        entry(R"({"nickname":"test","baseUrl":"https://t.example.com"})"),
        entry(R"({"nickname":" Spaced ","baseUrl":"nope","kind":5})"),
        entry(R"({"nickname":"   ","baseUrl":"https://x"})"),
        entry(R"(["A","nope"])"),
        entry("7"),
    };
    const auto rows = cn::plan_connection_import({prod, prod2}, entries);
    // PROD meets both Prod and Prod (2) and becomes PROD (3). The first Anything has Prod's URL
    // apart from case, spaces and the trailing slash; the second differs by its sign-in method and
    // keeps its name, so a duplicate does not reserve one. Test and test share a URL, yet the
    // second is renamed: duplicates are looked for in the book, while nicknames are also checked
    // against earlier entries. (unnamed) appears for a blank nickname and for entries that are not
    // objects, even where an array holds a name.
    const std::vector<RowView> expected = {
        {"New", "New", "\"new\"", std::nullopt},
        {"PROD", "PROD (3)", "\"renamed\"", std::nullopt},
        {"Anything", "Anything", "\"duplicate\"", std::string(cn::text::kAlreadyThere)},
        {"Anything", "Anything", "\"new\"", std::nullopt},
        {"Test", "Test", "\"new\"", std::nullopt},
        {"test", "test (2)", "\"renamed\"", std::nullopt},
        {" Spaced ", "", "\"invalid\"", std::string(cn::text::kUnreadableEntry)},
        {"(unnamed)", "", "\"invalid\"", std::string(cn::text::kNicknameEmpty)},
        {"(unnamed)", "", "\"invalid\"", "The URL isn't valid."},
        {"(unnamed)", "", "\"invalid\"", std::string(cn::text::kUnreadableEntry)},
    };
    EXPECT_EQ(view(rows), expected);
    // Members of a refused object entry are shown as written when they are strings.
    EXPECT_EQ(rows[6].base_url, "nope");
    // kind was the number 5, not a string, so it is shown as empty.
    EXPECT_EQ(rows[6].kind, "");
    EXPECT_EQ(rows[8].base_url, "");
    EXPECT_EQ(rows[2].base_url, "HTTPS://PROD.example.com");
    EXPECT_EQ(json::to_json(rows[6], json::Layout::Compact),
              R"({"nickname":" Spaced ","finalNickname":"","kind":"","baseUrl":"nope","authType":"",)"
              R"("outcome":"invalid","reason":"Unreadable entry (a nickname and a URL are required)."})");
}

TEST_F(Import, AddsAcceptedEntriesWithOneSaveAndNoCredentials) {
    plant(R"({"activeId":null,"connections":[{"id":"p1","nickname":"Prod","baseUrl":"https://prod.example.com",)"
          R"("username":"u","password":"p"}]})");
    const std::string exchange_text = R"({"format":"quorvane-connections","version":1,"connections":[
        {"nickname":"Basic","baseUrl":"https://basic.example.com"},
        {"nickname":"Prod","baseUrl":"https://p2.example.com","allowInvalidCerts":true},
        {"nickname":"Same","baseUrl":"https://PROD.example.com/"},
        {"nickname":"DB","baseUrl":"https://db.example.com/ords","kind":"atp","atpSchema":" ADMIN "},
        {"nickname":"Bad","baseUrl":"nope"}]})";
    const std::filesystem::path file = root_ / "in.json";
    std::ofstream(file) << exchange_text;
    // The preview runs first, because the import changes the book that the entries are compared
    // with.
    auto preview = cn::preview_connection_import(dir(), file.string());
    ASSERT_TRUE(preview) << preview.error();

    SaveCounter counter(data_path());
    auto summary = cn::import_connections(dir(), file.string());
    ASSERT_TRUE(summary) << summary.error();
    // Five entries: Basic, DB and the renamed Prod are added, Same is a duplicate and Bad is
    // invalid. The renamed one is part of the three, so 3 + 1 + 1 makes 5.
    EXPECT_EQ(*summary, (cn::ConnectionImportSummary{3, 1, 1, 1}));
    EXPECT_EQ(counter.saves(), 1);

    const auto book = cn::list_connections(dir()).value();
    // One planted and three added, which follow in the order of the file: Basic, Prod (2), DB.
    ASSERT_EQ(book.connections.size(), 4u);
    EXPECT_EQ(book.active_id, book.connections[1].id);  // the first added, as none was active
    const auto& added = book.connections[2];
    EXPECT_EQ(added.nickname, "Prod (2)");
    EXPECT_EQ(added.base_url, "https://p2.example.com");
    EXPECT_EQ(added.username, "");
    EXPECT_EQ(added.password, "");
    EXPECT_FALSE(added.sso_token);
    EXPECT_TRUE(added.allow_invalid_certs);
    // The file says nothing about these switches, and an imported connection starts with all of
    // them off.
    EXPECT_FALSE(added.mcp_data || added.mcp_bip || added.mcp_rest || added.mcp_oic || added.mcp_atp);
    EXPECT_EQ(book.connections[3].kind, "atp");
    EXPECT_EQ(book.connections[3].atp_schema, " ADMIN ");

    // The preview had classified the same way, and importing again adds duplicates only: nothing is written.
    std::vector<std::string> outcomes;
    for (const auto& row : *preview)
        outcomes.push_back(json::to_json(row.outcome, json::Layout::Compact));
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"\"new\"", "\"renamed\"", "\"duplicate\"", "\"new\"", "\"invalid\""}));
    auto again = cn::import_connections(dir(), file.string());
    // The entry imported as Prod (2) is now found by its URL, so all four valid entries are
    // skipped.
    EXPECT_EQ(*again, (cn::ConnectionImportSummary{0, 0, 4, 1}));
    // saves() gives a running total, so 1 means that the second import saved nothing.
    EXPECT_EQ(counter.saves(), 1);
}

TEST_F(Import, FileErrorsComeBeforeStoreErrors) {
    // The store stays unreadable throughout, so the error that appears shows which input is read
    // first.
    plant("{");
    const std::string missing = (root_ / "missing.json").string();
    EXPECT_TRUE(cn::import_connections(dir(), missing).error().starts_with("Can't read "));
    const std::filesystem::path file = root_ / "in.json";
    std::ofstream(file) << R"({"format":"quorvane-connections","connections":[]})";
    EXPECT_TRUE(cn::import_connections(dir(), file.string()).error().starts_with("Failed to parse "));
    EXPECT_TRUE(cn::preview_connection_import(dir(), file.string()).error().starts_with("Failed to parse "));
    // Neither command replaced the store it could not parse.
    EXPECT_EQ(stored_text(), "{");
}

}  // namespace
}  // namespace qv::test
