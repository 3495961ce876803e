// Calls commands the way the shell does and waits for the answer.
#pragma once
#include <future>
#include <string>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "core/json/json.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {

struct Answer {
    bool handled = false;
    bool ok = false;
    std::string json;
};

class ChannelTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        app_ = app::App{dir(), std::make_shared<app::SharedStates>(app::make_shared_states()),
                        [this](std::string_view name, std::string payload) -> Status {
                            if (emit_failure_) return fail(*emit_failure_);
                            events_.push_back(std::string(name) + " " + payload);
                            return {};
                        },
                        std::make_shared<app::TaskRunner>()};
    }

    // `args` is JSON text; none sends a raw-bytes payload.
    Answer call(const std::string& command, std::optional<std::string_view> args = "{}") {
        auto promise = std::make_shared<std::promise<platform::Reply>>();
        auto future = promise->get_future();
        platform::IpcCall ipc{command, std::nullopt,
                              [promise](platform::Reply r) { promise->set_value(std::move(r)); }};
        if (args) ipc.args = *json::parse_value_text(*args);
        Answer answer;
        answer.handled = app::invoke_handler(app_, std::move(ipc));
        if (!answer.handled) return answer;
        platform::Reply reply = future.get();
        answer.ok = reply.ok;
        answer.json = reply.json;
        return answer;
    }

    // The error text of a failed call (the JSON string's content).
    std::string error_of(const Answer& a) {
        EXPECT_FALSE(a.ok) << a.json;
        auto v = json::parse_value_text(a.json);
        return v && v->is_string() ? std::string(v->get_string()) : a.json;
    }

    app::App app_{store::DataDir::at("/nonexistent"), nullptr, nullptr, nullptr};
    std::vector<std::string> events_;          // what reached the page: "<name> <payload>"
    std::optional<std::string> emit_failure_;  // set: every emit fails with this reason, as with no page
};

}  // namespace qv::test
