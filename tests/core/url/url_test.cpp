/*
 * Checks the absolute URL parser twice: against a few fixed expectations, then against Node's
 * answers for a large generated set. generated_urls multiplies lists of prefixes, hosts, ports and
 * tails and adds some whole texts; ask_node gets them all in one batch, and origin_line puts our
 * result in the same one-line form. URLs and answers are paired by index alone, so the order and
 * number of lines must survive the trip to the script and back.
 */
#include "core/url/url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "combinations.hpp"
#include "support/node_oracle.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST(AbsoluteUrl, TellsUnparsableFromParsableWithoutHost) {
    EXPECT_FALSE(url::parse_absolute_url("no scheme here"));
    EXPECT_FALSE(url::parse_absolute_url("http://[::1"));
    auto mail = url::parse_absolute_url("MAILTO:x@y");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme, "mailto");
    EXPECT_FALSE(mail->host);
    auto web = url::parse_absolute_url("HTTP://Example.com:8080/");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->scheme, "http");
    EXPECT_EQ(web->host, "example.com");
    EXPECT_EQ(web->port, 8080);
}

// The outside check: Node's URL class parses the same generated URLs, and every origin must agree.

// Our answer in the script's form: "<scheme> <host> <port>" with "-" for none, or "!".
std::string origin_line(std::string_view text) {
    const auto origin = url::parse_absolute_url(text);
    if (!origin) return "!";
    return origin->scheme + " " + origin->host.value_or("-") + " " +
           (origin->port ? std::to_string(*origin->port) : std::string("-"));
}

// Every way in, every kind of host and port, and what may follow the authority.
std::vector<std::string> generated_urls() {
    const std::string_view prefixes[] = {
        "http://", "https://", "HTTPS://", "ftp://",     "ws://",    "wss://",  "file://",
        "foo://",  "FOO+x://", "https:",   "https:\\\\", "http:///", "mailto:", "foo:",
    };
    // Several spellings name one address: "0x7f.1", "0177.0.0.1" and "127.1" are all 127.0.0.1.
    // 4294967295 is the largest number that fits an IPv4 address, and 4294967296 is the first that
    // does not.
    const std::string_view hosts[] = {
        "pod.example.com",
        "Pod.Example.COM",
        "ex%41mple.com",
        "ex%2Fample.com",
        "%zz.example",
        "BÜCHER.example",
        "xn--bcher-kva.example",
        "xn--a.example",
        "faß.de",
        "ＥＸＡＭＰＬＥ．com",  // full-width letters and stop
        "example。com",         // ideographic full stop
        "a\u200db.example",     // a joiner where none may stand
        "example.com.",
        "a..b",
        "localhost",
        "LOCALHOST",
        "127.0.0.1",
        "0x7f.1",
        "0177.0.0.1",
        "127.1",
        "4294967295",
        "4294967296",
        "1.2.3.256",
        "1.2.3.4.",
        "1.2.3.4.5",
        "1.2.3.09",
        "foo.0x10",
        "foo.09",
        "0x",
        "[::1]",
        "[0:0:0:0:0:0:0:1]",
        "[2001:DB8::1:0:0:1]",
        "[1:0:0:2:0:0:0:3]",
        "[::ffff:127.0.0.1]",
        "[::1",
        "[::1]x",
        "[fe80::1%25eth0]",
        "a b.example",
        "a%20b.example",
        "a<b.example",
        "ex^ample.com",
        "ex|ample.com",
        "user:secret@pod.example.com",
        "user@",
        "@pod.example.com",
        "a@b@pod.example.com",
        "",
    };
    // 65535 is the highest port 16 bits can hold, so ":65536" is the first beyond it. 80, 443 and
    // 21 are the default ports of http, https and ftp, which meet both their own scheme and
    // foreign ones here.
    const std::string_view ports[] = {"", ":", ":80", ":443", ":21", ":8080", ":0", ":65535", ":65536", ":8x", ":+1"};
    const std::string_view tails[] = {"", "/path?q#f", "\\x?q"};
    // 14 prefixes, 47 hosts, 11 ports and 3 tails give 21714 texts.
    std::vector<std::string> urls = every_combination({prefixes, hosts, ports, tails});
    // What the parser strips or refuses before it reaches a host.
    for (std::string_view whole : {
             "  \x01https://pod.example.com/ \x1f",
             "https://p\to\nd.exa\rmple.com",
             "  https://pod.example.com/  \u3000",
             "no scheme here",
             "1http://pod.example.com",
             "a+b-c.d://Host.Example",
             "https",
             "",
         }) {
        urls.emplace_back(whole);
    }
    return urls;
}

TEST(AbsoluteUrlAgainstNode, AgreesOnTheOriginOfEveryGeneratedUrl) {
    const auto urls = generated_urls();
    std::vector<std::string> lines, answers;
    // Hex keeps each URL on one line; the raw line feed inside one of the whole texts would
    // otherwise split it and shift the answers after it.
    for (const auto& u : urls)
        lines.push_back(hex(u));
    // A fatal failure inside ask_node leaves only that function, so without this wrapper the loop
    // below could index answers that never arrived.
    ASSERT_NO_FATAL_FAILURE(ask_node(fs::path(QV_TEST_URL_DIR) / "node_origin.js", lines, answers));
    std::vector<std::string> mismatches;
    std::size_t differing = 0, refused = 0;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string& u = urls[i];
        const std::string& line = answers[i];
        const std::string mine = origin_line(u);
        // Counted before the comparison, so refusals on which both sides agree are included.
        refused += line == "!";
        if (mine == line) continue;
        // Every mismatch is counted, but only the first 20 are kept for the message.
        if (++differing <= 20) mismatches.push_back(u + ": ours " + mine + ", node " + line);
    }
    std::string joined;
    for (const auto& m : mismatches)
        joined += "\n  " + m;
    EXPECT_EQ(differing, 0u) << joined;
    // Both kinds of answer are well represented.
    EXPECT_GT(refused, urls.size() / 5);
    // With 21722 URLs, the refusals must lie between 4345 and 17376.
    EXPECT_LT(refused, urls.size() * 4 / 5);
}

}  // namespace
}  // namespace qv::test
