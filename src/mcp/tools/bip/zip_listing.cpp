#include "mcp/tools/bip/zip_listing.hpp"

#include <array>
#include <boost/json/array.hpp>
#include <string>

#include "core/unicode/utf8.hpp"
#include "core/zip/zip.hpp"

namespace qv::mcp {

namespace {

constexpr std::array<std::string_view, 15> kTextEndings = {
    ".xdm", ".xdo",  ".xml", ".xsl", ".xsd", ".txt",        ".sql", ".json",
    ".csv", ".html", ".htm", ".rtf", ".xpt", ".properties", ".cfg",
};

bool is_text_member(std::string_view name) {
    std::string lower(name);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto ending : kTextEndings)
        if (lower.ends_with(ending)) return true;
    return false;
}

}  // namespace

boost::json::object zip_listing(std::string_view bytes) {
    boost::json::object listing;
    // Local headers are checked as each entry opens, so one damaged entry leaves the others readable.
    auto reader = zip::Reader::open(bytes, zip::kMaxUncompressedBytes, zip::Consistency::PerEntry);
    // libzip takes no bytes at all for an empty archive; there is no end record to open it by.
    if (bytes.empty() || !reader) {
        listing["is_zip"] = false;
        return listing;
    }
    boost::json::array files;
    std::size_t text_left = kArchiveTextBudget;
    for (std::size_t index = 0; index < reader->size(); ++index) {
        if (!reader->opens(index)) continue;
        const std::string name = reader->decoded_name(index);
        if (name.ends_with('/') || name.ends_with('\\')) continue;
        boost::json::object member;
        member["name"] = name;
        member["size"] = reader->declared_size(index).value_or(0);
        if (is_text_member(name)) {
            if (text_left == 0) {
                member["truncated"] = true;
            } else if (auto content = reader->read_at_most(index, kArchiveTextLimit + 1)) {
                const bool cut = content->size() > kArchiveTextLimit;
                if (cut) content->resize(kArchiveTextLimit);
                std::string text = unicode::lossy_utf8(std::move(*content));
                if (text.size() > text_left) {
                    // Past the answer's budget: this member and every later text member go without text.
                    text_left = 0;
                    member["truncated"] = true;
                } else {
                    text_left -= text.size();
                    member["text"] = std::move(text);
                    if (cut) member["truncated"] = true;
                }
            }
        }
        files.push_back(std::move(member));
    }
    listing["files"] = std::move(files);
    listing["is_zip"] = true;
    return listing;
}

}  // namespace qv::mcp
