// app/shared_states.hpp — the program's shared states, registered once each at start and found by type.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace qv::files {
struct TerminalState;
struct WatchState;
struct SearchState;
}  // namespace qv::files
namespace qv::metadata {
struct MetadataCache;
struct ExportState;
}  // namespace qv::metadata
namespace qv::mcp {
struct McpState;
}  // namespace qv::mcp

namespace qv::app {

template <class... T>
struct TypeList {};

// The six states in their fixed order; a command's function receives one by naming its type.
using SharedStateTypes = TypeList<files::TerminalState, metadata::MetadataCache, metadata::ExportState,
                                  files::WatchState, files::SearchState, mcp::McpState>;

template <class T, class List>
inline constexpr bool is_listed = false;
template <class T, class... Listed>
inline constexpr bool is_listed<T, TypeList<Listed...>> = (std::is_same_v<T, Listed> || ...);

template <class T>
concept SharedState = is_listed<T, SharedStateTypes>;

class SharedStates {
public:
    // A type registers once; a second registration is a programming error that stops start-up.
    template <class T>
    void manage(std::shared_ptr<T> state) {
        const std::type_index type(typeid(T));
        if (states_.contains(type)) throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
        states_.emplace(type, std::move(state));
        order_.push_back(type);
    }

    template <SharedState T>
    T& get() const {
        return *share<T>();
    }

    // A reference that keeps the state alive, for work that may outlive whoever started it.
    template <SharedState T>
    std::shared_ptr<T> share() const {
        return std::static_pointer_cast<T>(states_.at(std::type_index(typeid(T))));
    }

    const std::vector<std::type_index>& order() const { return order_; }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::type_index> order_;
};

// The six states, created empty in their fixed order.
SharedStates make_shared_states();

}  // namespace qv::app
