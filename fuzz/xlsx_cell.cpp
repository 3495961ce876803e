// Fuzz target: a text through the workbook export's string cells (the header and a row) and back.
//   - The saved sheet is XML that a strict parser that is not ours (libxml2) takes.
//   - Each cell reads back, with the format's `_xHHHH_` sequences decoded as a reader decodes them, as
//     the text (bytes that are not UTF-8 as U+FFFD).
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/unicode/utf8.hpp"
#include "core/zip/zip.hpp"
#include "fuzz/check.hpp"
#include "metadata/export_sink.hpp"

namespace {

using qv::fuzz::check;
namespace fs = std::filesystem;
namespace md = qv::metadata;

// One folder for the whole run, gone at its end; in memory where the system offers it, since every saved
// workbook is synced to disk, which would take most of each run's time.
const fs::path& folder() {
    static const fs::path made = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string name = (base / "qv-fuzz-xlsx-XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr, "a temporary folder can be made");
        std::atexit([] { fs::remove_all(folder()); });
        return fs::path(name);
    }();
    return made;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text as a reader shows it: each `_x` + four hexadecimal digits + `_`, left to right, is the
// character of that code (the writer makes only codes of whole characters).
std::string decode_sequences(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_' && is_hex(text[i + 2]) &&
            is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5])) {
            const auto code = static_cast<char32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
            check(code < 0xD800 || code > 0xDFFF, "no escape names half of a surrogate pair");
            qv::unicode::append_utf8(out, code);
            i += 7;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The text of every inline string cell (`<is><t>`), in document order.
void collect_cells(xmlNode* node, std::vector<std::string>& cells) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const std::string_view name = reinterpret_cast<const char*>(node->name);
        if (name == "t" && node->parent &&
            std::string_view(reinterpret_cast<const char*>(node->parent->name)) == "is") {
            xmlChar* content = xmlNodeGetContent(node);
            cells.emplace_back(content ? reinterpret_cast<const char*>(content) : "");
            xmlFree(content);
            continue;
        }
        collect_cells(node->children, cells);
    }
}

std::string saved_sheet(const fs::path& workbook) {
    auto bytes = qv::fsio::read_regular_file(workbook.string());
    check(bytes.has_value(), "the saved workbook can be read");
    auto archive = qv::zip::Reader::open(*bytes);
    check(archive.has_value(), "the saved workbook is a ZIP archive");
    for (std::size_t i = 0; i < archive->size(); ++i) {
        if (archive->name(i) != "xl/worksheets/sheet1.xml") continue;
        auto sheet = archive->read(i);
        check(sheet.has_value(), "the sheet can be taken out of the archive");
        return std::move(*sheet);
    }
    check(false, "the workbook has its sheet");
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(qv::fuzz::as_text(data, size));
    if (text.empty()) return 0;  // an empty value makes no cell
    const fs::path workbook = folder() / "cell.xlsx";

    md::ExportRequest request;
    request.path = workbook.string();
    request.format = "xlsx";
    request.max_rows = 1;
    auto sink = md::make_export_sink(request, qv::store::DataDir::at(folder() / "temp"));
    check(sink.has_value(), "the workbook writer is made");
    qv::query::ColumnMeta column = qv::query::unknown_column_meta(text);
    column.family = "text";
    const std::vector<qv::query::ColumnMeta> columns{column};
    const std::optional<std::string_view> value = text;
    if (auto header = (*sink)->header(columns, {}); !header) {
        check(header.error() == md::text::kStringLimit, "a cell fails only for being too long");
        return 0;
    }
    check((*sink)->row(columns, md::RowValues(&value, 1)).has_value(), "a text that fits as a header fits as a cell");
    check((*sink)->finish().has_value(), "the workbook is saved");

    const std::string sheet = saved_sheet(workbook);
    xmlDoc* doc = xmlReadMemory(sheet.data(), static_cast<int>(sheet.size()), "sheet1.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    check(doc != nullptr, "a strict XML parser takes the sheet");
    std::vector<std::string> cells;
    collect_cells(xmlDocGetRootElement(doc), cells);
    xmlFreeDoc(doc);

    const std::string expected = qv::unicode::lossy_utf8(text);
    check(cells.size() == 2, "the header and the row each hold one string cell");
    for (const auto& cell : cells)
        check(decode_sequences(cell) == expected, "a cell reads back as its text");
    return 0;
}
