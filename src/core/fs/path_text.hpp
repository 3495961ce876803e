// core/fs/path_text.hpp — file paths as the page carries them. A path here is bytes and need not be
// UTF-8; the page holds text. So every path the back end gives the page, and every path the page sends
// back, is in this carried form:
//
// - A byte that belongs to a well-formed UTF-8 sequence (other than NUL) is carried as itself, so a path
//   that is UTF-8 is its own carried form, and "/" stays "/".
// - Every other byte is carried as three characters: U+0000 (NUL) and the byte's value in two upper-case
//   hexadecimal digits. "report\xff.sql" is carried as "report\u0000FF.sql".
//
// No name on the system holds a NUL, so a carried form never spells another, real item: the item named
// "report\xef\xbf\xbd.sql" (a real U+FFFD) is carried as itself and stays apart from "report\xff.sql".
// Each byte string has exactly one carried form; a text that is not exactly the carried form of its
// bytes (a NUL that begins no escape, lower-case digits, an escaped byte that would be carried as itself)
// names nothing and is refused. The form is local: the carried form of "<folder>/<name>" is the carried
// folder, "/" and the carried name, so the page may join and split carried paths at "/".
//
// Where a path or name is shown to a person, each escaped byte shows as U+FFFD. A shown form is for
// reading only: it is never sent back as a path, and as a path it would name the item that really holds
// U+FFFD.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::fsio {

namespace text {
// The detail of the argument error for a text that is not a carried path.
inline constexpr std::string_view kNotACarriedPath = "a NUL in a path must begin one escaped byte";
}  // namespace text

// The carried form of the path `bytes`.
std::string path_text(std::string_view bytes);

// The path (bytes) that `text` carries; none when `text` is not exactly a carried form.
std::optional<std::string> path_bytes(std::string_view text);

// The path `bytes` as shown: where its carried form escapes a byte, U+FFFD.
std::string shown_path(std::string_view bytes);

// A carried text as shown: each escape as U+FFFD.
std::string shown_text(std::string_view text);

// Whether a carried text escapes a byte, so that it shows otherwise than it reads.
inline bool has_escapes(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

}  // namespace qv::fsio
