// Loading an exported integration: member names as the ZIP format decodes them, the project member and
// its folder, every failure of the archive, and the lookups of members and processors.
#include "oic/flow/archive.hpp"

#include <gtest/gtest.h>

#include "core/xml/xml.hpp"
#include "oic/flow/context.hpp"
#include "oic/iar_builder.hpp"

namespace qv::test {
namespace {

const std::string kProject = "<icsproject><orchestration/></icsproject>";

TEST(IarArchive, Loads) {
    using Options = IarBuilder::Options;
    struct Case {
        const char* name;
        std::string bytes;
        std::string outcome;  // the root in brackets, or the error
    };
    const auto archive = [](auto fill) {
        IarBuilder b;
        fill(b);
        return b.finish();
    };
    std::string broken_crc = archive([](IarBuilder& b) {
        b.add("PROJECT-INF/project.xml", kProject).add("resources/logo.png", "BROKEN-BYTES of a picture", {true});
    });
    IarBuilder::break_stored_bytes(broken_crc, "BROKEN-BYTES");
    std::string too_large =
        archive([](IarBuilder& b) { b.add("PROJECT-INF/project.xml", kProject).add("big.bin", "x"); });
    IarBuilder::declare_size(too_large, "big.bin", (1u << 30) + 1);
    // Declares 900 MB: read into a buffer that grows with the data, it fails without ever holding that much.
    std::string overstated =
        archive([](IarBuilder& b) { b.add("PROJECT-INF/project.xml", kProject).add("big.bin", "x"); });
    IarBuilder::declare_size(overstated, "big.bin", 900u << 20);
    const Case cases[] = {
        {"project at the top", archive([](IarBuilder& b) { b.add("PROJECT-INF/project.xml", kProject); }), "[]"},
        {"under a folder, stored", archive([](IarBuilder& b) {
             b.folder("icspackage/").add("icspackage/project/X_01/PROJECT-INF/project.xml", kProject, {true});
         }),
         "[icspackage/project/X_01/]"},
        {"backslashes", archive([](IarBuilder& b) { b.add("a\\b\\PROJECT-INF\\project.xml", kProject); }), "[a/b/]"},
        {"folders only", archive([](IarBuilder& b) { b.folder("a/").folder("a/PROJECT-INF/"); }),
         std::string(oic::text::kNoProject)},
        {"no members", std::string("PK\x05\x06", 4) + std::string(18, '\0'), std::string(oic::text::kNoProject)},
        {"other letter case", archive([](IarBuilder& b) { b.add("project-inf/project.xml", kProject); }),
         std::string(oic::text::kNoProject)},
        {"a broken CRC anywhere", broken_crc, "CRC error"},
        {"an encrypted member", archive([](IarBuilder& b) {
             b.add("PROJECT-INF/project.xml", kProject).add("secret.txt", "s", Options{false, {}, "pw"});
         }),
         "No password provided"},
        {"not a ZIP", "<html>Service Unavailable</html>", "the export is not a readable archive: Not a zip archive"},
        {"a size the member does not hold", overstated, "member size does not match its header"},
        {"more than 1 GiB unpacked", too_large,
         "the export is not a readable archive: uncompressed size exceeds 1 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = oic::load_iar_archive(c.bytes);
        EXPECT_EQ(loaded ? "[" + loaded->root() + "]" : loaded.error(), c.outcome);
    }
}

TEST(IarArchive, MemberNamesAndTexts) {
    IarBuilder b;
    b.add("x\\PROJECT-INF\\project.xml", kProject)
        .add("x/caf\x82.xml", "cp437", {false, IarBuilder::Name::Cp437})  // 0x82 is "é" in code page 437
        .add("x/r\xC3\xA9sum\xC3\xA9.xml", "utf-8")
        .add("x/a\\b.txt", "first")
        .add("x/a/b.txt", "second")  // the same name once normalized: the later wins
        .add("x/bad.txt", "ok \xFF end")
        .add("y/PROJECT-INF/project.xml", "<other/>");  // the first project member counts
    const auto archive = oic::load_iar_archive(b.finish());
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->root(), "x/");
    EXPECT_EQ(archive->project(), kProject);
    EXPECT_EQ(archive->member("x/caf\xC3\xA9.xml"), "cp437");
    EXPECT_EQ(archive->member("x/r\xC3\xA9sum\xC3\xA9.xml"), "utf-8");
    EXPECT_EQ(archive->member("x/a/b.txt"), "second");
    EXPECT_EQ(archive->member("x/bad.txt"), "ok \uFFFD end");
    EXPECT_EQ(archive->names().size(), 6u);

    struct Case {
        std::string_view location;
        std::optional<std::string_view> found;
    };
    const Case cases[] = {
        {"a/b.txt", "second"},       {"../../a/b.txt", "second"},  // every leading "../" goes
        {"./a/b.txt", std::nullopt},                               // "./" stays: x/./a/b.txt is no member
        {"a\\b.txt", std::nullopt},                                // a location's "\" is not converted
        {"A/B.TXT", std::nullopt},   {"PROJECT-INF/project.xml", kProject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(oic::archive_member(*archive, c.location), c.found);
    }
}

TEST(IarArchive, ProcessorIndex) {
    IarBuilder b;
    b.add("PROJECT-INF/project.xml", kProject);
    const auto archive = oic::load_iar_archive(b.finish());
    ASSERT_TRUE(archive);
    pugi::xml_document doc;
    ASSERT_TRUE(xml::parse_document(
        doc, R"(<p xmlns:x="urn:x"><application name="p1" n="1"/><x:processor name="p2"/>)"
             R"(<group><processor name="p1" n="2"/></group><processor x:name="p3"/><other name="p4"/>)"
             R"(<step refUri="p1/x/y"/><step refUri="p2"/><step/><step refUri="/p1"/></p>)"));
    const oic::ProcessorIndex index = oic::build_processor_index(doc.document_element());
    EXPECT_EQ(index.size(), 2u);  // p1 and p2; a prefixed name and another element do not count
    const oic::FlowContext context(*archive, index);
    std::vector<std::string> found;
    for (const auto& step : doc.document_element().children("step")) {
        const auto processor = oic::processor_of(context, step);
        found.push_back(processor ? std::string(processor.attribute("name").value()) + processor.attribute("n").value()
                                  : "-");
    }
    EXPECT_EQ(found, (std::vector<std::string>{"p12", "p2", "-", "-"}));  // the later p1 wins
}

}  // namespace
}  // namespace qv::test
