// core/completion.hpp — the answer of an operation that finishes later (on a later turn of the main loop,
// or on another thread), and the worker threads that long file work runs on. A command's function that
// takes a Completion answers its call through it instead of through its return value.
#pragma once
#include <functional>
#include <utility>

#include "core/result.hpp"

namespace qv {

// Takes the value or the error text once; may be called from any thread. Copies share the one answer.
template <class T>
class Completion {
public:
    using Value = T;
    explicit Completion(std::function<void(Result<T>)> fn) : fn_(std::move(fn)) {}
    void operator()(Result<T> result) const { fn_(std::move(result)); }

private:
    std::function<void(Result<T>)> fn_;
};

// Runs a piece of work on a worker thread, away from the main loop.
struct Background {
    std::function<void(std::function<void()>)> post;
};

}  // namespace qv
