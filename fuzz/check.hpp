// fuzz/check.hpp — what a fuzz target asserts about a reader beyond not crashing: a broken promise
// aborts with its description, which the fuzzer (or the seed replay) reports as a finding.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>

#if QV_LIBFUZZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace qv::fuzz {

inline void check(bool holds, std::string_view promise, std::source_location where = std::source_location::current()) {
    if (holds) return;
    const std::string message =
        "broken promise: " + std::string(promise) + " (" + where.file_name() + ":" + std::to_string(where.line()) + ")";
#if QV_LIBFUZZER
    // scripts/fuzz closes the targets' standard error (their diagnostics are noise there); the
    // sanitizer's report goes where the fuzzer's own output goes.
    __sanitizer_report_error_summary(message.c_str());
#endif
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qv::fuzz
