// app/command_binding.hpp — a command row bound to the function that does its work. The row names its
// payload arguments (key and kind) and the function; when the table compiles, each kind's decoded type is
// checked against the function's parameter at that position, so a row and its function cannot disagree.
// Parameters ahead of the payload's take what the app holds: the app itself, its data directory, a
// shared state by type, or the app's worker threads (`Background`). The function returns nothing, or a
// value or nothing beside an error text (or an error record), and that becomes the call's answer; or it
// takes a `Completion<T>` and returns nothing, and answers through it later, from any thread.
#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/arguments.hpp"
#include "app/replies.hpp"
#include "core/completion.hpp"

namespace qv::app {

enum class Mode { Sync, Task };

struct Command;
// Decodes the call's arguments in row order and runs the command, which answers through `reply`; the
// first failing argument answers.
using Runner = void (*)(const App& app, const Command& command, const Payload& payload,
                        const std::shared_ptr<ReplyOnce>& reply);
// Decodes the call's arguments in row order without running anything: the first failure's text, or none.
using Decoder = std::optional<std::string> (*)(const Command& command, const Payload& payload);

struct Command {
    std::string_view name;
    Mode mode;
    std::vector<ArgSpec> args;  // in decoding order
    Runner run;
    Decoder decode;
};

namespace binding {

template <class F>
struct Signature {
    static_assert(sizeof(F) == 0, "a command row binds a plain function (a pointer to it)");
};
template <class R, class... P>
struct Signature<R (*)(P...)> {
    using Result = R;
    using Params = std::tuple<P...>;
    static constexpr std::size_t arity = sizeof...(P);
};
template <class R, class... P>
struct Signature<R (*)(P...) noexcept> : Signature<R (*)(P...)> {};

template <class P>
inline constexpr bool is_completion = false;
template <class T>
inline constexpr bool is_completion<Completion<T>> = true;

// The parameters that the app fills, ahead of the payload's.
template <class P>
inline constexpr bool is_context =
    is_completion<std::remove_cvref_t<P>> || std::is_same_v<std::remove_cvref_t<P>, Background>;
template <>
inline constexpr bool is_context<const App&> = true;
template <>
inline constexpr bool is_context<const store::DataDir&> = true;
template <SharedState S>
inline constexpr bool is_context<S&> = true;

template <class P>
decltype(auto) context_of(const App& app, const std::shared_ptr<ReplyOnce>& reply) {
    using Bare = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<P, const App&>) {
        return (app);
    } else if constexpr (std::is_same_v<P, const store::DataDir&>) {
        return (app.data_dir);
    } else if constexpr (is_completion<Bare>) {
        return Bare([reply](Result<typename Bare::Value> result) { reply->answer(answer_of(result)); });
    } else if constexpr (std::is_same_v<Bare, Background>) {
        return Background{[tasks = app.tasks](std::function<void()> work) { tasks->post(std::move(work)); }};
    } else {
        return (app.states->get<std::remove_reference_t<P>>());
    }
}

template <class Params, std::size_t... C>
constexpr std::size_t count_completions(std::index_sequence<C...>) {
    return (std::size_t{0} + ... + (is_completion<std::remove_cvref_t<std::tuple_element_t<C, Params>>> ? 1 : 0));
}

// A decoded value goes to a parameter of its own type (by value or by reference); a text also to a view.
template <class Decoded, class Param>
concept Fits = std::same_as<std::remove_cvref_t<Param>, Decoded> ||
    (std::same_as<Decoded, std::string>&& std::same_as<std::remove_cvref_t<Param>, std::string_view>);

template <class R>
inline constexpr bool is_expected = false;
template <class T, class E>
inline constexpr bool is_expected<std::expected<T, E>> = true;

// Each check stops the build with its own message; the note under it names the two types.
template <class Decoded, class Param>
constexpr bool check_argument() {
    static_assert(Fits<Decoded, Param>,
                  "the row's argument kind decodes to a type that the function's parameter at that position does not "
                  "take (Decoded: the kind's type, Param: the parameter)");
    return Fits<Decoded, Param>;
}

template <class Param>
constexpr bool check_context() {
    static_assert(is_context<Param>,
                  "a parameter ahead of the row's arguments must be `const App&`, `const store::DataDir&` or a "
                  "shared state by reference");
    return is_context<Param>;
}

template <class Params, std::size_t... C>
constexpr bool check_context_params(std::index_sequence<C...>) {
    return (check_context<std::tuple_element_t<C, Params>>() && ...);
}

template <class Params, std::size_t kFirst, class... Decoded, std::size_t... I>
constexpr bool check_payload_params(TypeList<Decoded...>, std::index_sequence<I...>) {
    return (check_argument<Decoded, std::tuple_element_t<kFirst + I, Params>>() && ...);
}

template <auto Fn, class... Decoded>
constexpr bool check_row() {
    using Sig = Signature<decltype(Fn)>;
    using R = typename Sig::Result;
    static_assert(std::is_void_v<R> || is_expected<R>,
                  "a command's function returns nothing, or a std::expected (Status, Result<T>, or an error record)");
    static_assert(Sig::arity >= sizeof...(Decoded), "the function takes fewer parameters than the row has arguments");
    if constexpr (Sig::arity < sizeof...(Decoded)) {
        return false;
    } else {
        constexpr std::size_t kContext = Sig::arity - sizeof...(Decoded);
        using Params = typename Sig::Params;
        constexpr std::size_t kCompletions = count_completions<Params>(std::make_index_sequence<kContext>{});
        static_assert(kCompletions <= 1, "a command's function takes at most one Completion");
        static_assert(kCompletions == 0 || std::is_void_v<R>,
                      "a function that answers through its Completion returns nothing");
        const bool context = check_context_params<Params>(std::make_index_sequence<kContext>{});
        const bool payload =
            check_payload_params<Params, kContext>(TypeList<Decoded...>{}, std::index_sequence_for<Decoded...>{});
        return context && payload && (std::is_void_v<R> || is_expected<R>)&&kCompletions <= 1 &&
               (kCompletions == 0 || std::is_void_v<R>);
    }
}

template <class T>
bool decode_one(const Command& command, std::size_t index, const Payload& payload, std::optional<T>& out,
                std::optional<std::string>& error) {
    auto value = read_argument<T>(command.name, command.args[index], payload);
    if (!value) {
        error = std::move(value.error());
        return false;
    }
    out.emplace(std::move(*value));
    return true;
}

// Decodes the arguments in row order; the first failure's text, or none.
template <class... Decoded, std::size_t... I>
std::optional<std::string> decode_all(const Command& command, const Payload& payload,
                                      std::tuple<std::optional<Decoded>...>& values, std::index_sequence<I...>) {
    std::optional<std::string> error;
    static_cast<void>((decode_one(command, I, payload, std::get<I>(values), error) && ...));  // stops at a failure
    return error;
}

// A non-const reference parameter gets the decoded value itself; every other parameter gets it moved.
template <class Param, class Decoded>
decltype(auto) pass(Decoded& value) {
    if constexpr (std::is_lvalue_reference_v<Param> && !std::is_const_v<std::remove_reference_t<Param>>)
        return (value);
    else
        return std::move(value);
}

template <auto Fn, class... Decoded>
void run_bound(const App& app, const Command& command, const Payload& payload,
               const std::shared_ptr<ReplyOnce>& reply) {
    std::tuple<std::optional<Decoded>...> values;
    if (auto error = decode_all(command, payload, values, std::index_sequence_for<Decoded...>{}))
        return reply->answer(failure(*error));

    using Sig = Signature<decltype(Fn)>;
    using Params = typename Sig::Params;
    constexpr std::size_t kContext = Sig::arity - sizeof...(Decoded);
    auto call = [&]<std::size_t... C, std::size_t... I>(std::index_sequence<C...>, std::index_sequence<I...>) {
        return Fn(context_of<std::tuple_element_t<C, Params>>(app, reply)...,
                  pass<std::tuple_element_t<kContext + I, Params>>(*std::get<I>(values))...);
    };
    if constexpr (count_completions<Params>(std::make_index_sequence<kContext>{}) > 0) {
        call(std::make_index_sequence<kContext>{}, std::index_sequence_for<Decoded...>{});  // answers later
    } else if constexpr (std::is_void_v<typename Sig::Result>) {
        call(std::make_index_sequence<kContext>{}, std::index_sequence_for<Decoded...>{});
        reply->answer(std::string("null"));
    } else {
        reply->answer(answer_of(call(std::make_index_sequence<kContext>{}, std::index_sequence_for<Decoded...>{})));
    }
}

template <class... Decoded>
std::optional<std::string> decode_only(const Command& command, const Payload& payload) {
    std::tuple<std::optional<Decoded>...> values;
    return decode_all(command, payload, values, std::index_sequence_for<Decoded...>{});
}

}  // namespace binding

// A row whose function is `Fn`; a row that disagrees with its function does not compile.
template <auto Fn, class... Decoded>
Command bound(std::string_view name, Mode mode, Arg<Decoded>... args) {
    constexpr bool kValid = binding::check_row<Fn, Decoded...>();
    Command command{name, mode, {static_cast<const ArgSpec&>(args)...}, nullptr, &binding::decode_only<Decoded...>};
    if constexpr (kValid) command.run = &binding::run_bound<Fn, Decoded...>;
    return command;
}

}  // namespace qv::app
