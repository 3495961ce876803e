// Loading an exported integration: member names as the ZIP format decodes them, the project member and
// its folder, every failure of the archive, members unpacked only when asked for and within their limits,
// and the lookups of members and processors.
#include "oic/flow/archive.hpp"

#include <gtest/gtest.h>

#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"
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
    // The project and a member the flow never reads, `member` spoilt by `spoil`; both stored (their bytes as
    // they are in the archive) or deflated.
    const auto spoilt = [&](std::string_view member, auto spoil, bool stored = false) {
        std::string bytes = archive([stored](IarBuilder& b) {
            b.add("PROJECT-INF/project.xml", kProject, {stored})
                .add("resources/logo.png", "BROKEN-BYTES of a picture", {stored});
        });
        spoil(bytes, member);
        return bytes;
    };
    const auto broken_crc = [](std::string& bytes, std::string_view member) {
        IarBuilder::break_stored_bytes(bytes, member == "resources/logo.png" ? "BROKEN-BYTES" : "<icsproject>");
    };
    // Declares 40 MiB, below a member's limit: read into a buffer that grows with the data, it fails without
    // ever holding that much.
    const auto overstated = [](std::string& bytes, std::string_view member) {
        IarBuilder::declare_size(bytes, member, 40u << 20);
    };
    const auto beyond_the_archive = [](std::string& bytes, std::string_view member) {
        IarBuilder::declare_compressed_size(bytes, member, 300u << 20);
    };
    const std::string lie = "the export is not a readable archive: " + std::string(zip::text::kCompressedSizeLie);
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
        {"an encrypted member anywhere", archive([](IarBuilder& b) {
             b.add("PROJECT-INF/project.xml", kProject).add("secret.txt", "s", Options{false, {}, "pw"});
         }),
         "No password provided"},
        {"not a ZIP", "<html>Service Unavailable</html>", "the export is not a readable archive: Not a zip archive"},
        // the project is read when the archive loads; any other member only when the flow asks for it
        {"a broken CRC in the project", spoilt("PROJECT-INF/project.xml", broken_crc, true), "CRC error"},
        {"a broken CRC elsewhere", spoilt("resources/logo.png", broken_crc, true), "[]"},
        {"a project larger than it is", spoilt("PROJECT-INF/project.xml", overstated),
         "member size does not match its header"},
        {"another member larger than it is", spoilt("resources/logo.png", overstated), "[]"},
        // a compressed size larger than the archive is a lie, wherever it stands
        {"a lying project", spoilt("PROJECT-INF/project.xml", beyond_the_archive), lie},
        {"a lying member elsewhere", spoilt("resources/logo.png", beyond_the_archive), lie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = oic::load_iar_archive(c.bytes);
        EXPECT_EQ(loaded ? "[" + loaded->root() + "]" : loaded.error(), c.outcome);
    }
}

TEST(IarArchive, UnpacksAMemberWhenFirstAskedForAndWithinItsLimits) {
    const std::string zeros(8u << 20, '\0');  // deflates to a few KiB
    IarBuilder b;
    b.add("PROJECT-INF/project.xml", kProject)
        .add("lib/zeros.bin", zeros)
        .add("a.txt", "first")
        .add("broken.txt", "BROKEN-BYTES", {true})
        .add("big.txt", "x")
        .add("huge.txt", "y")
        .add("b.txt", "second");
    std::string bytes = b.finish();
    IarBuilder::break_stored_bytes(bytes, "BROKEN-BYTES");
    IarBuilder::declare_size(bytes, "big.txt", 30u << 20);
    IarBuilder::declare_size(bytes, "huge.txt", (64u << 20) + 1);
    const auto archive = oic::load_iar_archive(bytes);
    ASSERT_TRUE(archive) << archive.error();
    EXPECT_EQ(archive->unpacked(), kProject.size());  // the project alone
    EXPECT_EQ(archive->member("lib/zeros.bin"), zeros);
    EXPECT_EQ(archive->member("a.txt"), "first");
    EXPECT_EQ(archive->unpacked(), kProject.size() + zeros.size() + 5);
    EXPECT_EQ(archive->read_failure(), std::nullopt);

    struct Case {
        const char* member;
        std::string failure;
    };
    const Case cases[] = {
        {"broken.txt", "CRC error"},
        {"big.txt", "member size does not match its header"},
        {"huge.txt", oic::text::member_too_large("huge.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        auto copy = oic::load_iar_archive(bytes);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->member(c.member), std::nullopt);
        EXPECT_EQ(copy->read_failure(), c.failure);
        EXPECT_EQ(copy->member("b.txt"), std::nullopt);  // nothing is read after a failure
        EXPECT_EQ(copy->project(), kProject);            // what was read stays
    }
    EXPECT_EQ(oic::text::member_too_large("huge.txt"),
              "the export is not a readable archive: huge.txt unpacks to more than 64 MiB");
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
    const std::string bytes = b.finish();
    const auto archive = oic::load_iar_archive(bytes);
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
    const std::string bytes = b.finish();
    const auto archive = oic::load_iar_archive(bytes);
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
