// core/json/text_position.hpp — the line and column of a byte of a JSON text, as its errors and notes
// give them: lines counted from 1 at each '\n' (a '\r' is a byte of its line), columns in bytes from 0.
#pragma once
#include <cstddef>
#include <string_view>

namespace qv::json {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
};

// Finds positions onward from the last one it found, so that a reader placing one note after another as
// it advances counts the text's lines once, not once per note from the first byte. A position behind the
// last line found is counted again from the start.
class TextPositions {
public:
    explicit TextPositions(std::string_view text) : text_(text) {}

    // The position of the byte at `index` (the text's size: just past its end).
    TextPosition at(std::size_t index);

private:
    std::string_view text_;
    std::size_t counted_to_ = 0;  // every '\n' before this index is counted
    std::size_t line_ = 1;        // the line of the byte at `counted_to_`
    std::size_t line_start_ = 0;  // where that line starts
};

}  // namespace qv::json
