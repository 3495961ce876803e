#include "core/url/base_url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "combinations.hpp"
#include "core/http/client.hpp"
#include "core/url/url.hpp"
#include "support/node_oracle.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using url::BaseUrlFault;

TEST(BaseUrl, ReadsOriginAndPathAndRefusesWhatReadersDisagreeOn) {
    struct Case {
        std::string_view text;
        std::variant<std::string_view, BaseUrlFault> reading;  // the rebuilt text, or why there is none
    };
    const Case cases[] = {
        {"https://Pod.Example.COM/fscmUI/?x=1#top", "https://pod.example.com/fscmUI/"},  // query, fragment go
        {"  https://pod.example.com  \u3000", "https://pod.example.com/"},               // Unicode white space around
        {"HTTPS://pod.example.com:443", "https://pod.example.com/"},                     // a default port goes
        {"http://pod.example.com:8080/a/./b/../c", "http://pod.example.com:8080/a/c"},
        {"http://pod.example.com/a/%2e%2E", "http://pod.example.com/"},
        {"https:pod.example.com", "https://pod.example.com/"},
        {"https://bücher.example/é{`}\"<>|^", "https://xn--bcher-kva.example/%C3%A9%7B%60%7D%22%3C%3E|^"},
        {"http://ex%41mple.com", "http://example.com/"},
        {"http://[0:0::1]:80/ords", "http://[::1]/ords"},
        // What follows a "#" or a "?" is no host: the request goes to the one before it.
        {"https://pod.example.com#@other.example", "https://pod.example.com/"},
        {"https://pod.example.com?@other.example", "https://pod.example.com/"},
        {"https://pod.example.com/@other.example", "https://pod.example.com/@other.example"},
        // The URL standard ends the host at "\", an HTTP client need not; user information names another
        // host to some readers; white space and controls are dropped by some and refused by others.
        {"https://pod.example.com\\@other.example", BaseUrlFault::Backslash},
        {"https://other.example\\@pod.example.com", BaseUrlFault::Backslash},
        {"https://pod.example.com\\\\@other.example", BaseUrlFault::Backslash},
        {"pod.example.com\\x", BaseUrlFault::Backslash},
        {"https://pod.example.com%5C@other.example", BaseUrlFault::UserInfo},
        {"https://pod.example.com%5C%40other.example", BaseUrlFault::NotAUrl},
        {"https://pod.example.com@other.example", BaseUrlFault::UserInfo},
        {"https://other.example@pod.example.com", BaseUrlFault::UserInfo},
        {"https://@pod.example.com", BaseUrlFault::UserInfo},
        {"https://pod.example.com\t@other.example", BaseUrlFault::WhiteSpace},
        {"https://pod.example.com\n.other.example", BaseUrlFault::WhiteSpace},
        {"https://pod.example.com/a b", BaseUrlFault::WhiteSpace},
        {"https://pod.example.com/a\u00a0b", BaseUrlFault::WhiteSpace},
        {"https://pod.example.com/a\u0090b", BaseUrlFault::WhiteSpace},  // a C1 control
        {"\x01https://pod.example.com", BaseUrlFault::WhiteSpace},
        {"https://pod.example.com/\x7f", BaseUrlFault::WhiteSpace},
        // No http or https URL at all.
        {"pod.example.com", BaseUrlFault::NotAUrl},
        {"https://", BaseUrlFault::NotAUrl},
        {"https://pod.example.com:99999", BaseUrlFault::NotAUrl},
        {"https://pod.example.com/\xff", BaseUrlFault::NotAUrl},
        {"", BaseUrlFault::NotAUrl},
        {"ftp://pod.example.com", BaseUrlFault::NotHttp},
        {"mailto:a@b", BaseUrlFault::NotHttp},
        {"ftp://a@pod.example.com", BaseUrlFault::UserInfo},
        // A host the URL standard takes and the HTTP client refuses: every request under it would fail.
        {"https://pod.ex)mple.com/", BaseUrlFault::HostCharacters},
        {"https://pod.ex%21mple.com/", BaseUrlFault::HostCharacters},
        {"https://pod.ex\uff01mple.com/", BaseUrlFault::HostCharacters},  // a full-width "!"
        {"ftp://pod.ex)mple.com/", BaseUrlFault::NotHttp},
        {"https://pod.ex~mple_1-a.com/", "https://pod.ex~mple_1-a.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = url::read_base_url(c.text);
        if (const auto* text = std::get_if<std::string_view>(&c.reading)) {
            ASSERT_TRUE(read) << url::fault_reason(read.error());
            EXPECT_EQ(read->text(), *text);
        } else {
            ASSERT_FALSE(read) << read->text();
            EXPECT_EQ(read.error(), std::get<BaseUrlFault>(c.reading));
        }
    }
}

TEST(BaseUrl, PathsGoUnderTheBaseWithoutItsTrailingSlashes) {
    struct Case {
        std::string_view base, tail, url;
    };
    const Case cases[] = {
        {"https://pod.example.com//", "/xmlpserver/services/PublicReportWSSService",
         "https://pod.example.com/xmlpserver/services/PublicReportWSSService"},
        {"https://db.example.com:8443/ords/", "/ords/admin/_/sql", "https://db.example.com:8443/ords/ords/admin/_/sql"},
        {"https://design.a.b/ic", "/ic/api/x", "https://design.a.b/ic/ic/api/x"},
        {"https://pod.example.com/a//b//", "", "https://pod.example.com/a//b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(url::read_base_url(c.base).value().under(c.tail), c.url);
    }
}

// Each visible ASCII character in a host, as written, percent-encoded and in its full-width form: the
// reader refuses it, or the HTTP client reads the rebuilt URL with the same origin. Only the characters
// the client refuses are refused for the host.
TEST(BaseUrl, AHostIsReadOnlyWhereTheHttpClientSendsToIt) {
    std::string refused_for_host;
    for (char c = '!'; c <= '~'; ++c) {
        std::string encoded;
        url::append_percent_encoded(encoded, c);
        // U+FF01 to U+FF5E are the full-width forms of "!" to "~", three bytes each.
        const char32_t wide = U'\uff01' + static_cast<char32_t>(c - '!');
        const std::string full_width{static_cast<char>(0xE0 | (wide >> 12)),
                                     static_cast<char>(0x80 | ((wide >> 6) & 0x3F)),
                                     static_cast<char>(0x80 | (wide & 0x3F))};
        for (const std::string& spelled : {std::string(1, c), encoded, full_width}) {
            const std::string text = "https://pod.ex" + spelled + "mple.com/";
            SCOPED_TRACE(text);
            const auto read = url::read_base_url(text);
            if (!read) {
                if (read.error() == BaseUrlFault::HostCharacters && spelled.size() == 1) refused_for_host += c;
                continue;
            }
            const auto client = http::url_origin(read->text());
            ASSERT_TRUE(client) << client.error();
            EXPECT_EQ(*client, (http::Origin{"https", read->host, "443"}));
        }
    }
    EXPECT_EQ(refused_for_host, "!\"$&'()*+,;=`{}");
}

TEST(BaseUrl, OnlyTheFormsReadersDisagreeOnAreRefusedWhereAUrlIsEntered) {
    EXPECT_TRUE(url::refused_on_entry(BaseUrlFault::Backslash));
    EXPECT_TRUE(url::refused_on_entry(BaseUrlFault::WhiteSpace));
    EXPECT_TRUE(url::refused_on_entry(BaseUrlFault::UserInfo));
    EXPECT_TRUE(url::refused_on_entry(BaseUrlFault::HostCharacters));
    EXPECT_FALSE(url::refused_on_entry(BaseUrlFault::NotAUrl));
    EXPECT_FALSE(url::refused_on_entry(BaseUrlFault::NotHttp));
}

// The outside checks: for every generated base URL the reader takes, Node's URL class reads the text and
// the rebuilt URL alike (scheme, host, port, path), and the HTTP client reads the rebuilt URL's origin
// the same way, so the host a request goes to is the host every check compared.

std::vector<std::string> generated_base_urls() {
    const std::string_view prefixes[] = {"http://", "HTTPS://", "https:", "http:///"};
    const std::string_view hosts[] = {
        "pod.example.com",
        "Pod.EXAMPLE.com",
        "ex%41mple.com",
        "bücher.example",
        "127.1",
        "[::1]",
        "a@b.example",
        "pod.example.com\\@b.example",
        "pod.example.com%5C@b.example",
    };
    const std::string_view ports[] = {"", ":443", ":8080"};
    const std::string_view tails[] = {
        "",       "/",           "//",          "/a/./b/../c", "/%2e%2E/x", "/é{`}\"<>|^",
        "/x?q#f", "#@b.example", "?@b.example", "/@b.example", "\\x",       "/a b",
        "/a\tb",
    };
    return every_combination({prefixes, hosts, ports, tails});
}

std::string node_line(const url::BaseUrl& base) {
    return base.scheme + " " + base.host + " " + (base.port ? std::to_string(*base.port) : "-") + " " + base.path;
}

TEST(BaseUrlAgainstNodeAndTheHttpClient, EveryReaderGoesToTheSameHost) {
    const auto urls = generated_base_urls();
    std::vector<url::BaseUrl> readings;
    readings.reserve(urls.size());
    std::vector<std::string> lines;  // each text, then each rebuilt URL
    for (const auto& u : urls) {
        auto read = url::read_base_url(u);
        if (!read) continue;
        lines.push_back(hex(u));
        lines.push_back(hex(read->text()));
        readings.push_back(std::move(*read));
    }
    std::vector<std::string> answers;
    ASSERT_NO_FATAL_FAILURE(ask_node(fs::path(QV_TEST_URL_DIR) / "node_origin.js", lines, answers, "path"));

    std::size_t differing = 0;
    std::string shown;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const auto& base = readings[i];
        const std::string mine = node_line(base);
        const auto client = http::url_origin(base.text());
        const std::string port = base.port ? std::to_string(*base.port) : base.scheme == "https" ? "443" : "80";
        const bool client_agrees = client && *client == http::Origin{base.scheme, base.host, port};
        if (answers[2 * i] == mine && answers[2 * i + 1] == mine && client_agrees) continue;
        if (++differing <= 20)
            shown += "\n  " + base.text() + ": node " + answers[2 * i] + " | " + answers[2 * i + 1] +
                     (client_agrees ? "" : " | the client reads another origin");
    }
    EXPECT_EQ(differing, 0u) << shown;
    // Both answers are well represented.
    EXPECT_GT(readings.size(), urls.size() / 4);
    EXPECT_LT(readings.size(), urls.size() * 3 / 4);
}

}  // namespace
}  // namespace qv::test
