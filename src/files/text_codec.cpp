/*
 * Recognises the encoding of a byte string and writes text back in a named encoding. Reading tries
 * candidates in a fixed order, and a detector's guess counts only if decode_strict can rebuild the
 * input from the decoded text. The encoding name returned with the text is what a caller hands
 * back to encode_for_file, which restores the UTF-16 mark that reading removed.
 */
#include "files/text_codec.hpp"

#include "core/unicode/utf8.hpp"
#include "files/text_detect.hpp"

namespace qv::files {

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The first code point `encoding` cannot hold is the one its encoder stopped at: every encoder here
// fails on a character alone, never on a character because of its neighbours.
TextWriteError unmappable(Encoding encoding, char32_t cp) {
    TextWriteError error;
    error.kind = TextWriteError::Kind::Unmappable;
    error.encoding = std::string(encoding_name(encoding));
    detail::append_utf8(error.character, cp);
    return error;
}

}  // namespace

void write_json(json::Writer& w, const TextWriteError& error) {
    w.begin_object();
    w.key("kind");
    switch (error.kind) {
        case TextWriteError::Kind::Unmappable:
            w.string("unmappable");
            w.key("encoding");
            w.string(error.encoding);
            w.key("character");
            w.string(error.character);
            break;
        case TextWriteError::Kind::Io:
            w.string("io");
            w.key("message");
            w.string(error.message);
            break;
        case TextWriteError::Kind::Changed:
            w.string("changed");
            w.key("exists");
            w.boolean(error.exists);
            if (error.exists) {
                w.key("size");
                w.unsigned_integer(error.size);
            }
            break;
    }
    w.end_object();
}

// Decoding alone proves too little, since a multi-byte encoding may spell one character in two
// ways and saving would then change the bytes. UTF-16 is compared with its UTF-8 output: 41 00
// decodes to "A", comes back as 41 and is refused.
std::optional<std::string> decode_strict(std::string_view bytes, Encoding encoding) {
    auto decoded = decode_bytes(encoding, bytes);
    if (!decoded) return std::nullopt;
    auto encoded = encode_text(output_encoding(encoding), *decoded);
    if (!encoded || *encoded != bytes) return std::nullopt;
    return decoded;
}

DecodedText decode_text(std::string_view bytes) {
    if (unicode::is_valid_utf8(bytes)) return {std::string(bytes), "UTF-8"};
    if (bytes.size() >= 2) {
        // Neither mark can begin valid UTF-8, so the check above never claims marked UTF-16.
        const std::string_view mark = bytes.substr(0, 2);
        const bool le = mark == kUtf16LeMark;
        if (le || mark == kUtf16BeMark) {
            const Encoding encoding = le ? Encoding::Utf16Le : Encoding::Utf16Be;
            // An odd length or an unpaired surrogate fails here, and the detector then sees all
            // the bytes, mark included.
            if (auto text = decode_bytes(encoding, bytes.substr(2))) {
                return {std::move(*text), std::string(encoding_name(encoding))};
            }
        }
    }
    if (auto guess = guess_encoding(bytes)) {
        if (auto text = decode_strict(bytes, *guess)) return {std::move(*text), std::string(encoding_name(*guess))};
    }
    // Every byte maps to a character and back in windows-1252.
    auto text = decode_strict(bytes, Encoding::Windows1252);
    return {text ? std::move(*text) : std::string(), "windows-1252"};
}

std::expected<std::string, TextWriteError> encode_for_file(std::string_view contents,
                                                           std::string_view encoding_name_asked) {
    // Tested before the label lookup, because output_encoding would turn both into UTF-8.
    if (encoding_name_asked == "UTF-16LE" || encoding_name_asked == "UTF-16BE") {
        const bool le = encoding_name_asked == "UTF-16LE";
        auto units = encode_text(le ? Encoding::Utf16Le : Encoding::Utf16Be, contents);
        // Dereferenced unchecked: UTF-16 has units for every code point, so this encoder returns
        // no error.
        return std::string(le ? kUtf16LeMark : kUtf16BeMark) + *units;
    }
    if (encoding_name_asked == "UTF-8") return *encode_text(Encoding::Utf8, contents);
    const auto found = encoding_for_label(encoding_name_asked);
    if (!found)
        return std::unexpected(
            TextWriteError::io(std::string(text::kUnknownEncoding) + std::string(encoding_name_asked)));
    auto encoded = encode_text(output_encoding(*found), contents);
    // Names the encoding asked for, not the output encoding; where the two differ the output is
    // UTF-8, which cannot fail.
    if (!encoded) return std::unexpected(unmappable(*found, encoded.error()));
    return std::move(*encoded);
}

}  // namespace qv::files
