// core/xml/pull_reader.hpp — one pass over an XML document without building a tree, for answers whose
// tree would be many times their own size: start tags, end tags and texts in document order. It reads
// as `parse` does: UTF-8, no document type declaration, tags that nest, references resolved (one that
// names no character stays as written), line ends normalised, comments and processing instructions
// passed over; text and elements may stand beside the first element, as the tree parser allows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xml {

class PullReader {
public:
    enum class Event : std::uint8_t { Start, End, Text, Done, Error };

    // Reads `size` bytes at `data` in place: texts are decoded where they stand, so the bytes change
    // and must outlive the reader and every view it gives.
    PullReader(char* data, std::size_t size);

    // The next event. `<a/>` gives a Start and an End; after Done or Error nothing more comes.
    Event next();
    // Start and End: the element's name as written (with any prefix).
    std::string_view name() const { return name_; }
    // Text: one run of character data between two pieces of markup, or one CDATA section.
    std::string_view text() const { return text_; }
    // Error: what is wrong and the offset where it was found.
    const std::string& error() const { return error_; }

private:
    struct Open {
        std::uint32_t offset;
        std::uint32_t length;
    };

    Event fail(std::string_view what, const char* at);
    bool refuse(std::string_view what, const char* at);
    Event start_tag();
    Event end_tag();
    Event text_run();
    Event markup();  // "<!" and "<?"
    Event finish();
    bool name_at(char*& p) const;
    bool skip_attributes(bool& self_closing);
    // Decodes [begin, end) in place; gives the decoded length.
    static std::size_t decode(char* begin, char* end, bool references);

    char* data_;
    char* pos_;
    char* end_;
    std::vector<Open> open_;
    bool root_seen_ = false;
    bool pending_end_ = false;
    bool stopped_ = false;
    std::string_view name_;
    std::string_view text_;
    std::string error_;
};

}  // namespace qv::xml
