// files/text_cjk.hpp — the standard's multi-byte decoders and encoders for Chinese, Japanese and Korean
// (gb18030 and GBK, Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR). Used through text_encodings.hpp.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::files::cjk {

using Decoded = std::optional<std::string>;
using Encoded = std::expected<std::string, char32_t>;

Decoded decode_gb18030(std::string_view bytes);  // GBK decodes the same way
Encoded encode_gb18030(std::string_view text, bool gbk);
Decoded decode_big5(std::string_view bytes);
Encoded encode_big5(std::string_view text);
Decoded decode_euc_jp(std::string_view bytes);
Encoded encode_euc_jp(std::string_view text);
Decoded decode_iso_2022_jp(std::string_view bytes);
Encoded encode_iso_2022_jp(std::string_view text);
Decoded decode_shift_jis(std::string_view bytes);
Encoded encode_shift_jis(std::string_view text);
Decoded decode_euc_kr(std::string_view bytes);
Encoded encode_euc_kr(std::string_view text);

}  // namespace qv::files::cjk
