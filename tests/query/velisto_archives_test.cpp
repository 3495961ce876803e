// The program's two BI Publisher archives as built into the executable, and their rewrite for a user.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"
#include "query/report_rewrite.hpp"
#include "query/velisto_archives.hpp"

namespace qv::query {
namespace {

// Reads two bytes, low byte first, as ZIP stores its numbers. The casts keep a byte of 0x80 or
// above from being sign-extended where char is signed. There is no bounds check, so the caller
// must know that at + 1 lies inside the view.
std::uint32_t u16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
// The bytes 50 4b 05 06 give 0x4b50 and 0x0605, joined to 0x06054b50.
std::uint32_t u32(std::string_view b, std::size_t at) {
    return u16(b, at) | (u16(b, at + 2) << 16);
}

// An extra field is a run of records: a two-byte id, a two-byte length, then the data. A record
// with 9 data bytes moves `at` by 13. Id 0x0001 marks ZIP64 sizes. The loop ends when fewer than
// four bytes are left.
bool has_zip64_field(std::string_view extra) {
    for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + u16(extra, at + 2))
        if (u16(extra, at) == 0x0001) return true;
    return false;
}

// Walks the central directory and each local header: the fixed layout every archive of ours has.
void expect_deterministic_layout(std::string_view zip) {
    // The end record is 22 bytes when it has no comment. This check also keeps the subtraction
    // below from wrapping around. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_GE(zip.size(), 22u);
    const std::size_t eocd = zip.size() - 22;  // no archive comment
    ASSERT_EQ(u32(zip, eocd), 0x06054b50u);
    EXPECT_EQ(zip.find("\x50\x4b\x06\x06"), std::string_view::npos) << "ZIP64 end record";
    EXPECT_EQ(zip.find("\x50\x4b\x06\x07"), std::string_view::npos) << "ZIP64 locator";
    // The end record holds the start of the central directory at offset 16 and the number of
    // entries at offset 10.
    std::size_t at = u32(zip, eocd + 16);
    for (std::uint32_t i = 0; i < u16(zip, eocd + 10); ++i) {
        // Stops at a wrong signature, because the lengths read from such a header would send the
        // walk to arbitrary offsets.
        ASSERT_EQ(u32(zip, at), 0x02014b50u);
        const std::string name(zip.substr(at + 46, u16(zip, at + 28)));
        SCOPED_TRACE(name);
        EXPECT_EQ(u16(zip, at + 8) & 1u, 0u) << "encrypted";
        EXPECT_EQ(u16(zip, at + 10), 8u) << "deflate";
        EXPECT_EQ(u16(zip, at + 12), 0u) << "time 00:00:00";
        // A DOS date packs the years since 1980 from bit 9 up, the month from bit 5 and the day in
        // the low bits, so the first day of 1980 is 32 + 1 = 33.
        EXPECT_EQ(u16(zip, at + 14), (0u << 9) | (1u << 5) | 1u) << "date 1980-01-01";
        // The upper half of the external attributes carries the Unix mode: a regular file,
        // rw-r--r--.
        EXPECT_EQ(u32(zip, at + 38) >> 16, 0100644u) << "mode";
        EXPECT_FALSE(has_zip64_field(zip.substr(at + 46 + u16(zip, at + 28), u16(zip, at + 30))));
        // The local header has its own extra field, which may differ from the central one, so it
        // is checked as well. Its fixed part is 30 bytes, against 46 in the central directory.
        const std::size_t local = u32(zip, at + 42);
        EXPECT_FALSE(has_zip64_field(zip.substr(local + 30 + u16(zip, local + 26), u16(zip, local + 28))));
        at += 46 + u16(zip, at + 28) + u16(zip, at + 30) + u16(zip, at + 32);
    }
}

// An entry's name with its decompressed content. The vector from members() keeps archive order,
// and the tests below index into it by position.
struct Member {
    std::string name;
    std::string bytes;
};
// An archive that does not open is recorded as a failure and gives an empty list.
std::vector<Member> members(std::string_view archive) {
    auto reader = zip::Reader::open(archive);
    EXPECT_TRUE(reader) << reader.error();
    std::vector<Member> out;
    if (!reader) return out;
    for (std::size_t i = 0; i < reader->size(); ++i)
        out.push_back({reader->name(i), reader->read(i).value()});
    return out;
}
std::vector<std::string> names(const std::vector<Member>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms)
        out.push_back(m.name);
    return out;
}
// Returns a copy, since the list it searches is gone after the call. A missing name fails the test
// and yields an empty string.
std::string member(std::string_view archive, std::string_view name) {
    for (auto& m : members(archive))
        if (m.name == name) return m.bytes;
    ADD_FAILURE() << "no member " << name;
    return {};
}

TEST(VelistoArchives, HoldTheirMembersInOrderAsWellFormedDeterministicZips) {
    const auto dm = members(datamodel_archive());
    EXPECT_EQ(names(dm), (std::vector<std::string>{"_datamodel.xdm", "~metadata.meta"}));
    const auto report = members(report_archive());
    EXPECT_EQ(names(report), (std::vector<std::string>{"_report.xdo", "blank_en_US.xpt", "blank.xpt.png", "xdo.cfg",
                                                       "~metadata.meta"}));
    for (const auto* set : {&dm, &report})
        for (const auto& m : *set) {
            // The layout is itself a ZIP archive and the preview is an image; the other members
            // must parse as XML, xdo.cfg and the metadata included.
            if (m.name.ends_with(".xpt") || m.name.ends_with(".png")) continue;
            pugi::xml_document doc;
            EXPECT_TRUE(xml::parse(doc, m.bytes)) << m.name;
        }
    const std::string layout = member(report_archive(), "blank_en_US.xpt");
    EXPECT_EQ(names(members(layout)), (std::vector<std::string>{"businessView.xml", "layout.xml", "version.txt"}));
    EXPECT_EQ(member(layout, "version.txt"), "2.2.3");
    const std::string png = member(report_archive(), "blank.xpt.png");
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The width follows the 8-byte signature and the length and type of the first chunk, at 8 + 4
    // + 4 = 16. PNG stores it high byte first, so 00 00 00 73 read by u32 comes out as 0x73000000,
    // and 0x73 is 115.
    EXPECT_EQ(u32(png, 16), 0x73000000u) << "width 115, big-endian";
    for (const auto archive : {datamodel_archive(), report_archive(), std::string_view(layout)})
        expect_deterministic_layout(archive);
}

TEST(VelistoArchives, ReportDefinitionCarriesItsPropertiesAndOneAuthor) {
    pugi::xml_document doc;
    const std::string xdo = member(report_archive(), "_report.xdo");
    ASSERT_TRUE(xml::parse(doc, xdo));
    const auto root = doc.child("report");
    EXPECT_STREQ(root.attribute("producerName").value(), "fin-financialCommon");
    std::vector<std::pair<std::string, std::string>> props;
    // Collected in document order, so the comparison also fails on a reordered or additional
    // property.
    for (auto p : root.children("property"))
        props.emplace_back(p.attribute("name").value(), p.attribute("value").value());
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"showControls", "true"},     {"online", "true"},         {"openLinkInNewWindow", "true"},
        {"autoRun", "false"},         {"cacheDocument", "false"}, {"showReportLinks", "true"},
        {"asynchronousRun", "false"}, {"priority", "normal"},     {"cacheDuration", "30"},
        {"controledByExtApp", "false"}, {"ignoreEmailDomainRestrictions", "false"},
    };
    // clang-format on
    EXPECT_EQ(props, expected);
    EXPECT_STREQ(root.child("parameters").attribute("paramPerLine").value(), "3");
    const auto tpl = root.child("templates").child("template");
    EXPECT_STREQ(tpl.attribute("url").value(), "blank.xpt");
    EXPECT_STREQ(tpl.attribute("outputFormat").value(), "xml");
    // The author named by the data model reference is the one in the metadata path.
    const std::string url = root.child("dataModel").attribute("url").value();
    // Must hold before the cut below, where 2 is the length of the prefix and 22 that of the
    // suffix. With "/~tmpl/Velisto/VelistoDM.xdm", 28 - 2 - 22 leaves the four characters "tmpl".
    ASSERT_TRUE(url.starts_with("/~") && url.ends_with("/Velisto/VelistoDM.xdm")) << url;
    const std::string author = url.substr(2, url.size() - 2 - 22);
    // The metadata holds the path percent-encoded: %2F is a slash and %7E the tilde.
    EXPECT_NE(member(report_archive(), "~metadata.meta").find("%2F%7E" + author + "%2FVelisto%2FVelistoReport.xdo"),
              std::string::npos);
}

TEST(ReportRewrite, PutsTheUserInBothPlacesAndKeepsTheRest) {
    auto rewritten = rewrite_report_template(report_archive(), "ana.petrel");
    ASSERT_TRUE(rewritten) << rewritten.error();
    expect_deterministic_layout(*rewritten);
    const auto before = members(report_archive());
    const auto after = members(*rewritten);
    ASSERT_EQ(names(after), names(before));
    // Index 0 is the report definition and index 4 the metadata; the name comparison above makes
    // these positions valid.
    EXPECT_NE(after[0].bytes.find(R"(<dataModel url="/~ana.petrel/Velisto/VelistoDM.xdm"/>)"), std::string::npos);
    EXPECT_NE(after[4].bytes.find("%2F%7Eana.petrel%2FVelisto%2FVelistoReport.xdo"), std::string::npos);
    for (const std::size_t untouched : {1u, 2u, 3u})
        EXPECT_EQ(after[untouched].bytes, before[untouched].bytes);
}

TEST(ReportRewrite, EscapesTheUserNameForWhereItLands) {
    // A name that would break the XML or the encoded path goes in as text, not as markup.
    auto rewritten = rewrite_report_template(report_archive(), "a\"b<c&d e");
    ASSERT_TRUE(rewritten) << rewritten.error();
    const auto after = members(*rewritten);
    pugi::xml_document doc;
    ASSERT_TRUE(xml::parse(doc, after[0].bytes));
    // Parsing undoes the XML escapes, so the name must come back exactly as given. In the metadata
    // the same name is percent-encoded instead.
    EXPECT_STREQ(doc.child("report").child("dataModel").attribute("url").value(), "/~a\"b<c&d e/Velisto/VelistoDM.xdm");
    EXPECT_NE(after[4].bytes.find("%2F%7Ea%22b%3Cc%26d%20e%2FVelisto"), std::string::npos);
}

// Takes the writer's zip::Member, not the local Member that members() returns.
std::string archive_of(const std::vector<zip::Member>& ms) {
    return zip::write_archive(ms).value();
}

// The smallest definition the rewrite accepts. The author's name, "tmpl", is read from this path
// and then replaced in the other text members too.
constexpr std::string_view kDefinition = R"(<report><dataModel url="/~tmpl/Velisto/VelistoDM.xdm"/></report>)";

TEST(ReportRewrite, TextMembersCases) {
    struct Case {
        std::string_view what;
        std::string_view user;
        std::string input;
        std::string expected;
    };
    // In the first case a second pass over the inserted name would turn "xtmplx" into "xxtmplxx";
    // the upper-case TMPL shows that case is ignored. In the second, "attmplx" is "at", "tmpl" and
    // "x", hence "atux".
    const Case cases[] = {
        {"a user name holding the author's name is inserted once", "xtmplx", "a tmpl b TMPL c", "a xtmplx b xtmplx c"},
        {"occurrences inside longer words are replaced", "u", "attmplx", "atux"},
        {"a multi-line security element in any case goes whole", "u",
         "<a><SeCurity kind=\"x\">\n<grant/>\n</security></a>", "<a></a>"},
        {"a self-closing security element without an end tag stays", "u", "<a><security/></a>", "<a><security/></a>"},
        {"every listed element goes, in order", "u", "<r><owner>o</owner><reportACL a='1'>x</reportACL></r>",
         "<r></r>"},
        {"a single-quoted securityMask is kept", "u", "<a securityMask='7'/>", "<a securityMask='7'/>"},
        {"a double-quoted permission goes with its white space", "u", "<a x=\"1\"  permission=\"rw\"/>",
         "<a x=\"1\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = rewrite_report_template(
            archive_of({{"_report.xdo", std::string(kDefinition)}, {"data.txt", c.input}}), c.user);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(members(*out)[1].bytes, c.expected);
    }
}

TEST(ReportRewrite, FindsTheDefinitionByNameInAnyCaseAndLeavesNonTextAlone) {
    // The byte 0xff cannot occur in UTF-8, so this member does not count as text and the "tmpl"
    // inside it must survive. The length 9 covers the whole literal.
    const std::string binary = std::string("\xff\xfe tmpl \x80", 9);
    // The definition comes second and in upper case, so a lookup by position or by exact spelling
    // would miss it.
    auto out = rewrite_report_template(archive_of({{"bin", binary}, {"_REPORT.XDO", std::string(kDefinition)}}), "u");
    ASSERT_TRUE(out) << out.error();
    const auto after = members(*out);
    EXPECT_EQ(after[0].bytes, binary);
    EXPECT_EQ(after[1].bytes, R"(<report><dataModel url="/~u/Velisto/VelistoDM.xdm"/></report>)");
}

TEST(ReportRewrite, RefusesWhatIsNotTheProgramsTemplate) {
    const std::string no_owner(text::kNoTemplateOwner);
    struct Case {
        std::string_view what;
        std::string archive;
        std::string error_start;
    };
    // A path outside the Velisto folder names no author and gives the same error as a missing
    // definition. A definition that is found but is not UTF-8 has an error of its own.
    const Case cases[] = {
        {"not a zip", "plain text", std::string(text::kReadTemplateFailed)},
        {"no definition", archive_of({{"other.xml", "<a/>"}}), no_owner},
        {"another folder", archive_of({{"_report.xdo", R"(<dataModel url="/~tmpl/Other/VelistoDM.xdm"/>)"}}), no_owner},
        {"definition not UTF-8", archive_of({{"_report.xdo", "\xff"}}), std::string(text::kReadReportDefinitionFailed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = rewrite_report_template(c.archive, "u");
        ASSERT_FALSE(out);
        // Compares just the start, which leaves room for detail after the fixed text.
        EXPECT_TRUE(out.error().starts_with(c.error_start)) << out.error();
    }
}

}  // namespace
}  // namespace qv::query
