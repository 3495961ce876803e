// The REST tools against the Fusion REST stand-in: the fake backend's other operations stay scripted,
// its REST requests go through the real client to the stand-in, so what reaches the pod is what the
// stand-in recorded.
#pragma once
#include <filesystem>
#include <memory>

#include "fakes/fake_oracle.hpp"
#include "fakes/setup_export_service.hpp"
#include "mcp/tools/tool_harness.hpp"
#include "query/fusion_rest.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {

class StandInBackend : public FakeBackend {
public:
    mcp::Task<query::FusionRestResponse> fusion_rest_request(connections::Connection connection,
                                                             query::FusionRestRequest request) override {
        co_return query::fusion_rest_call(connection, std::move(request));
    }
};

class RestToolTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        std::filesystem::create_directories(data_path());
        std::filesystem::create_directories(home());
        ::setenv("HOME", home().c_str(), 1);
        harness.use_backend(backend);
        backend->data_dir = data_path();
        auto dev = tool_connection("Dev", "dev-id", {"rest"});
        dev.base_url = fake.base_url();
        dev.username = "ADMIN";
        dev.password = "Welcome1";
        harness.add(dev);
    }
    std::filesystem::path home() const { return root_ / "home"; }
    // Switches the given writes on for Dev.
    void allow(bool post, bool patch = false, bool put = false, bool del = false) {
        auto& dev = backend->connections.front();
        dev.rest_writes = {post, patch, del, put};
    }
    std::size_t requests() const { return fake.requests().size(); }

    fakes::FakeOracle fake;
    std::shared_ptr<StandInBackend> backend = std::make_shared<StandInBackend>();
    ToolHarness harness;
};

}  // namespace qv::test
