// The five BI Publisher tools through the dispatcher on the fake backend: the request bodies, the
// answers and their limits, the local files, every refusal (none of which sends anything) and the
// service's failures, with the activity events of each catalog call.
#include <gtest/gtest.h>

#include <string>

#include "core/codec/base64.hpp"
#include "core/json/record_value.hpp"
#include "core/zip/zip.hpp"
#include "mcp/tools/tool_harness.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// Drives the catalog tools from end to end with scripted service answers. A test queues XML or a
// failure in soap_answers, calls a tool through the harness, then compares the answer or refusal,
// the recorded request and the activity events. Each tool call that reaches the service takes an
// answer, so answers must be queued before the call and in call order. Recorded catalog calls
// begin with this prefix, which includes the connection's id and not its name; sent() strips it to
// get at the operation and body. The record grows through a test, so sent() belongs right after
// the first catalog call.
constexpr std::string_view kPrefix = "catalog_soap_call ana-id ";

// A service answer whose `element` holds `payload` in base64, wrapped at 76 characters as some pods do.
std::string answer_with(std::string_view element, std::string_view payload) {
    // The payload is encoded whole and wrapped afterwards, so a line break can fall anywhere in
    // the base64 text and a tool has to drop the breaks before decoding.
    const std::string encoded = codec::base64_encode(payload);
    std::string wrapped;
    // substr stops at the end of the text, so the last line may be shorter: 100 encoded characters
    // give lines of 76 and 24. An empty payload gives no line and leaves the element empty.
    for (std::size_t at = 0; at < encoded.size(); at += 76)
        wrapped += encoded.substr(at, 76) + "\r\n";
    // The element carries a namespace prefix, while other answers in these tests have none; the
    // tools have to find it by its local name in both forms.
    return R"(<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope"><env:Body><ns2:r xmlns:ns2="urn:x"><ns2:)" +
           std::string(element) + ">" + wrapped + "</ns2:" + std::string(element) +
           "></ns2:r></env:Body></env:Envelope>";
}

// Gives each test one connection with the `bip` role and a fake backend that records what it is
// asked to do. GoogleTest builds a new fixture for each test, so queued answers, calls and events
// do not carry over.
class BipTools : public TempDataDirTest {
protected:
    void SetUp() override {
        // The base class sets up first because data_path() is needed further down.
        TempDataDirTest::SetUp();
        auto ana = tool_connection("Ana", "ana-id", {"bip"});
        // The user name decides which catalog folder is the account's own: the upload and delete
        // tests work under /~ana.petrel for this reason.
        ana.username = "ana.petrel";
        harness.add(ana);
        harness.backend->data_dir = data_path();
        // Creates the data folder together with missing parents, and does nothing if it is already
        // there.
        std::filesystem::create_directories(data_path());
    }

    // The one catalog call the tool made: "<operation> <body>" with the envelope around it checked.
    std::string sent() {
        // Gathers the catalog calls from the whole record, skipping other backend calls. A second
        // catalog call in the same test would make the count 2 and fail the check below.
        std::vector<std::string> soap;
        for (const auto& call : harness.backend->calls())
            if (call.starts_with(kPrefix)) soap.push_back(call.substr(kPrefix.size()));
        EXPECT_EQ(soap.size(), 1u);
        // EXPECT_EQ lets the function go on, so this return is what keeps soap[0] from being read
        // on an empty list.
        if (soap.size() != 1) return "";
        const std::string& call = soap[0];
        // With the prefix gone the text is the operation, a space and the envelope. The first
        // space is the divider, since the envelope contains more of them.
        const auto space = call.find(' ');
        const std::string envelope = call.substr(space + 1);
        // The marker includes the line break and the four-space indent, 11 + 1 + 4 = 16
        // characters, which is the 16 skipped below. A change in the envelope's layout has to be
        // followed here in both places.
        const auto open = envelope.find("<soap:Body>\n    ");
        const auto close = envelope.rfind("\n  </soap:Body>");
        EXPECT_TRUE(open != std::string::npos && close != std::string::npos);
        return call.substr(0, space) + " " + envelope.substr(open + 16, close - open - 16);
    }
    // Looks for two traces, since a refusal must leave neither a catalog call nor an activity
    // event. Other backend calls are allowed, for example those a gate makes to find the
    // connection.
    bool sent_nothing() {
        for (const auto& call : harness.backend->calls())
            if (call.starts_with("catalog_soap_call")) return false;
        return harness.backend->activity().empty();
    }
    // The tests paste this path into JSON text without escaping it, so names passed here must not
    // contain quotes or backslashes.
    std::string file(std::string_view name) const { return (root_ / name).string(); }

    ToolHarness harness;
};

TEST_F(BipTools, ListFolderEscapesThePathInTheBodyOnly) {
    // The item has two of the six fields. The answer must give the other four as empty strings
    // instead of leaving them out, and turn `&amp;` in the path back into `&`.
    harness.backend->soap_answers.push_back(
        std::string(R"(<r><item><absolutePath>/A &amp; B/x.xdo</absolutePath><fileName>x.xdo</fileName></item></r>)"));
    // The connection is given in lower case and the folder has blanks in front and a newline
    // behind. The answer shows the stored name `Ana` and the trimmed folder, so later steps work
    // with the cleaned values.
    const auto outcome = harness.call("bip_list_folder", R"({"connection":"ana","folder":"  /A & B<\n"})");
    EXPECT_EQ(
        answer_of(outcome),
        R"({"connection":"Ana","folder":"/A & B<","items":[{"display_name":"","last_modified":"","name":"x.xdo","owner":"","path":"/A & B/x.xdo","type":""}]})");
    // `&` and `<` are escaped in the XML, while the answer above and the event below show the same
    // path as plain text. Escaping earlier would leak entities into both.
    EXPECT_EQ(sent(),
              "getFolderContents <pub:getFolderContents><pub:folderAbsolutePath>/A &amp; B&lt;</pub:folderAbsolutePath>"
              "</pub:getFolderContents>");
    const auto events = harness.backend->activity();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at("phase"), "started");
    // The `sql` field of an event carries the catalog path for this tool.
    EXPECT_EQ(events[0].at("sql"), "/A & B<");
    EXPECT_EQ(events[0].at("tool"), "bip_list_folder");
    EXPECT_EQ(events[1].at("phase"), "finished");
    // The shared id is what ties a finished event to the started one.
    EXPECT_EQ(events[1].at("id"), events[0].at("id"));

    // The tags do not match, so parsing fails. The message is compared by its beginning, because
    // the rest is the parser's own wording.
    harness.backend->soap_answers.push_back(std::string("<r><unclosed></r>"));
    const auto broken = harness.call("bip_list_folder", R"({"connection":"Ana","folder":"/Custom"})");
    EXPECT_TRUE(
        refusal_of(broken).starts_with(R"({"error":"bad_response","message":"getFolderContents answer is not XML: )"));
}

TEST_F(BipTools, RefusalsComeBeforeAnythingIsSent) {
    // Each row is a tool name, a space and the arguments, paired with the expected error code or
    // message. The upload rows with short contents sit on either side of the zip check: `UEs=`
    // decodes to PK, the start of a zip, and `UEg=` to PH, which is refused; `UEs` without padding
    // already fails as base64. A null content_base64 beside a local_path is refused instead of
    // falling back to the file.
    const std::vector<std::pair<std::string, std::string>> calls = {
        // The gate answers before the path is looked at.
        {R"(bip_list_folder {"connection":"nobody","folder":"Custom"})", "unknown_connection"},
        {R"(bip_list_folder {"connection":"Ana","path":"/Custom"})", "unknown_argument"},
        {R"(bip_delete {"connection":"Ana","path":"/~ana.petrel/x.xdo","save_to":"/tmp/x"})", "unknown_argument"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","format":"csv"})", "unknown_argument"},
        {R"(bip_download {"connection":"Ana","path":"Custom/x.xdo"})",
         "`path` must be an absolute catalog path starting with `/`"},
        {R"(bip_run_report {"connection":"Ana","report":"/~ana.petrel/Velisto/VelistoReport.xdo"})",
         "VelistoReport.xdo is one of Quorvane's own objects; run SQL with run_sql"},
        {R"(bip_run_report {"connection":"Ana","report":"/Other/velistoreport.XDO","output_format":"csv"})",
         "VelistoReport.xdo is one of Quorvane's own objects; run SQL with run_sql"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","output_format":"xml</pub:attributeFormat><pub:x>"})",
         "`output_format` must be a string such as xml, csv, xlsx, pdf"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","output_format":"   "})",
         "`output_format` must be a string such as xml, csv, xlsx, pdf"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","output_format":false})",
         "`output_format` must be a string such as xml, csv, xlsx, pdf"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","output_format":5})",
         "`output_format` must be a string such as xml, csv, xlsx, pdf"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","output_format":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
         "`output_format` must be a string such as xml, csv, xlsx, pdf"},
        {R"(bip_run_report {"connection":"Ana","report":"/R.xdo","parameters":"P"})",
         "`parameters` must be an object of name → value"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/../Custom/X.xdo","object_type":"xdoz","content_base64":"UEs="})",
         "/~ana.petrel/../Custom/X.xdo is not a plain catalog path"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"zip","content_base64":"UEs="})",
         "`object_type` must be `xdoz` (report) or `xdmz` (data model)"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"xdoz"})",
         "give the object as `content_base64` or `local_path`"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"xdoz","content_base64":null,"local_path":"/etc/hostname"})",
         "give the object as `content_base64` or `local_path`"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"xdoz","content_base64":"UEs"})",
         "`content_base64` is not valid base64"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"xdoz","content_base64":""})",
         "the content is not a zip; reports upload as .xdoz and data models as .xdmz archives"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"xdoz","content_base64":"UEg="})",
         "the content is not a zip; reports upload as .xdoz and data models as .xdmz archives"},
        {R"(bip_upload {"connection":"Ana","path":"/~ana.petrel/X.xdo","object_type":"xdoz","local_path":"relative.xdoz"})",
         "`local_path` must be an absolute path"},
        {R"(bip_delete {"connection":"Ana","path":"/~ana.petrel/Velisto"})",
         "Velisto is one of Quorvane's own objects; it is managed from the app, not through this server"},
        {R"(bip_delete {"connection":"Ana","path":"/~ana.petrel/Velisto/VelistoDM.xdm/"})",
         "/~ana.petrel/Velisto/VelistoDM.xdm/ is not a plain catalog path"},
    };
    for (const auto& [call, expected] : calls) {
        // Splits at the first space, so blanks inside the JSON stay with the arguments.
        const auto space = call.find(' ');
        const auto outcome = harness.call(call.substr(0, space), call.substr(space + 1));
        // Stops at a call that succeeds, because error() may be read only on a refusal.
        ASSERT_FALSE(outcome) << call;
        const auto& error = outcome.error();
        // One column serves for both codes and messages: gate refusals are matched by code, and
        // those that share a code are told apart by message.
        EXPECT_TRUE(error.code == expected || error.message == expected) << call << "\n" << refusal_of(outcome);
        // Checked after each row, on a record that keeps growing, so the first row that sends
        // something is the one reported.
        EXPECT_TRUE(sent_nothing()) << call;
    }
}

TEST_F(BipTools, DownloadInlinesUpToTwoMebibytesAndListsTheArchive) {
    // A real archive with one member, so that the tool can recognise the zip and list the text
    // inside it.
    const std::string model = *zip::write_archive({{"_datamodel.xdm", "<dataModel><sql>select 1</sql></dataModel>"}});
    harness.backend->soap_answers.push_back(answer_with("downloadReportObjectReturn", model));
    const auto outcome =
        harness.call("bip_download", R"({"connection":"Ana","path":"/~ana.petrel/Velisto/VelistoDM.xdm"})");
    ASSERT_TRUE(outcome) << refusal_of(outcome);
    EXPECT_EQ(sent(),
              "downloadReportObject <pub:downloadReportObject><pub:reportAbsolutePath>/~ana.petrel/Velisto/"
              "VelistoDM.xdm</pub:reportAbsolutePath></pub:downloadReportObject>");
    const auto& answer = outcome->as_object();
    // The tool got this base64 with line breaks, but must answer it as one unbroken string.
    EXPECT_EQ(answer.at("content_base64").as_string(), codec::base64_encode(model));
    EXPECT_EQ(answer.at("files").at(0).at("text"), "<dataModel><sql>select 1</sql></dataModel>");
    EXPECT_TRUE(answer.at("is_zip").as_bool());

    // The two sizes are the limit, 2 * 1024 * 1024 = 2097152 bytes, and one byte more; the limit
    // itself still goes inline. It applies to the decoded bytes, not to the longer base64 text.
    for (const std::size_t size : {std::size_t{2097152}, std::size_t{2097153}}) {
        harness.backend->soap_answers.push_back(answer_with("downloadReportObjectReturn", std::string(size, 'x')));
        const auto big = harness.call("bip_download", R"({"connection":"Ana","path":"/Custom/Big.xdo"})");
        ASSERT_TRUE(big) << refusal_of(big);
        const auto& object = big->as_object();
        // A run of x is no zip, and then the `files` key is absent, not an empty list.
        EXPECT_FALSE(object.at("is_zip").as_bool());
        EXPECT_FALSE(object.contains("files"));
        EXPECT_EQ(object.at("size").to_number<std::size_t>(), size);
        if (size == 2097152) {
            // Base64 writes 4 characters for each 3 bytes begun: 2097152 / 3 rounds up to 699051,
            // and 699051 * 4 = 2796204.
            EXPECT_EQ(object.at("content_base64").as_string().size(), 2796204u);
        } else {
            // Too large is still a successful call: the size is reported and the note says how to
            // get the content.
            EXPECT_EQ(object.at("note"), "2097153 bytes — too large to inline; call again with save_to");
            EXPECT_FALSE(object.contains("content_base64"));
        }
    }

    // save_to: the raw bytes written, the listing still made, nothing inline.
    harness.backend->soap_answers.push_back(answer_with("downloadReportObjectReturn", model));
    const std::string target = file("model.xdmz");
    const auto saved =
        harness.call("bip_download", R"({"connection":"Ana","path":"/X.xdm","save_to":")" + target + R"("})");
    ASSERT_TRUE(saved) << refusal_of(saved);
    EXPECT_EQ(saved->at("saved_to").as_string(), target);
    EXPECT_FALSE(saved->as_object().contains("content_base64"));
    EXPECT_EQ(saved->at("files").as_array().size(), 1u);
    // The file has to hold the decoded archive, not its base64 form.
    EXPECT_EQ(read(target), model);

    // Well-formed XML without the expected element is a bad_response as well, with a message
    // naming that element.
    harness.backend->soap_answers.push_back(std::string("<r><other/></r>"));
    EXPECT_EQ(refusal_of(harness.call("bip_download", R"({"connection":"Ana","path":"/X.xdm"})")),
              R"({"error":"bad_response","message":"no downloadReportObjectReturn in the answer"})");
    // `@` is outside the base64 alphabet, so decoding fails although the element is found. The
    // decoder's own text follows the compared part.
    harness.backend->soap_answers.push_back(
        std::string("<r><downloadReportObjectReturn>@@</downloadReportObjectReturn></r>"));
    EXPECT_TRUE(
        refusal_of(harness.call("bip_download", R"({"connection":"Ana","path":"/X.xdm"})"))
            .starts_with(R"({"error":"bad_response","message":"the server's base64 payload could not be decoded: )"));
}

TEST_F(BipTools, RunReportSendsItsRequestAndCutsTextOutputs) {
    harness.backend->soap_answers.push_back(answer_with("reportBytes", "A,B\n1,2\n"));
    // Report and format come with blanks around them and the format in capitals; the answer and
    // the request both have to show `/Custom/GL & Co.xdo` and `csv`. The parameters cover a plain
    // string and a list that mixes a string with a number.
    const auto outcome = harness.call(
        "bip_run_report",
        R"({"connection":"Ana","report":" /Custom/GL & Co.xdo ","output_format":" CSV ","parameters":{"P_PERIOD":"Aug-26","P_IDS":["1",2]}})");
    EXPECT_EQ(
        answer_of(outcome),
        R"({"connection":"Ana","output_format":"csv","report":"/Custom/GL & Co.xdo","size":8,"text":"A,B\n1,2\n"})");
    // Parameters go out sorted by name, so P_IDS precedes P_PERIOD although it was given second. A
    // list becomes one item per element, the number 2 written as text, and a single value becomes
    // a list of one.
    EXPECT_EQ(sent(),
              "runReport <pub:runReport><pub:reportRequest><pub:attributeFormat>csv</pub:attributeFormat>"
              "<pub:flattenXML>false</pub:flattenXML><pub:parameterNameValues><pub:item><pub:name>P_IDS</pub:name>"
              "<pub:values><pub:item>1</pub:item><pub:item>2</pub:item></pub:values></pub:item><pub:item><pub:name>"
              "P_PERIOD</pub:name><pub:values><pub:item>Aug-26</pub:item></pub:values></pub:item>"
              "</pub:parameterNameValues><pub:reportAbsolutePath>/Custom/GL &amp; Co.xdo</pub:reportAbsolutePath>"
              "<pub:sizeOfDataChunkDownload>-1</pub:sizeOfDataChunkDownload></pub:reportRequest></pub:runReport>");
    // The event label joins the trimmed path and the format, without XML escaping.
    EXPECT_EQ(harness.backend->activity()[0].at("sql"), "/Custom/GL & Co.xdo (csv)");

    // The expected keys are one string, sorted and separated by spaces, so a key too many fails a
    // case just as a missing one does.
    struct Case {
        std::string format;
        std::size_t size;
        std::string expected_keys;
    };
    // Text formats answer text (cut at 204800 bytes), never base64; other formats inline up to 2 MiB.
    const std::vector<Case> cases = {
        {"", 204800, "connection output_format report size text"},
        {"xml", 204801, "connection output_format report size text truncated"},
        {"json", 2097153, "connection output_format report size text truncated"},
        {"pdf", 2097152, "connection content_base64 output_format report size"},
        {"xlsx", 2097153, "connection note output_format report size"},
    };
    // Sizes sit at the limits: 204800 bytes of text come back whole and 204801 add `truncated`.
    // Text of 2097153 bytes is cut as well and gets no `note`, since the inline limit concerns the
    // other formats.
    for (const auto& c : cases) {
        harness.backend->soap_answers.push_back(answer_with("reportBytes", std::string(c.size, 'y')));
        // An empty format leaves the argument out of the call, which tests the default: the tool
        // then answers `text`, as for a text format.
        const std::string format = c.format.empty() ? "" : R"(,"output_format":")" + c.format + "\"";
        const auto run = harness.call("bip_run_report", R"({"connection":"Ana","report":"/R.xdo")" + format + "}");
        ASSERT_TRUE(run) << refusal_of(run);
        std::string keys;
        // Walks the members in sorted order, so the comparison does not depend on the order in
        // which the tool added them.
        for (const auto* member : json::sorted_members(run->as_object()))
            keys += (keys.empty() ? "" : " ") + std::string(member->key());
        EXPECT_EQ(keys, c.expected_keys) << c.format << " " << c.size;
        if (run->as_object().contains("text")) {
            // For 204801 bytes the text has 204800, while shorter outputs keep their own length.
            EXPECT_EQ(run->at("text").as_string().size(), std::min<std::size_t>(c.size, 204800));
        }
    }
}

TEST_F(BipTools, RunReportWritesSaveToAfterTheRun) {
    const std::string csv = file("out.csv");
    const std::string pdf = file("out.pdf");
    harness.backend->soap_answers.push_back(answer_with("reportBytes", "a,b\n"));
    const auto text = harness.call(
        "bip_run_report", R"({"connection":"Ana","report":"/R.xdo","output_format":"csv","save_to":")" + csv + R"("})");
    // A text format keeps its text in the answer next to `saved_to`; saving does not replace it.
    EXPECT_EQ(answer_of(text), R"({"connection":"Ana","output_format":"csv","report":"/R.xdo","saved_to":")" + csv +
                                   R"(","size":4,"text":"a,b\n"})");
    EXPECT_EQ(read(csv), "a,b\n");

    harness.backend->soap_answers.push_back(answer_with("reportBytes", "%PDF"));
    const auto binary = harness.call(
        "bip_run_report", R"({"connection":"Ana","report":"/R.xdo","output_format":"pdf","save_to":")" + pdf + R"("})");
    // A binary format answers the path and size without the content, so it differs from the text
    // case above.
    EXPECT_EQ(answer_of(binary),
              R"({"connection":"Ana","output_format":"pdf","report":"/R.xdo","saved_to":")" + pdf + R"(","size":4})");

    // A save_to that is no string is ignored.
    harness.backend->soap_answers.push_back(answer_with("reportBytes", "%PDF"));
    const auto ignored =
        harness.call("bip_run_report", R"({"connection":"Ana","report":"/R.xdo","output_format":"pdf","save_to":7})");
    // The four bytes of %PDF come back inline and no `saved_to` is needed, as if the argument had
    // not been given.
    EXPECT_EQ(ignored->at("content_base64"), "JVBERg==");

    // A missing folder fails the call once the report has run.
    harness.backend->soap_answers.push_back(answer_with("reportBytes", "%PDF"));
    // The parent folder does not exist and the tool must not create it; the write error reaches
    // the caller.
    const std::string nowhere = file("missing/out.pdf");
    const auto failed =
        harness.call("bip_run_report", R"({"connection":"Ana","report":"/R.xdo","save_to":")" + nowhere + R"("})");
    // The raw string needs the delimiter x because the expected text itself contains a closing
    // parenthesis followed by a quote.
    EXPECT_EQ(refusal_of(failed), R"({"error":"io_error","message":"couldn't write )" + nowhere +
                                      R"x(: No such file or directory (os error 2)"})x");
    // The queued answer has been used up, which proves that the report ran before the write
    // failed.
    EXPECT_TRUE(harness.backend->soap_answers.empty());

    harness.backend->soap_answers.push_back(std::string("<r/>"));
    EXPECT_EQ(refusal_of(harness.call("bip_run_report", R"({"connection":"Ana","report":"/R.xdo"})")),
              R"({"error":"bad_response","message":"no reportBytes in the runReport answer"})");
}

TEST_F(BipTools, UploadTakesBase64OrALocalFile) {
    const std::string archive = *zip::write_archive({{"_datamodel.xdm", "<dataModel/>"}});
    const std::string encoded = codec::base64_encode(archive);
    std::string wrapped = encoded;
    // The later position is filled first, so the insertion at 3 does not shift it. The breaks end
    // up after the 3rd and the 10th character of the original base64.
    wrapped.insert(10, "\n");
    wrapped.insert(3, "\r\n ");
    const std::string local = file("Probe.xdmz");
    // Other content than the archive, replaced before the call that reads the file, so a size
    // taken from these bytes would not match.
    put(local, "PK not this one");
    harness.backend->soap_answers.push_back(std::string("<r/>"));  // no return element: still an upload
    // sorted_json escapes the line breaks for JSON and adds quotes on both sides. The literal
    // already ends with an opening quote, so substr(1) drops the first one and keeps the closing
    // one. The object type has blanks and capitals to be cleaned.
    const auto outcome = harness.call(
        "bip_upload",
        R"({"connection":"Ana","path":"/~ana.petrel/Sandbox/Probe.xdm","object_type":" XDMZ ","content_base64":")" +
            json::sorted_json(js::value(wrapped)).substr(1) + "}");
    // The size counts the decoded archive, not the base64 text that was passed in.
    EXPECT_EQ(answer_of(outcome), R"({"connection":"Ana","path":"/~ana.petrel/Sandbox/Probe.xdm","size":)" +
                                      std::to_string(archive.size()) + R"(,"uploaded":true})");
    // The request carries the base64 without the inserted whitespace and the type in lower case.
    EXPECT_EQ(sent(),
              "uploadReportObject <pub:uploadReportObject><pub:reportObjectAbsolutePathURL>/~ana.petrel/Sandbox/"
              "Probe.xdm</pub:reportObjectAbsolutePathURL><pub:objectType>xdmz</pub:objectType>"
              "<pub:objectZippedData>" +
                  encoded + "</pub:objectZippedData></pub:uploadReportObject>");

    // Now the file holds the real archive, and the next call names it without giving
    // content_base64.
    put(local, archive);
    harness.backend->soap_answers.push_back(std::string("<r/>"));
    const auto from_file = harness.call(
        "bip_upload",
        R"({"connection":"Ana","path":"/~ana.petrel/P.xdm","object_type":"xdmz","local_path":")" + local + R"("})");
    ASSERT_TRUE(from_file) << refusal_of(from_file);
    EXPECT_EQ(from_file->at("size").to_number<std::size_t>(), archive.size());

    const std::string missing = file("none.xdmz");
    // No answer is queued for this call: the refusal comes from reading the file and gives the
    // path with the system's reason.
    EXPECT_EQ(
        refusal_of(harness.call(
            "bip_upload", R"({"connection":"Ana","path":"/~ana.petrel/P.xdm","object_type":"xdmz","local_path":")" +
                              missing + R"("})")),
        R"({"error":"io_error","message":"couldn't read )" + missing +
            R"x(: No such file or directory (os error 2)"})x");
}

TEST_F(BipTools, DeleteFailsOnlyWhenTheServiceAnswersFalse) {
    struct Case {
        std::string answer;
        bool deleted;
    };
    // The value is compared whole, after trimming and without regard to case: ` FaLsE ` is a
    // refusal, `falsey` is not. A missing return element counts as deleted, so a change that
    // demands `true` would break the last two rows.
    const std::vector<Case> cases = {
        {"<r><ns:deleteReportReturn xmlns:ns=\"urn:x\"> FaLsE </ns:deleteReportReturn></r>", false},
        {"<r><deleteReportReturn>false</deleteReportReturn></r>", false},
        {"<r><deleteReportReturn>true</deleteReportReturn></r>", true},
        {"<r><deleteReportReturn>falsey</deleteReportReturn></r>", true},
        {"<r/>", true},
    };
    for (const auto& c : cases) {
        harness.backend->soap_answers.push_back(c.answer);
        const auto outcome =
            harness.call("bip_delete", R"({"connection":"Ana","path":" /~ana.petrel/Sandbox/Probe.xdm "})");
        // The path is sent with blanks around it and comes back trimmed in both outcomes.
        // answer_of writes a refusal with `refused ` in front, so one comparison covers both.
        EXPECT_EQ(
            answer_of(outcome),
            c.deleted
                ? R"({"connection":"Ana","deleted":true,"path":"/~ana.petrel/Sandbox/Probe.xdm"})"
                : R"x(refused {"error":"bip_failed","message":"the server answered false: /~ana.petrel/Sandbox/Probe.xdm was not deleted (does it exist?)"})x")
            << c.answer;
    }
}

TEST_F(BipTools, AFailedCallIsBipFailedWithItsTextInTheFailedEvent) {
    const std::string text = "Permission denied: this account isn't allowed to create catalog objects here.";
    // Queues a failed call in place of an XML answer, so the tool has nothing to parse.
    harness.backend->soap_answers.push_back(fail(text));
    const auto outcome = harness.call("bip_list_folder", R"({"connection":"Ana","folder":"/Custom"})");
    // The service's text must come through unchanged. It can be pasted into the expected JSON as
    // it stands because it has no double quote or backslash.
    EXPECT_EQ(refusal_of(outcome), R"({"error":"bip_failed","message":")" + text + R"("})");
    const auto events = harness.backend->activity();
    // A failure also gives two events: `failed` takes the place of `finished`, so a started call
    // does not stay open.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].at("phase"), "failed");
    EXPECT_EQ(events[1].at("error").as_string(), text);
    EXPECT_EQ(events[1].at("connection"), "Ana");
}

}  // namespace
}  // namespace qv::test
