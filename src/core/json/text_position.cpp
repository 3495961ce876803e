#include "core/json/text_position.hpp"

#include <cstring>

namespace qv::json {

TextPosition TextPositions::at(std::size_t index) {
    if (index < line_start_) *this = TextPositions(text_);
    // Between the start of the last line found and where counting stopped lies no '\n'.
    while (counted_to_ < index) {
        const char* from = text_.data() + counted_to_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', index - counted_to_));
        if (!newline) {
            counted_to_ = index;
            break;
        }
        ++line_;
        line_start_ = counted_to_ = static_cast<std::size_t>(newline - text_.data()) + 1;
    }
    return {line_, index - line_start_};
}

}  // namespace qv::json
