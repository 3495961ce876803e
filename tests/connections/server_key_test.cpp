#include "connections/server_key.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(ServerKey, KeepsSchemeHostAndOnlyANonDefaultPort) {
    struct Case {
        std::string_view url;
        std::optional<std::string_view> key;
    };
    const Case cases[] = {
        {"https://Pod.Example.COM/fscmUI/faces?x=1#top", "https://pod.example.com"},
        {"  https://pod.example.com/  \u3000", "https://pod.example.com"},  // Unicode white space around
        {"HTTPS://pod.example.com:443/", "https://pod.example.com"},        // default port dropped
        {"http://pod.example.com:80", "http://pod.example.com"},
        {"https://pod.example.com:8443/x", "https://pod.example.com:8443"},
        {"http://pod.example.com:443", "http://pod.example.com:443"},
        {"https:pod.example.com", "https://pod.example.com"},  // special schemes need no slashes
        {"https://ex%41mple.com", "https://example.com"},
        {"https://BÜCHER.example", "https://xn--bcher-kva.example"},
        {"http://0x7f.1:8080", "http://127.0.0.1:8080"},
        {"http://[0:0:0:0:0:0:0:1]:80", "http://[::1]"},
        // No server any request goes to: forms on which readers of URLs disagree about the host, and
        // other schemes.
        {"https://user:secret@pod.example.com", std::nullopt},
        {"https:\\\\pod.example.com\\a", std::nullopt},
        {"https://pod.example.com\\@other.example", std::nullopt},
        {"https://p\to\nd.example.com", std::nullopt},
        {"ftp://files.example.com:21", std::nullopt},
        {"foo://Some.Host:1", std::nullopt},
        {"pod.example.com", std::nullopt},  // no scheme
        {"https://", std::nullopt},
        {"https://pod.example.com:99999", std::nullopt},
        {"https://pod.example.com:8x", std::nullopt},
        {"https://a b.example", std::nullopt},
        {"https://user@", std::nullopt},
        {"http://1.2.3.256", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},  // parses, but has no host
        {"file:///tmp/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(connections::normalize_base_url(c.url), c.key);
    }
}

}  // namespace
}  // namespace qv::test
