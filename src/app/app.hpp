// app/app.hpp — the application handle every command receives: the data directory, the shared states,
// events to the page and the task runner. Cheap to copy into a task.
#pragma once
#include <memory>

#include "app/shared_states.hpp"
#include "app/task_runner.hpp"
#include "core/store/data_dir.hpp"
#include "platform/ipc.hpp"

namespace qv::app {

struct App {
    store::DataDir data_dir;
    std::shared_ptr<SharedStates> states;
    platform::EmitFn emit;  // fails, with the reason, when no page is there to take the event
    std::shared_ptr<TaskRunner> tasks;
};

}  // namespace qv::app
