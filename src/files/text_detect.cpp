#include "files/text_detect.hpp"

#include <uchardet/uchardet.h>

#include <array>
#include <memory>
#include <utility>

namespace qv::files {

namespace {

// The detector's names that are not labels of the standard but name one of its encodings.
constexpr std::array kDetectorNames = {
    std::pair{std::string_view("MAC-CYRILLIC"), Encoding::XMacCyrillic},
    std::pair{std::string_view("UHC"), Encoding::EucKr},
    std::pair{std::string_view("CP949"), Encoding::EucKr},
};

}  // namespace

std::optional<Encoding> encoding_for_detector_name(std::string_view name) {
    for (const auto& [detector_name, encoding] : kDetectorNames)
        if (detector_name == name) return encoding;
    // Everything else the detector says is spelled as one of the standard's labels, or is not in it.
    return encoding_for_label(name);
}

std::optional<Encoding> guess_encoding(std::string_view bytes) {
    // One detector per thread, reset for each guess: making one builds every prober anew.
    thread_local std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), &uchardet_delete);
    if (!detector) return std::nullopt;
    uchardet_reset(detector.get());
    const bool fed = bytes.empty() || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) == 0;
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    if (!fed || charset == nullptr || *charset == '\0') return std::nullopt;
    return encoding_for_detector_name(charset);
}

}  // namespace qv::files
