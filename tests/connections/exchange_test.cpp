/*
 * Tests the connection exchange file from both sides: what export_connections writes and what
 * read_connections_file accepts. The export tests fill a book through the fixture, export by id
 * and compare the file's text, its mode or the error. The reading test runs a table of file
 * contents through one path. Some of these contents hold two faults or sit just at a limit, so the
 * table fixes the order of the checks as well as their messages.
 */
#include "connections/exchange.hpp"

#include <gtest/gtest.h>

#include "connections_fixture.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using Exchange = ConnectionsTest;

// extra goes between the format and the connections and brings its own trailing comma; an empty
// extra gives a file without a version.
std::string exchange_file(const std::string& connections, const std::string& extra = R"("version":1,)") {
    return R"({"format":"quorvane-connections",)" + extra + R"("connections":)" + connections + "}";
}

// The book order is A, B, C, the order of adding. The spaces around A's URL are gone in the file,
// while those in the nickname " B " are kept.
TEST_F(Exchange, ExportWritesChosenConnectionsInBookOrderWithoutSecrets) {
    auto a = input("A", "  https://a.example.com/  ");
    a.kind = "atp";
    a.atp_schema = "ADMIN";
    a.mcp_data = true;
    a.allow_invalid_certs = true;
    const auto ca = add(a);
    const auto cb = add(input(" B ", "https://b.example.com", "sso"));
    // Stored so that the search for the word secret further down would find something if the token
    // were ever exported.
    ASSERT_TRUE(cn::store_sso_token(dir(), cb.id, "secret-token", "u"));
    add(input("C"));

    const std::string path = (root_ / "out.json").string();
    // Four ids, but one is unknown and one is repeated, so two connections are written. A comes
    // first in the file although B is asked for first, and C, which is not asked for, is left out.
    EXPECT_EQ(cn::export_connections(dir(), {cb.id, "nope", ca.id, cb.id}, path).value(), 2u);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::string exported_at = "\"exportedAt\": ";
    const auto at = text.find(exported_at);
    ASSERT_NE(at, std::string::npos);
    // The export time changes from run to run, so it is cut out of the text, from the end of the
    // label to the next comma, and put into the expected text.
    const std::string seconds = text.substr(at + exported_at.size(), text.find(',', at) - at - exported_at.size());
    EXPECT_EQ(seconds.size(), 10u);  // whole seconds, not milliseconds
    EXPECT_EQ(text, "{\n  \"format\": \"quorvane-connections\",\n  \"version\": 1,\n  \"exportedAt\": " + seconds +
                        ",\n  \"connections\": [\n"
                        "    {\n      \"nickname\": \"A\",\n      \"baseUrl\": \"https://a.example.com/\",\n"
                        "      \"kind\": \"atp\",\n      \"authType\": \"basic\",\n      \"atpSchema\": \"ADMIN\",\n"
                        "      \"allowInvalidCerts\": true\n    },\n"
                        "    {\n      \"nickname\": \" B \",\n      \"baseUrl\": \"https://b.example.com\",\n"
                        "      \"kind\": \"fusion\",\n      \"authType\": \"sso\",\n      \"atpSchema\": \"\",\n"
                        "      \"allowInvalidCerts\": false\n    }\n  ]\n}");
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("pw-"), std::string::npos);
}

TEST_F(Exchange, ExportingNothingFailsAndWritesNoFile) {
    const auto c = add(input("A"));
    ASSERT_TRUE(cn::delete_connection(dir(), c.id));
    const std::string path = (root_ / "out.json").string();
    // An empty list and an id that is no longer in the book are treated alike.
    for (const auto& ids : {std::vector<std::string>{}, std::vector<std::string>{c.id}}) {
        EXPECT_EQ(cn::export_connections(dir(), ids, path).error(), cn::text::kNothingToExport);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // A store that cannot be read comes first.
    plant("{");
    EXPECT_TRUE(cn::export_connections(dir(), {}, path).error().starts_with("Failed to parse "));
}

TEST_F(Exchange, ExportKeepsTheModeOfAReplacedFileAndReportsWriteErrors) {
    const auto c = add(input("A"));
    const std::filesystem::path path = root_ / "shared.json";
    std::ofstream(path) << "old";
    // Set explicitly, because the mode of a new file depends on the umask.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    ASSERT_TRUE(cn::export_connections(dir(), {c.id}, path.string()));
    EXPECT_EQ(file_mode(path), 0644u);

    const std::string missing = (root_ / "no-such-folder" / "x.json").string();
    // The temporary file of a user-chosen path has a fresh suffix, so no file of the user's is touched.
    const std::string error = cn::export_connections(dir(), {c.id}, missing).error();
    EXPECT_TRUE(error.starts_with("Failed to write " + missing + ".tmp-")) << error;
    EXPECT_TRUE(error.ends_with(": No such file or directory (os error 2)")) << error;
}

TEST_F(Exchange, FileChecksRunInOrder) {
    const std::string entry = R"({"nickname":"A","baseUrl":"https://a.example.com"})";
    auto entries = [&](std::size_t n) {
        std::string list = "[";
        for (std::size_t i = 0; i < n; ++i)
            list += (i ? "," : "") + entry;
        return list + "]";
    };
    // In an error, % stands for the path of the file, which the loop fills in.
    struct Case {
        std::string what;
        std::string content;
        std::string error;  // "" when read; then `count` entries
        std::size_t count = 0;
    };
    const std::string padded_2mib = [&] {
        std::string file = exchange_file("[]");
        // Spaces after the opening brace leave the JSON valid and bring the file to exactly
        // kExchangeMaxBytes.
        file.insert(1, cn::kExchangeMaxBytes - file.size(), ' ');
        return file;
    }();
    // The one byte more is a trailing space, still valid JSON, so only the size can refuse it. A
    // list of 5 is no array, but version 2 is reported first. Of the versions tried, only the
    // whole number 2 is refused; 0, 1, -3, 2.5, the text "2" and no version at all are read. An
    // empty list is read as no entries, whereas a missing, null or object list is an error.
    const Case cases[] = {
        {"exactly 2 MiB", padded_2mib, ""},
        {"one byte more", padded_2mib + " ", std::string(cn::text::kTooLarge)},
        {"not UTF-8", exchange_file("[]") + "\xff", "Can't read %: stream did not contain valid UTF-8"},
        {"byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + exchange_file(entries(1)), "", 1},
        {"not JSON", R"({"format":)", std::string(cn::text::kNotJson)},
        {"trailing text", exchange_file("[]") + " x", std::string(cn::text::kNotJson)},
        {"format in another case", R"({"format":"Quorvane-Connections","connections":[]})",
         std::string(cn::text::kNotExchangeFile)},
        {"array at the top", "[]", std::string(cn::text::kNotExchangeFile)},
        {"no format", R"({"connections":[]})", std::string(cn::text::kNotExchangeFile)},
        {"version 2", exchange_file("[]", R"("version":2,)"), cn::text::newer_version(2)},
        {"version 2 before a bad list", exchange_file("5", R"("version":2,)"), cn::text::newer_version(2)},
        {"version 1", exchange_file(entries(1)), "", 1},
        {"version 0", exchange_file("[]", R"("version":0,)"), ""},
        {"no version", exchange_file("[]", ""), ""},
        {"version as text", exchange_file("[]", R"("version":"2",)"), ""},
        {"fractional version", exchange_file("[]", R"("version":2.5,)"), ""},
        {"negative version", exchange_file("[]", R"("version":-3,)"), ""},
        {"connections missing", R"({"format":"quorvane-connections"})", std::string(cn::text::kNoConnections)},
        {"connections null", exchange_file("null"), std::string(cn::text::kNoConnections)},
        {"connections an object", exchange_file("{}"), std::string(cn::text::kNoConnections)},
        {"500 entries", exchange_file(entries(500)), "", 500},
        {"501 entries", exchange_file(entries(501)), cn::text::too_many(501)},
    };
    const std::filesystem::path path = root_ / "in.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        auto read = cn::read_connections_file(path.string());
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->size(), c.count);
        } else {
            std::string expected = c.error;
            if (auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, path.string());
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), expected);
        }
    }
    // The table builds its expected errors with these same functions, so their wording is checked
    // here as literal text.
    EXPECT_EQ(cn::text::too_many(501), "This file lists 501 connections; the limit is 500.");
    EXPECT_EQ(cn::text::newer_version(2),
              "This file was made by a newer version of Quorvane (file format 2). Update the app to read it.");
    const std::string missing = (root_ / "missing.json").string();
    EXPECT_EQ(cn::read_connections_file(missing).error(),
              "Can't read " + missing + ": No such file or directory (os error 2)");
    EXPECT_TRUE(cn::read_connections_file(root_.string()).error().starts_with("Can't read "));
    // A FIFO is refused without being opened, so the read cannot hang.
    const std::filesystem::path fifo = root_ / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cn::read_connections_file(fifo.string()).error(), "Can't read " + fifo.string() + ": not a regular file");
}

}  // namespace
}  // namespace qv::test
