#include <gtest/gtest.h>

#include "platform/uri_rules.hpp"

namespace qv::platform::uri {
namespace {

TEST(PageUrls, MapToStoredFilesOnlyOnThePagesOwnOrigin) {
    struct Case {
        std::string_view url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"app://main/index.html", "/index.html"},
        {"app://main/", "/index.html"},
        {"app://main", "/index.html"},
        {"app://main/assets/index-1.js?v=2#top", "/assets/index-1.js"},
        {"app://main?x", "/index.html"},
        {"app://main.evil/index.html", std::nullopt},  // another host that merely starts alike
        {"app://mainframe/", std::nullopt},
        {"app://main:8080/index.html", std::nullopt},
        {"app://other/index.html", std::nullopt},
        {"http://main/index.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(asset_path_of(c.url), c.path);
        EXPECT_EQ(is_page_url(c.url), c.path.has_value());
    }
    EXPECT_EQ(page_url("index.html"), "app://main/index.html");
}

TEST(Opener, OpensOnlyWebMailAndPhoneLinks) {
    struct Case {
        std::string_view url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/a?b", true},
        {"http://localhost:8080", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"tel:+15551234", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"app://main/index.html", false},
        {"ftp://example.com", false},
        {"https-evil://x", false},
        {" https://example.com", false},  // not a scheme once anything precedes it
        {"//example.com", false},
        {"https", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_openable_url(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace qv::platform::uri
