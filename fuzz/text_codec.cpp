// Fuzz target: the text codec on a file's bytes.
//   - `decode_text` gives UTF-8, and encoding that text under the name it reports gives back the same
//     bytes (a file opened and saved unchanged stays byte for byte the same).
//   - Each encoding (chosen by the first byte) on the rest: a decoded text is UTF-8, and a character the
//     encoder refuses is one the text holds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/unicode/utf8.hpp"
#include "files/text_codec.hpp"
#include "files/text_detect.hpp"
#include "fuzz/check.hpp"

namespace {

using qv::fuzz::check;
namespace files = qv::files;

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(files::detail::next_code_point(text, i));
    return out;
}

void round_trip(std::string_view bytes) {
    const auto decoded = files::decode_text(bytes);
    check(qv::unicode::is_valid_utf8(decoded.text), "a decoded text is UTF-8");
    const auto saved = files::encode_for_file(decoded.text, decoded.encoding);
    check(saved.has_value(), "a text saves under the encoding it was read with");
    check(*saved == bytes, "a text saved unchanged gives back its bytes");
}

void one_encoding(std::string_view input) {
    if (input.empty()) return;
    const auto all = files::all_encodings();
    const files::Encoding encoding = all[static_cast<unsigned char>(input.front()) % all.size()];
    const std::string_view bytes = input.substr(1);
    if (const auto text = files::decode_bytes(encoding, bytes))
        check(qv::unicode::is_valid_utf8(*text), "a decoder gives UTF-8");
    const auto encoded = files::encode_text(encoding, bytes);
    if (!encoded) {
        const auto points = code_points(bytes);
        check(std::find(points.begin(), points.end(), encoded.error()) != points.end(),
              "a refused character is one of the text's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = qv::fuzz::as_text(data, size);
    files::guess_encoding(input);
    round_trip(input);
    one_encoding(input);
    return 0;
}
