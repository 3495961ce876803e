// files/text_codec.hpp — turning a file's bytes into text and naming the encoding found (`decode_text`),
// and turning text back into the bytes a file is saved with (`encode_for_file`). Every name that
// `decode_text` reports is accepted by `encode_for_file`, and unchanged text gives back the same bytes.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/record.hpp"
#include "core/json/writer.hpp"
#include "files/text_encodings.hpp"

namespace qv::files {

namespace text {
inline constexpr std::string_view kUnknownEncoding = "Unknown encoding ";
}

struct DecodedText {
    std::string text;
    std::string encoding;  // "UTF-8", "UTF-16LE", "UTF-16BE", the detector's guess, or "windows-1252"

    static constexpr std::string_view json_name = "DecodedText";
    static constexpr auto json_fields() {
        return std::tuple{json::required("text", &DecodedText::text),
                          json::required("encoding", &DecodedText::encoding)};
    }
    bool operator==(const DecodedText&) const = default;
};

// Why a text could not be saved: {"kind":"unmappable","encoding","character"}, {"kind":"io","message"},
// or {"kind":"changed","exists"} when the file is no longer the version the editor last read or wrote.
struct TextWriteError {
    enum class Kind { Unmappable, Io, Changed } kind = Kind::Io;
    std::string encoding;    // unmappable: the standard's name of the encoding asked for
    std::string character;   // unmappable: the first character it cannot hold
    std::string message;     // io: "Unknown encoding <label>" or the system error text
    bool exists = false;     // changed: a file is there (false: it is gone)
    std::uint64_t size = 0;  // changed: the size in bytes of the file there, which the save would replace

    static TextWriteError io(std::string message) { return {Kind::Io, {}, {}, std::move(message)}; }
    static TextWriteError changed(bool exists, std::uint64_t size = 0) {
        return {Kind::Changed, {}, {}, {}, exists, size};
    }
    bool operator==(const TextWriteError&) const = default;
};
void write_json(json::Writer& w, const TextWriteError& error);

// Never fails: UTF-8, then UTF-16 by its byte-order mark, then the detector's guess when it decodes
// strictly, then windows-1252, which takes every byte.
DecodedText decode_text(std::string_view bytes);

// The text when `bytes` are exactly a text in `encoding`: they decode without error, and the text
// encodes back (with the encoding's output encoding) to the same bytes.
std::optional<std::string> decode_strict(std::string_view bytes, Encoding encoding);

// The bytes for saving `contents` under `encoding_name`: "UTF-16LE" and "UTF-16BE" (exactly so spelled)
// with their byte-order mark, "UTF-8" as is, any other name as a label of the standard.
std::expected<std::string, TextWriteError> encode_for_file(std::string_view contents, std::string_view encoding_name);

}  // namespace qv::files
