// Every request the query clients build under a connection's base URL, over base URLs that name the pod
// and another host at once: the other host never hears from them, a refused form fails before anything
// is sent, and a form read as the pod's URL goes to the pod.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_oracle.hpp"
#include "query/atp_check.hpp"
#include "query/bip_run_sql.hpp"
#include "query/fusion_rest.hpp"
#include "query/installer.hpp"
#include "query/ords_run.hpp"
#include "query/velisto_objects.hpp"
#include "support/base_url_forms.hpp"
#include "support/other_host.hpp"

namespace qv::test {
namespace {

constexpr std::string_view kSecret = "Pod-Only-Secret";

struct Client {
    std::string_view name;
    std::string_view kind;
    std::function<std::optional<std::string>(const connections::Connection&)> call;  // the error, if any
};

template <class T>
std::optional<std::string> error_of(const Result<T>& result) {
    return result ? std::nullopt : std::optional(result.error());
}

const Client kClients[] = {
    {"runReport", "fusion",
     [](const auto& c) { return error_of(query::bip_run_sql(c, "select 1 from dual", {}, 0, 10, 10)); }},
    {"catalog SOAP", "fusion", [](const auto& c) { return error_of(query::catalog_folder_contents(c, "/~ADMIN")); }},
    {"object installer", "fusion", [](const auto& c) { return error_of(query::install_velisto_objects(c)); }},
    {"Fusion REST", "fusion",
     [](const auto& c) {
         query::FusionRestRequest request;
         request.path = "/fscmRestApi/resources/11.13.18.05/echo";
         request.accept = "application/json";
         return error_of(query::fusion_rest_call(c, std::move(request)));
     }},
    {"ORDS", "atp", [](const auto& c) { return error_of(query::ords_execute(c, "select 1 from dual", {})); }},
    {"Autonomous Database check", "atp", [](const auto& c) { return error_of(query::check_atp(c)); }},
};

TEST(BaseUrlHosts, NoClientSendsToTheOtherHostWhateverTheFormOfTheBaseUrl) {
    fakes::FakeOracle pod;
    OtherHost other;
    for (const auto& client : kClients) {
        for (const auto& form : kBaseUrlForms) {
            for (const std::string_view auth : {"basic", "sso"}) {
                if (client.kind == "atp" && auth == "sso") continue;  // ORDS signs in with the password alone
                SCOPED_TRACE(std::string(client.name) + ", " + std::string(form.name) + ", " + std::string(auth));
                connections::Connection connection;
                connection.base_url = base_url_of(form, authority_of(pod.base_url()), other.authority());
                connection.kind = client.kind;
                connection.auth_type = auth;
                connection.username = "ADMIN";
                connection.password = kSecret;
                if (auth == "sso") connection.sso_token = std::string(kSecret);
                connection.atp_schema = "admin";
                const std::size_t before = pod.requests().size();

                const auto error = client.call(connection);
                EXPECT_EQ(other.received(), "");
                if (form.read_as_pod) {
                    EXPECT_GT(pod.requests().size(), before) << error.value_or("");
                } else {
                    ASSERT_TRUE(error);
                    EXPECT_TRUE(error->starts_with("Request failed: the base URL ")) << *error;
                    EXPECT_EQ(error->find(kSecret), std::string::npos);
                    EXPECT_EQ(pod.requests().size(), before);
                }
            }
        }
    }
}

// The same clients with the plain URL of the other host do reach it: the listener hears what is sent.
TEST(BaseUrlHosts, TheOtherHostHearsAClientSentToIt) {
    OtherHost other;
    for (const auto& client : kClients) {
        SCOPED_TRACE(client.name);
        connections::Connection connection;
        connection.base_url = "http://" + other.authority();
        connection.kind = client.kind;
        connection.username = "ADMIN";
        connection.password = kSecret;
        connection.atp_schema = "admin";
        const std::size_t before = other.received().size();
        EXPECT_TRUE(client.call(connection));
        EXPECT_GT(other.received().size(), before);
    }
}

}  // namespace
}  // namespace qv::test
