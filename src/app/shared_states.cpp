/*
 * Creates one instance of each listed state; the comma fold runs left to right, so registration
 * follows SharedStateTypes.
 */
#include "app/shared_states.hpp"

#include "files/states.hpp"
#include "mcp/state.hpp"
#include "metadata/export_state.hpp"
#include "metadata/states.hpp"

namespace qv::app {

SharedStates make_shared_states() {
    SharedStates states;
    [&]<class... T>(TypeList<T...>) { (states.manage(std::make_shared<T>()), ...); }(SharedStateTypes{});
    return states;
}

}  // namespace qv::app
