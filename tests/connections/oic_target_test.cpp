#include "connections/oic_target.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(OicTarget, DesignHostAndInstanceFromTheBaseUrl) {
    struct Case {
        std::string auth_type, base_url, target;
        std::optional<std::string> instance;
    };
    const Case cases[] = {
        // Single sign-on: a text rule on the host part.
        {"sso", "https://inst1.integration.example.com", "https://design.integration.example.com", "inst1"},
        {"sso", " \t https://Inst1.A.b/ic/home//\n", "https://design.A.b", "Inst1"},
        {"sso", "inst1.a.b/ic", "https://design.a.b", "inst1"},
        {"sso", "http://inst1.a.b", "http://design.a.b", "inst1"},
        {"sso", "https://inst1.a.b:443/x", "https://design.a.b:443", "inst1"},
        {"sso", "https://design.a.b/ic/", "https://design.a.b/ic", std::nullopt},
        {"sso", "https://DeSiGn.a.b/ic/", "https://DeSiGn.a.b/ic", std::nullopt},
        {"sso", "https://inst1.a/ic//", "https://inst1.a/ic", std::nullopt},
        {"sso", "https://localhost/ic", "https://localhost/ic", std::nullopt},
        {"sso", "https://.a.b/ic", "https://.a.b/ic", std::nullopt},
        {"sso", "\u00a0https://inst1.a.b/\u3000", "https://design.a.b", "inst1"},
        {"sso", "", "", std::nullopt},
        {"sso", " / ", "", std::nullopt},
        // Any other sign-in: the base URL's origin as the URL standard writes it.
        {"basic", "https://Inst1.A.b:443/ic/home?x=1#y", "https://inst1.a.b", std::nullopt},
        {"basic", "https://inst1.a.b:8443/ic/", "https://inst1.a.b:8443", std::nullopt},
        // A form readers disagree on comes back as it is: the client reads it again and sends nothing.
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
            connections::Connection connection;
            connection.auth_type = c.auth_type;
            connection.base_url = c.base_url;
            connection.kind = kind;
            const auto target = connections::derive_oic_target(connection);
            EXPECT_EQ(target.base_url, c.target);
            EXPECT_EQ(target.instance, c.instance);
        }
    }
}

}  // namespace
}  // namespace qv::test
