// core/os_error.hpp — the operating system's wording of an error number, as error texts quote it.
#pragma once
#include <cstring>
#include <string>

namespace qv {

// "No such file or directory (os error 2)".
inline std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace qv
