// app/app.hpp — the application handle every command receives: the data directory, the shared states,
// events to the page, the task runner, and the sign-in windows with their waits. Cheap to copy into a task.
#pragma once
#include <memory>

#include "app/shared_states.hpp"
#include "app/task_runner.hpp"
#include "core/store/data_dir.hpp"
#include "platform/ipc.hpp"
#include "platform/login_window.hpp"
#include "sso/timings.hpp"

namespace qv::app {

struct App {
    store::DataDir data_dir;
    std::shared_ptr<SharedStates> states;
    platform::EmitFn emit;  // fails, with the reason, when no page is there to take the event
    std::shared_ptr<TaskRunner> tasks;
    std::shared_ptr<platform::LoginWindowHost> login_windows = platform::make_login_window_host();
    sso::SignInTimings sign_in_timings{};
};

}  // namespace qv::app
