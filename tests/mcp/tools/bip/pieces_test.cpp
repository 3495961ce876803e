// The BI Publisher tools' pieces on their own: the personal-folder write rule, the report parameter
// items, the folder listing reader, the archive listing and the payload readers.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"
#include "mcp/tools/bip/catalog_answers.hpp"
#include "mcp/tools/bip/parameter_items.hpp"
#include "mcp/tools/bip/write_scope.hpp"
#include "mcp/tools/bip/zip_listing.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// Exercises the helpers behind the BI Publisher tools directly on strings and in-memory archives.
// Requests are covered by the write scope check and the parameter items; answers by the folder
// reader, the payload decoders and the archive listing. Most results are turned into one text,
// such as sorted JSON, "allowed" or a "refused" message, so that a table row can state a success
// or a failure in the same column. The archive tests build their zips with the program's own
// writer and then alter single bytes where they need a damaged or encrypted member.
std::string outcome(const std::optional<mcp::ToolError>& error) {
    return error ? json::sorted_json(mcp::tool_error_object(*error)) : "allowed";
}

// Three refusals are told apart by message: outside the personal folder, one of the program's own
// objects, and not a plain path. The form of the path is judged before the protected names, as
// VelistoDM.xdm with a trailing slash is reported as not plain rather than as the program's
// object.
TEST(BipWriteScope, HeldToThePersonalFolderThroughPlainPathsAwayFromTheProgramsObjects) {
    // Only the outside refusal carries a hint. The text sits between "error" and "message" because
    // the keys are compared in sorted order.
    const std::string outside_hint =
        R"("hint":"reads and report runs work anywhere; to change other folders the user does it in BI Publisher")";
    const auto outside = [&](std::string_view path) {
        return R"({"error":"path_not_allowed",)" + outside_hint +
               R"(,"message":"writes through this server are limited to /~ana.petrel/…; )" + std::string(path) +
               R"( is outside it"})";
    };
    // Takes the segment as the caller spelled it: the message repeats velistoREPORT.XDO, not the
    // canonical name, although the match ignores case.
    const auto own = [](std::string_view segment) {
        return R"({"error":"path_not_allowed","message":")" + std::string(segment) +
               R"( is one of Quorvane's own objects; it is managed from the app, not through this server"})";
    };
    // The argument is the path as it looks inside JSON, not the raw path. A backslash in the path
    // must be given here doubled, and a tab as a backslash followed by t.
    const auto not_plain = [](std::string_view shown) {
        return R"({"error":"path_not_allowed","message":")" + std::string(shown) + R"( is not a plain catalog path"})";
    };
    struct Case {
        std::string path;
        mcp::CatalogWrite write;
        std::string expected;
    };
    const auto upload = mcp::CatalogWrite::Upload;
    const auto remove = mcp::CatalogWrite::Delete;
    // The allowed rows mark the edges of the rules. VelistoDM.xdm2 and Velistos only begin like
    // protected names, and another file in the Velisto folder may be deleted. The personal folder
    // itself counts as outside, and the user name is compared with case, unlike the protected
    // names. Percent-encoded dots, slashes and backslashes are refused with hex digits in either
    // case. One row splits its literal after \x85 because the b that follows would otherwise be
    // read as another hex digit; those two bytes are the control character U+0085.
    const std::vector<Case> cases = {
        {"/~ana.petrel/Sandbox/Probe.xdm", upload, "allowed"},
        {"/~ana.petrel/Sandbox", remove, "allowed"},
        {"/~ana.petrel/Velisto/Other.xdm", remove, "allowed"},
        {"/~ana.petrel/Velisto/VelistoDM.xdm2", upload, "allowed"},
        {"/~ana.petrel/Velistos", remove, "allowed"},
        {"/~ana.petrel", upload, outside("/~ana.petrel")},
        {"/Custom/Financials/GL Balances.xdm", upload, outside("/Custom/Financials/GL Balances.xdm")},
        {"/~Ana.Petrel/Sandbox/Probe.xdm", upload, outside("/~Ana.Petrel/Sandbox/Probe.xdm")},
        {"/~ana.petrel/Velisto/VelistoDM.xdm", remove, own("VelistoDM.xdm")},
        {"/~ana.petrel/Deep/er/velistoREPORT.XDO", upload, own("velistoREPORT.XDO")},
        // The folder of the program's objects goes with them, for a delete.
        {"/~ana.petrel/Velisto", remove, own("Velisto")},
        {"/~ana.petrel/VELISTO", remove, own("VELISTO")},
        // Paths whose text could lead elsewhere.
        {"/~ana.petrel/../Custom/X.xdo", upload, not_plain("/~ana.petrel/../Custom/X.xdo")},
        {"/~ana.petrel/./Probe.xdm", upload, not_plain("/~ana.petrel/./Probe.xdm")},
        {"/~ana.petrel/", remove, not_plain("/~ana.petrel/")},
        {"/~ana.petrel/Velisto/VelistoDM.xdm/", remove, not_plain("/~ana.petrel/Velisto/VelistoDM.xdm/")},
        {"/~ana.petrel//Probe.xdm", upload, not_plain("/~ana.petrel//Probe.xdm")},
        {"/~ana.petrel/Sandbox\\..\\X.xdo", upload, not_plain("/~ana.petrel/Sandbox\\\\..\\\\X.xdo")},
        {"/~ana.petrel/Sand\tbox/X.xdo", upload, not_plain("/~ana.petrel/Sand\\tbox/X.xdo")},
        {"/~ana.petrel/Sand\xC2\x85"
         "box/X.xdo",
         upload,
         not_plain("/~ana.petrel/Sand\xC2\x85"
                   "box/X.xdo")},
        {"/~ana.petrel/%2E%2e/Custom/X.xdo", upload, not_plain("/~ana.petrel/%2E%2e/Custom/X.xdo")},
        {"/~ana.petrel/a%2Fb.xdo", upload, not_plain("/~ana.petrel/a%2Fb.xdo")},
        {"/~ana.petrel/a%5cb.xdo", upload, not_plain("/~ana.petrel/a%5cb.xdo")},
    };
    connections::Connection ana;
    ana.username = "ana.petrel";
    // The path is added to the failure output because the rows share one assertion line.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(mcp::bip_write_scope_check(ana, c.path, c.write)), c.expected) << c.path;

    // No username is set here, so there is no personal folder to compare with. The path /~/x.xdo
    // is included because it is what a prefix built from a missing name would match; it must get
    // the same refusal as an ordinary path.
    connections::Connection signed_out;
    for (const std::string_view path : {"/~ana.petrel/Sandbox/Probe.xdm", "/~/x.xdo"})
        EXPECT_EQ(
            outcome(mcp::bip_write_scope_check(signed_out, path, upload)),
            R"({"error":"path_not_allowed","message":"this connection has no username yet (SSO not logged in), so its personal folder is unknown"})");
}

// A scalar value becomes one inner item, a list one inner item per element, and a null an empty
// values element. One bad value refuses the whole set, even when earlier parameters were fine.
TEST(BipParameterItems, MembersInByteOrderWithEveryValueKind) {
    struct Case {
        std::string parameters;  // "" for absent
        std::string expected;
    };
    // Builds the expected element around values that are already marked up and escaped, so the
    // rows show the escaping themselves.
    const auto item = [](std::string_view name, std::string_view values) {
        return "<pub:item><pub:name>" + std::string(name) + "</pub:name><pub:values>" + std::string(values) +
               "</pub:values></pub:item>";
    };
    const std::string not_object = R"(refused `parameters` must be an object of name → value)";
    // Byte order puts P_A before P_a, since capitals sort before small letters. The number 1e3 is
    // written as 1000.0, and an empty string in a list still yields an item. Quotes and angle
    // brackets are escaped while apostrophes and outer spaces stay as they are. Booleans and null
    // are accepted as a parameter's value but refused as list elements, and an object is quoted in
    // its message with sorted keys.
    const std::vector<Case> cases = {
        {"", ""},
        {"{}", ""},
        {R"({"P_PERIOD":"Aug-26"})", item("P_PERIOD", "<pub:item>Aug-26</pub:item>")},
        {R"({"P_b":"2","P_a":"1","P_A":"0"})", item("P_A", "<pub:item>0</pub:item>") +
                                                   item("P_a", "<pub:item>1</pub:item>") +
                                                   item("P_b", "<pub:item>2</pub:item>")},
        {R"({"L":["x",7,"",2.5]})",
         item("L", "<pub:item>x</pub:item><pub:item>7</pub:item><pub:item></pub:item><pub:item>2.5</pub:item>")},
        {R"({"T":true,"N":null,"F":false,"D":1e3})", item("D", "<pub:item>1000.0</pub:item>") +
                                                         item("F", "<pub:item>false</pub:item>") + item("N", "") +
                                                         item("T", "<pub:item>true</pub:item>")},
        {R"({"a<&\"'":" <x> & \"q\" 'y' "})",
         item("a&lt;&amp;&quot;'", "<pub:item> &lt;x&gt; &amp; &quot;q&quot; 'y' </pub:item>")},
        {R"("P")", not_object},
        {R"(["P"])", not_object},
        {"null", not_object},
        {R"({"A":"ok","B":["x",true]})", "refused parameter `B` has a non-scalar value: true"},
        {R"({"B":[null]})", "refused parameter `B` has a non-scalar value: null"},
        {R"({"O":{"z":1,"a":[2]}})", R"(refused parameter `O` has an unsupported value: {"a":[2],"z":1})"},
    };
    for (const auto& c : cases) {
        // Stays empty for an absent argument, which is passed as a null pointer and gives no
        // items. That differs from the JSON value null, which is refused as not being an object.
        std::optional<js::value> parsed;
        if (!c.parameters.empty()) parsed = *json::parse_value_text(c.parameters);
        const auto items = mcp::report_parameter_items(parsed ? &*parsed : nullptr);
        // The prefix keeps a refusal from ever matching a row that expects items, and it lets one
        // column hold both outcomes.
        EXPECT_EQ(items ? *items : "refused " + items.error().message, c.expected) << c.parameters;
        if (!items) {
            EXPECT_EQ(items.error().code, "invalid_arguments");
        }
    }
}

// Parses the answer first because the folder reader works on a document, not on text. Sorted keys
// make each entry comparable as a literal.
std::string folder_items(std::string_view answer) {
    pugi::xml_document doc;
    EXPECT_TRUE(xml::parse_document(doc, answer));
    return json::sorted_json(mcp::parse_folder_contents(doc));
}

// Elements are matched by local name, whatever their prefix, but with case: `Item` is not an item.
// The path must be a direct child, so the item that holds it inside `wrap` is left out, as is the
// one without a path.
TEST(BipFolderListing, ItemsWithAnAbsolutePathInDocumentOrder) {
    // Each item tests one thing. The first has whitespace around its path and two types, of which
    // the first counts. The second has a blank file name, so its name falls back to the display
    // name Sub, and it contains another item. That inner item is listed separately after its
    // parent, and its CDATA and plain text join to Inside. The next uses a different namespace
    // prefix and has only a path, so its other fields come out as empty strings.
    const std::string answer =
        R"(<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope"><env:Body><ns2:r xmlns:ns2="urn:x">)"
        R"(<ns2:item><ns2:absolutePath>  /Custom/Financials/GL Balances.xdo
</ns2:absolutePath><ns2:displayName>GL Balances</ns2:displayName><ns2:fileName>GL Balances.xdo</ns2:fileName>)"
        R"(<ns2:lastModified>2026-08-01T10:00:00Z</ns2:lastModified><ns2:owner>ana</ns2:owner>)"
        R"(<ns2:type>Report</ns2:type><ns2:type>Other</ns2:type></ns2:item>)"
        R"(<item><absolutePath>/Custom/Sub</absolutePath><displayName>Sub</displayName><fileName>  </fileName>)"
        R"(<type>Folder</type><item><absolutePath>/Custom/Sub/In</absolutePath><fileName><![CDATA[In]]>side</fileName></item></item>)"
        R"(<other:item xmlns:other="urn:y"><other:absolutePath>/P</other:absolutePath></other:item>)"
        R"(<item><fileName>No path</fileName></item>)"
        R"(<item><wrap><absolutePath>/Grandchild</absolutePath></wrap></item>)"
        R"(<Item><absolutePath>/Capital</absolutePath></Item>)"
        R"(</ns2:r></env:Body></env:Envelope>)";
    EXPECT_EQ(
        folder_items(answer),
        R"([{"display_name":"GL Balances","last_modified":"2026-08-01T10:00:00Z","name":"GL Balances.xdo","owner":"ana","path":"/Custom/Financials/GL Balances.xdo","type":"Report"},)"
        R"({"display_name":"Sub","last_modified":"","name":"Sub","owner":"","path":"/Custom/Sub","type":"Folder"},)"
        R"({"display_name":"","last_modified":"","name":"Inside","owner":"","path":"/Custom/Sub/In","type":""},)"
        R"({"display_name":"","last_modified":"","name":"","owner":"","path":"/P","type":""}])");
    // An answer without items is an empty list, not an error.
    EXPECT_EQ(folder_items("<r><catalogContents/></r>"), "[]");
}

// Follows a payload from the XML answer to bytes: find the element, take its text, drop
// whitespace, decode. The in-place variant does all of this on one buffer.
TEST(BipPayloads, FirstElementTextAndBase64) {
    // Three candidates differ by prefix, order and case. The first match in document order wins,
    // so the prefixed element is taken and its surrounding whitespace trimmed.
    const std::string answer =
        R"(<a:Envelope xmlns:a="urn:a"><a:Body><x:reportBytes xmlns:x="urn:x">  SGk=
</x:reportBytes><reportBytes>QQ==</reportBytes><ReportBytes>Qg==</ReportBytes></a:Body></a:Envelope>)";
    EXPECT_EQ(mcp::first_element_text(answer, "reportBytes"), "SGk=");
    EXPECT_EQ(mcp::first_element_text(answer, "ReportBytes"), "Qg==");
    EXPECT_EQ(mcp::first_element_text(answer, "missing"), std::nullopt);
    // Text that comes after a child element is not taken, so this counts as no text at all. CDATA
    // next to plain text, by contrast, is joined in the line below.
    EXPECT_EQ(mcp::first_element_text("<r><e><b/>x</e></r>", "e"), std::nullopt);
    EXPECT_EQ(mcp::first_element_text("<r><e><![CDATA[ab]]>cd</e></r>", "e"), "abcd");
    // A document type declaration makes the whole answer unreadable to this function, even though
    // the element is there.
    EXPECT_EQ(mcp::first_element_text("<!DOCTYPE r><r><e>x</e></r>", "e"), std::nullopt);
    EXPECT_EQ(mcp::first_element_text("not xml", "e"), std::nullopt);

    // Servers may wrap base64 over several lines, so whitespace is removed before decoding. The
    // next case shows that this includes Unicode spaces and separators of more than one byte, not
    // just the ASCII ones.
    EXPECT_EQ(*mcp::decode_base64_payload("SGVs\r\nbG8g\n d29y bGQ="), "Hello world");
    EXPECT_EQ(*mcp::decode_base64_payload("SGVs\u00A0bG8g\u2028d29y\vbGQ=\u3000"), "Hello world");
    // Missing padding, leftover bits and a character outside the alphabet. In SGl= the letter l
    // has the value 37, binary 100101; with one padding sign the last two bits carry no data and
    // must be zero, but here they are 01. The accepted form SGk= ends in k, 36, binary 100100.
    for (const std::string_view bad : {"SGk", "SGl=", "S*k="}) {
        const auto refused = mcp::decode_base64_payload(bad);
        // Stops the test on an unexpected success, because the next lines read the error.
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().code, "bad_response");
        // Only the start of the message is fixed; what follows it is left open.
        EXPECT_TRUE(refused.error().message.starts_with("the server's base64 payload could not be decoded: "));
    }

    // In place: the buffer becomes the bytes, whether the text is one piece or several.
    std::string whole = answer;
    ASSERT_TRUE(mcp::decode_element_in_place(whole, "reportBytes", "none"));
    EXPECT_EQ(whole, "Hi");
    // The separator U+2029 stands in the middle of the text, so trimming the ends alone would not
    // be enough.
    std::string spaced = "<r><reportBytes>SG\u2029k=</reportBytes></r>";
    ASSERT_TRUE(mcp::decode_element_in_place(spaced, "reportBytes", "none"));
    EXPECT_EQ(spaced, "Hi");
    // Here the payload is split between plain text and CDATA, so the parts have to be joined
    // before decoding: SG and k= give SGk=, which is Hi.
    std::string pieces = "<r><reportBytes>SG<![CDATA[k=]]></reportBytes></r>";
    ASSERT_TRUE(mcp::decode_element_in_place(pieces, "reportBytes", "none"));
    EXPECT_EQ(pieces, "Hi");
    std::string missing = "<r><reportBytes/></r>";
    // An empty element is treated like a missing one, and the error carries the message the caller
    // passed in.
    EXPECT_EQ(mcp::decode_element_in_place(missing, "reportBytes", "no reportBytes").error().message, "no reportBytes");
    // The element is found but its text lacks padding, so the failure comes from the decoder and
    // has its code instead of the caller's message.
    std::string damaged = "<r><reportBytes>SGk</reportBytes></r>";
    EXPECT_EQ(mcp::decode_element_in_place(damaged, "reportBytes", "none").error().code, "bad_response");
}

// Builds a test archive in memory; a failure to write it is reported with the writer's own error.
std::string archive(const std::vector<zip::Member>& members) {
    auto bytes = zip::write_archive(members);
    EXPECT_TRUE(bytes) << bytes.error();
    return *bytes;
}

TEST(BipZipListing, TextMembersInlineWithinTheirLimits) {
    // Exactly at the limit, so this member has to come back whole and without the truncated mark.
    const std::string at_limit(mcp::kArchiveTextLimit, 'a');
    // A three-byte character straddling the cut shows as one replacement character.
    const std::string over_limit = std::string(mcp::kArchiveTextLimit - 1, 'b') + "\xE2\x82\xAC" + "tail";
    // Seven members go in and six come out, as the folder entry is dropped. The extension decides
    // what counts as text: .XML matches in capitals, a name that is nothing but .csv qualifies,
    // and .pdf does not. The byte E9 in latin.xml is not valid UTF-8 on its own and is shown as a
    // replacement character.
    const std::string bytes = archive({{"_datamodel.xdm", "<dataModel><sql>select 1 from dual</sql></dataModel>"},
                                       {"Folder/", ""},
                                       {"Folder/at.XML", at_limit},
                                       {"over.txt", over_limit},
                                       {"layout.pdf", "%PDF-1.4"},
                                       {"latin.xml", "caf\xE9"},
                                       {".csv", "x"}});
    const auto listing = mcp::zip_listing(bytes);
    ASSERT_TRUE(listing.at("is_zip").as_bool());
    const auto& files = listing.at("files").as_array();
    // Must hold before the entries are read by index. They keep the archive's order.
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(json::sorted_json(files[0]),
              R"({"name":"_datamodel.xdm","size":52,"text":"<dataModel><sql>select 1 from dual</sql></dataModel>"})");
    EXPECT_EQ(files[1].at("name"), "Folder/at.XML");
    EXPECT_EQ(files[1].at("text").as_string().size(), mcp::kArchiveTextLimit);
    EXPECT_FALSE(files[1].as_object().contains("truncated"));
    // The size is that of the full member, not of the shown text. Here it is the limit plus 6: one
    // byte short of the limit, then three for the character and four for the tail.
    EXPECT_EQ(files[2].at("size").to_number<std::uint64_t>(), over_limit.size());
    // The cut after kArchiveTextLimit bytes leaves only the first of the character's three bytes,
    // and that fragment becomes a single U+FFFD.
    EXPECT_EQ(files[2].at("text").as_string(), std::string(mcp::kArchiveTextLimit - 1, 'b') + "\uFFFD");
    EXPECT_TRUE(files[2].at("truncated").as_bool());
    // A member that is not text has a name and a size only, with no truncated mark.
    EXPECT_EQ(json::sorted_json(files[3]), R"({"name":"layout.pdf","size":8})");
    EXPECT_EQ(files[4].at("text"), "caf\uFFFD");
    EXPECT_EQ(files[5].at("text"), "x");

    // Empty input and an HTML error page are both answered with is_zip false and no files key, so
    // a caller has to check is_zip before reading files.
    for (const std::string_view not_zip : {std::string_view(), std::string_view("<html>error</html>")})
        EXPECT_EQ(json::sorted_json(mcp::zip_listing(not_zip)), R"({"is_zip":false})");
    // An archive holding nothing but a folder is still a zip, with an empty list.
    EXPECT_EQ(json::sorted_json(mcp::zip_listing(archive({{"only/", ""}}))), R"({"files":[],"is_zip":true})");
}

// One unreadable member must not spoil the listing of the others. A damaged member keeps its
// entry, with name and size but no text, whereas an encrypted one disappears from the list.
TEST(BipZipListing, DamagedAndUnreadableMembers) {
    // Stored members, so their bytes stand in the archive as written and can be damaged there.
    zip::Writer writer;
    ASSERT_TRUE(writer.add("damaged.xml", "<ok>original text</ok>", zip::Method::Stored));
    ASSERT_TRUE(writer.add("fine.sql", "select 1 from dual", zip::Method::Stored));
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    // Searching for the word works because the member is stored uncompressed, and the word occurs
    // in the content but not in either file name.
    const auto at = bytes->find("original");
    ASSERT_NE(at, std::string::npos);
    (*bytes)[at] = 'O';  // the checksum no longer matches
    const auto listing = mcp::zip_listing(*bytes);
    // Changing one letter leaves the length alone, so the size is still 22.
    EXPECT_EQ(json::sorted_json(listing.at("files")),
              R"([{"name":"damaged.xml","size":22},{"name":"fine.sql","size":18,"text":"select 1 from dual"}])");

    // An encrypted member (general-purpose flag bit 0 set in both headers) is not listed at all.
    std::string encrypted = archive({{"secret.xml", "<s/>"}, {"open.xml", "<o/>"}});
    // Finds the first local file header by its signature and stops there, so only secret.xml is
    // changed. The flags are at offset 6 of this header.
    for (std::size_t pos = encrypted.find("PK\x03\x04"); pos != std::string::npos;
         pos = encrypted.find("PK\x03\x04", pos + 4)) {
        encrypted[pos + 6] = static_cast<char>(encrypted[pos + 6] | 1);
        break;
    }
    // The central directory repeats the flags at offset 8 of its entries. The first entry belongs
    // to secret.xml as well, which leaves open.xml readable.
    const auto central = encrypted.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    encrypted[central + 8] = static_cast<char>(encrypted[central + 8] | 1);
    EXPECT_EQ(json::sorted_json(mcp::zip_listing(encrypted).at("files")),
              R"([{"name":"open.xml","size":4,"text":"<o/>"}])");
}

// Besides the limit for each member there is a budget for the text of the whole answer. Members
// past it keep their entries, so the listing stays complete.
TEST(BipZipListing, TheAnswersTextBudget) {
    // Forty-one full text members: the budget of 8 MiB holds forty; the rest come without text.
    std::vector<zip::Member> members;
    for (int i = 0; i < 42; ++i)
        members.push_back({"m" + std::to_string(i) + ".txt", std::string(mcp::kArchiveTextLimit, 'x')});
    // Placed after the budget is used up, to show that a member that would never have text is not
    // marked as truncated.
    members.push_back({"after.bin", "z"});
    const auto listing = mcp::zip_listing(archive(members));
    const auto& files = listing.at("files").as_array();
    ASSERT_EQ(files.size(), 43u);
    // Whole members only: the division rounds down, so the part of the budget left after the last
    // full member is smaller than one more member.
    const std::size_t fitting = mcp::kArchiveTextBudget / mcp::kArchiveTextLimit;
    std::size_t inline_text = 0;
    for (std::size_t i = 0; i < 42; ++i) {
        const auto& member = files[i].as_object();
        if (i < fitting) {
            inline_text += member.at("text").as_string().size();
            EXPECT_FALSE(member.contains("truncated"));
        } else {
            // Past the budget the text is left out completely rather than cut to fit, and
            // truncated tells the reader that there was some.
            EXPECT_FALSE(member.contains("text")) << i;
            EXPECT_TRUE(member.at("truncated").as_bool());
        }
    }
    // Checks the sum itself, independently of the count of fitting members.
    EXPECT_LE(inline_text, mcp::kArchiveTextBudget);
    EXPECT_EQ(json::sorted_json(files[42]), R"({"name":"after.bin","size":1})");
}

}  // namespace
}  // namespace qv::test
