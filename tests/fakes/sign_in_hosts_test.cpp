// The pod's tokens in each payload shape, walked through the sign-in hosts directly: the payload decodes
// to what the shape promises, and the report service's view of its expiry follows `exp`.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>

#include "core/codec/base64.hpp"
#include "fakes/pod_token.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "fakes/sign_in_http.hpp"

namespace qv::test {
namespace {

using fakes::TokenPayload;

TEST(SignInHosts, IssuesTokensInEveryPayloadShape) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct Case {
        const char* name;
        TokenPayload shape;
        std::vector<const char*> names;  // of sub, prn and email, those present
        std::size_t remainder;           // of the encoded payload's length modulo 4; 4: any
        std::string_view exp_kind;       // "int", "string" or "double"
        std::int64_t lifetime;           // from now; ±5 s
    };
    const Case cases[] = {
        {"standard", TokenPayload::Standard, {"sub", "prn", "email"}, 4, "int", 3600},
        {"email only", TokenPayload::EmailOnly, {"email"}, 4, "int", 3600},
        {"no names", TokenPayload::NoNames, {}, 4, "int", 3600},
        {"non-ASCII prn", TokenPayload::NonAsciiPrn, {"sub", "prn", "email"}, 4, "int", 3600},
        {"2 mod 4", TokenPayload::EncodedTwoModFour, {"sub", "prn", "email"}, 2, "int", 3600},
        {"3 mod 4", TokenPayload::EncodedThreeModFour, {"sub", "prn", "email"}, 3, "int", 3600},
        {"exp string", TokenPayload::ExpAsString, {"sub", "prn", "email"}, 4, "string", 3600},
        {"exp fraction", TokenPayload::ExpAsFraction, {"sub", "prn", "email"}, 4, "double", 3600},
        {"590 s", TokenPayload::ExpIn590s, {"sub", "prn", "email"}, 4, "int", 590},
        {"601 s", TokenPayload::ExpIn601s, {"sub", "prn", "email"}, 4, "int", 601},
        {"now", TokenPayload::ExpNow, {"sub", "prn", "email"}, 4, "int", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::SignInHosts hosts;
        hosts.set_token_payload(c.shape);
        const std::string token = fetch_pod_token(hosts);
        const std::string segment = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
        if (c.remainder != 4) {
            EXPECT_EQ(segment.size() % 4, c.remainder);
        }
        auto bytes = codec::base64url_decode(segment);
        ASSERT_TRUE(bytes) << bytes.error();
        const boost::json::object payload = boost::json::parse(*bytes).as_object();
        for (const char* name : {"sub", "prn", "email"}) {
            const bool expected = std::find_if(c.names.begin(), c.names.end(), [&](const char* n) {
                                      return std::string_view(n) == name;
                                  }) != c.names.end();
            EXPECT_EQ(payload.contains(name), expected) << name;
        }
        if (c.shape == TokenPayload::NonAsciiPrn) {
            EXPECT_EQ(payload.at("prn").as_string(), fakes::kNonAsciiName);
        }
        const boost::json::value& exp = payload.at("exp");
        const double exp_seconds = c.exp_kind == "string"   ? std::stod(std::string(exp.as_string()))
                                   : c.exp_kind == "double" ? exp.as_double()
                                                            : static_cast<double>(exp.as_int64());
        EXPECT_NEAR(exp_seconds, static_cast<double>(now + c.lifetime), 5.0);
        // The report service takes a token only while it lives.
        EXPECT_EQ(hosts.token_user(token).has_value(), c.lifetime > 0);
    }
}

// A form field with a malformed escape is kept as sent; it used to stop the stand-in with an exception.
TEST(SignInHosts, FormFieldsDecodeAndKeepMalformedEscapes) {
    struct Case {
        const char* body;
        const char* value;
    };
    for (const Case& c : {Case{"username=a%40b+c&x=1", "a@b c"}, Case{"username=%zz", "%zz"},
                          Case{"username=100%", "100%"}, Case{"username=%4", "%4"}, Case{"x=1", ""}}) {
        EXPECT_EQ(fakes::sign_in_http::field(c.body, "username"), c.value) << c.body;
    }
}

}  // namespace
}  // namespace qv::test
