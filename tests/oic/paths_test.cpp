// What a request carries: path segments, paths, listing and monitoring queries, the submit body.
#include "oic/paths.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/json/json.hpp"

namespace qv::test {
namespace {

TEST(OicPaths, SegmentsStayInTheirPlace) {
    struct Case {
        std::string_view segment;
        std::string_view encoded;
    };
    // The expected text keeps letters, digits and ~-._ and turns other bytes into % and two
    // capital hex digits, so the two UTF-8 bytes of é become %C3%A9. "." and ".." are encoded
    // although dots are otherwise kept, because URL handling would resolve them as steps in the
    // path; "..." has no such meaning. A "%" is encoded too, so text that is already encoded must
    // not be passed in again.
    const Case cases[] = {
        {"ABC|01.00.0000", "ABC%7C01.00.0000"},
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"~-._", "~-._"},
        {"*+", "%2A%2B"},
        {"%?#", "%25%3F%23"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(oic::percent_encode_segment(c.segment), c.encoded);
    }
}

TEST(OicPaths, ResourcePaths) {
    const std::string root = "/ic/api/integration/v1";
    // Code and version are joined with "|" before encoding, hence %7C. In "../x" encoding the
    // slash is enough to keep it one segment, while a bare ".." needs its dots encoded.
    const std::pair<std::string, std::string> cases[] = {
        {oic::oic_integrations_path(), root + "/integrations"},
        {oic::oic_integration_path("ABC", "01.00.0000"), root + "/integrations/ABC%7C01.00.0000"},
        {oic::oic_schedule_jobs_path("A B", "1"), root + "/integrations/A%20B%7C1/schedule/jobs"},
        {oic::oic_lookups_path(), root + "/lookups"},
        {oic::oic_lookup_path("ORDER STATUS"), root + "/lookups/ORDER%20STATUS"},
        {oic::oic_lookup_archive_path("\xC3\xA9t\xC3\xA9"), root + "/lookups/%C3%A9t%C3%A9/archive"},
        {oic::oic_connections_path(), root + "/connections"},
        {oic::oic_instances_path(), root + "/monitoring/instances"},
        {oic::oic_instance_path("../x"), root + "/monitoring/instances/..%2Fx"},
        {oic::oic_activity_stream_path(".."), root + "/monitoring/instances/%2E%2E/activityStream"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
    // The identifier itself stays unencoded; only the path builders encode it, so it must not be
    // put into a path as it is.
    EXPECT_EQ(oic::oic_integration_id("ABC", "01.00.0000"), "ABC|01.00.0000");
}

TEST(OicPaths, ListingQueries) {
    using Pairs = oic::QueryPairs;
    EXPECT_EQ(oic::oic_page_query(0), (Pairs{{"limit", "100"}, {"offset", "0"}}));
    // The largest 32-bit unsigned offset; a conversion through a signed 32-bit type would print -1
    // here.
    EXPECT_EQ(oic::oic_page_query(4294967295u), (Pairs{{"limit", "100"}, {"offset", "4294967295"}}));
    EXPECT_EQ(oic::oic_page_query_total(200), (Pairs{{"limit", "100"}, {"offset", "200"}, {"totalResults", "true"}}));

    struct Case {
        const char* name;
        // Filled by position in the cases below: code, version, status, primary value.
        oic::InstanceFilter filter;
        std::string window;
        std::uint32_t limit;
        Pairs pairs;
    };
    // An absent filter value leaves its key out of q, but an empty one stays as code:''. With no
    // value set, q itself is missing, and an empty window drops timewindow. Pairs are compared in
    // order, so limit, timewindow, q is a fixed sequence. Values are not trimmed: ' x ' keeps its
    // blanks.
    const Case cases[] = {
        {"code and primary",
         {"C", std::nullopt, std::nullopt, "P"},
         "1h",
         50,
         {{"limit", "50"}, {"timewindow", "1h"}, {"q", "{code:'C',primaryValue:'P'}"}}},
        {"nothing", {}, "", 25, {{"limit", "25"}}},
        // A quote inside a value goes in as it is.
        {"quote",
         {std::nullopt, std::nullopt, "it's", std::nullopt},
         "",
         10,
         {{"limit", "10"}, {"q", "{status:'it's'}"}}},
        {"all, one empty",
         {"", "01.02.0000", "FAILED", " x "},
         "3d",
         1,
         {{"limit", "1"},
          {"timewindow", "3d"},
          {"q", "{code:'',version:'01.02.0000',status:'FAILED',primaryValue:' x '}"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oic::oic_instances_query(c.filter, c.window, c.limit), c.pairs);
    }
}

TEST(OicPaths, SubmitBody) {
    struct Case {
        const char* name;
        std::optional<std::string> parameters;  // JSON object text
        std::string body;
    };
    // Each value is sent as a string: 7 becomes "7", null becomes "null", and the object in "opt"
    // becomes JSON text whose quotes are escaped once more. In the byte order case B (0x42) comes
    // before b (0x62), and é comes last because its first UTF-8 byte is 0xC3.
    const Case cases[] = {
        {"absent", std::nullopt, "{}"},
        {"empty", "{}", "{}"},
        // Names in byte order; strings without quotes, everything else as compact JSON (objects sorted).
        {"kinds",
         R"({"runDate":"2026-01-01","dry":false,"batch":7,"none":null,"rate":1.5,"list":[1, 2],"opt":{"z":1,"a":"b"}})",
         R"({"parameterValues":[{"name":"batch","value":"7"},{"name":"dry","value":"false"},)"
         R"({"name":"list","value":"[1,2]"},{"name":"none","value":"null"},{"name":"opt","value":"{\"a\":\"b\",\"z\":1}"},)"
         R"({"name":"rate","value":"1.5"},{"name":"runDate","value":"2026-01-01"}]})"},
        {"byte order", R"({"b":"1","B":"2","\u00e9":"3"})",
         R"({"parameterValues":[{"name":"B","value":"2"},{"name":"b","value":"1"},{"name":"é","value":"3"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left empty when the case has no text, so "no parameters" and "an empty object" reach the
        // function as different inputs although both must give {}.
        std::optional<boost::json::object> parameters;
        if (c.parameters) parameters = boost::json::parse(*c.parameters).as_object();
        json::Writer writer;
        json::write_json(writer, oic::submit_parameters_body(parameters));
        EXPECT_EQ(writer.take(), c.body);
    }
}

}  // namespace
}  // namespace qv::test
