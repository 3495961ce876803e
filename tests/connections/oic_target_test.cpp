#include "connections/oic_target.hpp"

#include <gtest/gtest.h>

#include "connections/server_key.hpp"
#include "core/unicode/text.hpp"

namespace qv::test {
namespace {

connections::Connection with_url(std::string auth_type, std::string base_url, std::string kind = "oic") {
    connections::Connection connection;
    connection.auth_type = std::move(auth_type);
    connection.base_url = std::move(base_url);
    connection.kind = std::move(kind);
    return connection;
}

TEST(OicTarget, DesignHostAndInstanceFromTheBaseUrl) {
    struct Case {
        std::string auth_type, base_url, target;
        std::optional<std::string> instance;
    };
    const Case cases[] = {
        // Single sign-on: the first label of the host as read is the instance.
        {"sso", "https://inst1.integration.example.com", "https://design.integration.example.com", "inst1"},
        {"sso", " \t https://Inst1.A.b/ic/home//\n", "https://design.a.b", "Inst1"},  // the name's case kept
        {"sso", "http://inst1.a.b", "http://design.a.b", "inst1"},
        {"sso", "https://inst1.a.b:443/x", "https://design.a.b", "inst1"},  // a default port is no port
        {"sso", "https://inst1.a.b:8443/x", "https://design.a.b:8443", "inst1"},
        {"sso", "\u00a0https://inst1.a.b/\u3000", "https://design.a.b", "inst1"},
        // Already the design host, or too few labels: the base URL as read, no instance.
        {"sso", "https://design.a.b/ic/", "https://design.a.b/ic", std::nullopt},
        {"sso", "https://DeSiGn.a.b/ic/", "https://design.a.b/ic", std::nullopt},
        {"sso", "https://\uff44esign.a.b/ic", "https://design.a.b/ic", std::nullopt},  // a full-width "d"
        {"sso", "https://inst1.a/ic//", "https://inst1.a/ic", std::nullopt},
        {"sso", "https://localhost/ic", "https://localhost/ic", std::nullopt},
        // No base URL any request goes to: as it is, and the client sends nothing.
        {"sso", "inst1.a.b/ic", "inst1.a.b/ic", std::nullopt},
        {"sso", "https://user:pw@inst1.a.b/", "https://user:pw@inst1.a.b", std::nullopt},
        {"sso", "https://inst1.a.b\\@other.example.com/", "https://inst1.a.b\\@other.example.com", std::nullopt},
        {"sso", "", "", std::nullopt},
        {"sso", " / ", "", std::nullopt},
        // Any other sign-in: the base URL's origin as the URL standard writes it.
        {"basic", "https://Inst1.A.b:443/ic/home?x=1#y", "https://inst1.a.b", std::nullopt},
        {"basic", "https://inst1.a.b:8443/ic/", "https://inst1.a.b:8443", std::nullopt},
        {"basic", "https://user:pw@inst1.a.b/", "https://user:pw@inst1.a.b", std::nullopt},
        {"basic", "https://inst1.a.b\\@other.example/", "https://inst1.a.b\\@other.example", std::nullopt},
        {"basic", "https://bücher.example/", "https://xn--bcher-kva.example", std::nullopt},
        {"basic", "  https://inst1.a.b//  ", "https://inst1.a.b", std::nullopt},
        {"basic", "inst1.a.b/ic//", "inst1.a.b/ic", std::nullopt},
        {"SSO", "https://inst1.a.b/ic", "https://inst1.a.b", std::nullopt},
        {"basic", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.auth_type + " " + c.base_url);
        for (std::string kind : {"oic", "fusion"}) {  // the kind plays no part
            const auto target = connections::derive_oic_target(with_url(c.auth_type, c.base_url, kind));
            EXPECT_EQ(target.base_url, c.target);
            EXPECT_EQ(target.instance, c.instance);
        }
    }
}

// A signed-in connection keeps its session cookie when its URL changes to another spelling of the same
// server; every such spelling must then send the cookie to the same design host, the one the reading
// gives, however the text splits at its first ".".
TEST(OicTarget, EverySpellingOfOneServerLeadsToOneDesignHost) {
    constexpr std::string_view kServer = "https://ic.region.example.com";
    const std::string_view spellings[] = {
        "https://ic.region.example.com",
        "HTTPS://IC.Region.Example.COM/",
        "https://ic.region.example.com:443/ic/home?x=1#top",
        "  https:ic.region.example.com//  ",
        "https://ic%2Eregion.example.com",
        "https://%69c.region.example.com",
        "https://ic\u3002region.example.com",       // ideographic full stop
        "https://ic\uff0eregion.example.com",       // full-width full stop
        "https://ic\uff61region.example.com",       // half-width ideographic full stop
        "https://\uff49\uff43.region.example.com",  // full-width letters
    };
    for (const auto spelled : spellings) {
        SCOPED_TRACE(spelled);
        ASSERT_EQ(connections::normalize_base_url(spelled), connections::normalize_base_url(kServer)) << "one server";
        const auto target = connections::derive_oic_target(with_url("sso", std::string(spelled)));
        EXPECT_EQ(target.base_url, "https://design.region.example.com");
        ASSERT_TRUE(target.instance);
        EXPECT_TRUE(unicode::equals_ignoring_ascii_case(*target.instance, "ic")) << *target.instance;
    }
    // A trailing dot names another host to the URL standard: another server, whose design host follows it.
    EXPECT_NE(connections::normalize_base_url("https://ic.region.example.com."),
              connections::normalize_base_url(kServer));
    EXPECT_EQ(connections::derive_oic_target(with_url("sso", "https://ic.region.example.com.")).base_url,
              "https://design.region.example.com.");
}

}  // namespace
}  // namespace qv::test
