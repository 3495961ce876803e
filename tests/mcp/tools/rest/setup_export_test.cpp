// The setup-data export against the stand-in's export resources, on a clock of the test's own: the task
// export from look-up to ZIP, offerings and functional areas, the budget, failed and warned jobs, the
// forms of ProcessId and of the file the pod sends, and what is written where. Also the export's pieces:
// the pod's yes-flags, the FSM code rule and the enclosure decoding.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/codec/base64.hpp"
#include "core/zip/zip.hpp"
#include "mcp/tools/rest/rest_tools.hpp"
#include "rest_harness.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;
namespace stdfs = std::filesystem;
using Content = fakes::SetupExportSettings::Content;

// Drives the export tool through a fake pod and checks the answer or refusal, the requests sent
// and the files left on disk. Each run parses JSON arguments, hands the tool a clock made from two
// lambdas over the fixture's own time, and returns once the tool's coroutine has finished. A wait
// only moves that time forward and is recorded, so polling and budgets can be checked to the
// second without real delay. Tests set up the pod before running the tool, because the run plays
// the job from start to end. The closing test needs no pod settings and calls the helper functions
// directly.
class SetupExport : public RestToolTest {
protected:
    // Runs the export with the arguments (JSON text) on the test's clock.
    mcp::ToolOutcome run(std::string_view arguments) {
        const js::object parsed = js::parse(arguments).as_object();
        mcp::ExportClock clock{[this] { return now; },
                               [this](std::chrono::seconds wait) -> boost::asio::awaitable<void> {
                                   // Recording the wait and moving the time belong together: the
                                   // tool reads its elapsed time from the other lambda, so a sleep
                                   // that left the time alone would never use up the budget.
                                   sleeps.push_back(wait);
                                   now += wait;
                                   co_return;
                               }};
        return run_io(mcp::fusion_setup_export_tool(harness.context, parsed, std::move(clock)));
    }
    // The result is pasted unescaped into JSON arguments and expected answers, so a name must not
    // hold quotes or backslashes.
    std::string save_to(std::string_view name = "exports/DEV1_payment_terms.zip") const {
        return (root_ / name).string();
    }
    // The blanks around the task code are deliberate: each test that uses this call also relies on
    // the tool trimming the code before it reaches a query, a body or a message. Text in `more` is
    // put right after the closing quote of `save_to`, so it has to start with a comma, as in
    // `,"wait_seconds":1`.
    std::string task_call(std::string_view more = "") const {
        return R"({"connection":"Dev","task_code":" AP_MANAGE_PAYMENT_TERMS ","save_to":")" + save_to() + "\"" +
               std::string(more) + "}";
    }
    fakes::SetupExportService& pod() { return fake.setup_export_service(); }
    // Gives method and target of the recorded requests in the order they were sent, so one
    // comparison checks both the set of calls and their sequence.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : fake.requests())
            out.push_back(request.method + " " + request.target);
        return out;
    }

    // Starts at the clock's zero point and is not reset between runs in one test, so a later run
    // begins at whatever time the earlier sleeps reached.
    std::chrono::steady_clock::time_point now{};
    // Grows across the runs of one test; counts checked after a second run include the waits of
    // the first.
    std::vector<std::chrono::seconds> sleeps;
};

constexpr std::string_view kTask = "/fscmRestApi/resources/11.13.18.05/setupTaskCSVExports";
const std::string kProcess = std::string(kTask) + "/AP_MANAGE_PAYMENT_TERMS/child/SetupTaskCSVExportProcess/777";
// Built from the string above it. Both are initialised at run time in the order they are defined,
// so this one must stay below `kProcess`.
const std::string kResult = kProcess + "/child/SetupTaskCSVExportProcessResult";

// With two polls needed, the run makes seven requests: the look-up, the start, two polls of two
// requests each, and the download. One 5 s sleep lies between the polls.
TEST_F(SetupExport, ATaskExportFromLookUpToZip) {
    fakes::SetupExportSettings settings;
    settings.polls_to_finish = 2;
    pod().set(settings);
    const auto outcome = run(task_call());
    ASSERT_TRUE(outcome) << refusal_of(outcome);
    auto answer = *outcome;
    // The duration is dropped so that the rest of the answer can be compared as one exact text;
    // erasing needs the copy made above, as the outcome itself is const.
    answer.as_object().erase("durationMs");
    EXPECT_EQ(
        json::sorted_json(answer),
        R"({"code":"AP_MANAGE_PAYMENT_TERMS","connection":"Dev","file":")" + save_to() +
            R"(","functionalArea":null,"note":"Official FSM CSV export. Setup and Maintenance's Import from CSV File accepts this ZIP; importing it changes the target instance.","processId":"777","scope":"task","sizeBytes":)" +
            std::to_string(fakes::SetupExportService::archive().size()) +
            R"(,"status":"COMPLETED","taskName":"Manage Payment Terms","templateOnly":false})");
    EXPECT_EQ(read(save_to()), fakes::SetupExportService::archive());
    EXPECT_TRUE(zip::Reader::open(read(save_to())));
    // The order matters here: the look-up comes before the POST, and each poll reads the process
    // first and its result second. The file is fetched only after the second poll has found the
    // job done.
    EXPECT_EQ(targets(),
              (std::vector<std::string>{
                  "GET /fscmRestApi/resources/11.13.18.05/setupTasks?q=TaskCode%3D%27AP_MANAGE_PAYMENT_TERMS%27&"
                  "onlyData=true&fields=TaskCode%2CTaskName%2CCSVExportImportSupportedFlag&limit=1",
                  "POST " + std::string(kTask), "GET " + kProcess + "?onlyData=true",
                  "GET " + kResult + "?onlyData=true&limit=25", "GET " + kProcess + "?onlyData=true",
                  "GET " + kResult + "?onlyData=true&limit=25", "GET " + kResult + "/777/enclosure/FileContent"}));
    // The code appears twice in the body, at the top level and inside the child process entry, and
    // both carry the trimmed form.
    EXPECT_EQ(
        pod().started_bodies(),
        (std::vector<std::string>{
            R"({"SetupTaskCSVExportProcess":[{"TaskCode":"AP_MANAGE_PAYMENT_TERMS"}],"TaskCode":"AP_MANAGE_PAYMENT_TERMS"})"}));
    EXPECT_EQ(fake.requests().back().header("accept"), "*/*");
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{std::chrono::seconds(5)}));
    // One started and one closing event per request, the started one naming it.
    const auto events = backend->activity();
    // Seven requests with two events each make 14. Events 0 and 1 belong to the look-up, so 2 and
    // 3 are the pair for the POST.
    ASSERT_EQ(events.size(), 14u);
    EXPECT_EQ(events[2].at("sql").as_string(), "POST " + std::string(kTask));
    EXPECT_EQ(events[2].at("tool"), "fusion_setup_export");
    EXPECT_EQ(events[3].at("phase"), "finished");
}

TEST_F(SetupExport, OfferingsAndFunctionalAreasAndTemplates) {
    const auto outcome = run(
        R"({"connection":"Dev","offering_code":"FIN","functional_area_code":"FIN_PAYABLES_DEPLOYED","template_only":true,"save_to":")" +
        save_to("fin.zip") + R"("})");
    ASSERT_TRUE(outcome) << refusal_of(outcome);
    EXPECT_EQ(outcome->at("scope"), "functional_area");
    EXPECT_EQ(outcome->at("functionalArea"), "FIN_PAYABLES_DEPLOYED");
    EXPECT_TRUE(outcome->at("taskName").is_null());
    EXPECT_EQ(outcome->at("templateOnly"), true);
    // The functional area goes only at the top level; the child entry repeats just the offering.
    // With `template_only` set, the child's name is the template variant.
    EXPECT_EQ(
        pod().started_bodies().back(),
        R"({"FunctionalAreaCode":"FIN_PAYABLES_DEPLOYED","OfferingCode":"FIN","SetupOfferingCSVTemplateExportProcess":[{"OfferingCode":"FIN"}]})");
    // The first request is already the export's own resource, so an offering is started without
    // the look-up that a task gets.
    EXPECT_EQ(fake.requests().front().target, "/fscmRestApi/resources/11.13.18.05/setupOfferingCSVTemplateExports");
    // A blank task code counts as absent.
    const auto offering = run(R"({"connection":"Dev","task_code":"  ","offering_code":"FIN","save_to":")" +
                              save_to("fin2.zip") + R"("})");
    ASSERT_TRUE(offering) << refusal_of(offering);
    EXPECT_EQ(offering->at("scope"), "offering");
}

TEST_F(SetupExport, ArgumentsAreRefusedBeforeAnythingIsSent) {
    const std::string hint =
        R"("hint":"look the code up with fusion_rest_get on /fscmRestApi/resources/11.13.18.05/setupTasks")";
    // Each pair holds the arguments added to the connection and the exact refusal. A number as
    // `task_code` counts as absent, so 7 gives the "required" message, while 5.0 is refused as
    // `wait_seconds` because it is not written as an integer. Only the two malformed codes carry
    // the look-up hint.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("task_code":7)", R"({"error":"invalid_arguments","message":"`task_code` or `offering_code` is required"})"},
        {R"("task_code":"A","offering_code":"B")",
         R"({"error":"invalid_arguments","message":"give `task_code` or `offering_code`, not both"})"},
        {R"("task_code":"A","functional_area_code":"B")",
         R"({"error":"invalid_arguments","message":"`functional_area_code` goes with `offering_code`, not `task_code`"})"},
        {R"("task_code":"ap_manage")",
         R"({"error":"invalid_arguments",)" + hint +
             R"(,"message":"`task_code` must be an FSM code in capitals, digits and underscores, like AP_MANAGE_PAYMENT_TERMS"})"},
        {R"("offering_code":"FIN","functional_area_code":"FIN-1")",
         R"({"error":"invalid_arguments",)" + hint +
             R"(,"message":"`functional_area_code` must be an FSM code in capitals, digits and underscores, like AP_MANAGE_PAYMENT_TERMS"})"},
        {R"("task_code":"A","template_only":"yes")",
         R"({"error":"invalid_arguments","message":"`template_only` must be true or false"})"},
        {R"("task_code":"A","wait_seconds":5.0)",
         R"({"error":"invalid_arguments","message":"`wait_seconds` must be a positive integer"})"},
        {R"("task_code":"A","save_to":"exports/x.zip")",
         R"({"error":"path_not_allowed","message":"`save_to` must be an absolute path"})"},
        {R"("task_code":"A","save_to":")" + (home() / ".config" / "x.zip").string() + "\"",
         R"({"error":"path_not_allowed","message":"`save_to` points into a dot-folder of the home folder"})"},
    };
    for (const auto& [more, refusal] : cases) {
        SCOPED_TRACE(more);
        // A default target is added only when the case brings none of its own; otherwise the
        // object would hold `save_to` twice and the path cases would not test their own value.
        const std::string save = more.find("save_to") == std::string::npos ? R"(,"save_to":")" + save_to() + "\"" : "";
        EXPECT_EQ(refusal_of(run(R"({"connection":"Dev",)" + more + save + "}")), refusal);
    }
    // Checked once after the loop, so it covers every case: each refusal has to come before the
    // first request.
    EXPECT_EQ(requests(), 0u);
}

TEST_F(SetupExport, TheBudgetEndsTheWaitBeforeASleepWouldPassIt) {
    fakes::SetupExportSettings settings;
    settings.polls_to_finish = 3;
    pod().set(settings);
    EXPECT_EQ(
        refusal_of(run(task_call(R"(,"wait_seconds":1)"))),
        R"({"error":"export_timeout","hint":"the job keeps running on the instance; call again with a larger wait_seconds, or check it in Setup and Maintenance","message":"export 777 of AP_MANAGE_PAYMENT_TERMS was still running after 1 s"})");
    // The first poll happens at 0 s. Waiting 5 s would pass the 1 s budget, so the tool gives up
    // at once instead of sleeping for part of the interval.
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(requests(), 4u);  // look-up, start, one poll of two requests
    // A budget of 9 s allows one wait: polls at 0 and 5 s, then 5 s + 5 s would pass it; 10 s allows the
    // third poll, which finds the job done.
    pod().set(settings);
    EXPECT_TRUE(refusal_of(run(task_call(R"(,"wait_seconds":9)"))).starts_with(R"({"error":"export_timeout")"));
    EXPECT_EQ(sleeps.size(), 1u);
    pod().set(settings);
    EXPECT_TRUE(run(task_call(R"(,"wait_seconds":10)")));
    // One sleep from the 9 s run plus two from this one. Polls fall at 0, 5 and 10 s of the run,
    // so a wait that ends exactly on the budget is still allowed. The clock already stood at 5 s
    // when the run began, which shows that the budget counts from the run's own start.
    EXPECT_EQ(sleeps.size(), 3u);
    // A budget above the ceiling is the ceiling.
    EXPECT_TRUE(run(task_call(R"(,"wait_seconds":5000)")));
    EXPECT_FALSE(stdfs::exists(save_to() + ".process_log.txt"));
}

TEST_F(SetupExport, JobsThatEndWithErrorsOrWarnings) {
    fakes::SetupExportSettings settings;
    settings.status = "COMPLETED_ERRORS";
    // With the flag off, the status text alone has to end the polling.
    settings.completed_flag = false;
    pod().set(settings);
    const std::string log = save_to() + ".process_log.txt";
    EXPECT_EQ(
        refusal_of(run(task_call())),
        R"({"error":"export_failed","message":"export 777 of AP_MANAGE_PAYMENT_TERMS finished with COMPLETED_ERRORS; its process log is at )" +
            log + R"("})");
    EXPECT_EQ(read(log), settings.process_log);
    // This has to be checked before the runs below, which succeed and write a ZIP to the same
    // path.
    EXPECT_FALSE(stdfs::exists(save_to()));
    EXPECT_EQ(fake.requests().back().target, kResult + "/777/enclosure/ProcessLog");

    // The flag is still false here, so a warning status also ends the job by itself, but it leads
    // to an answer and not to a refusal.
    settings.status = "COMPLETED_WARNINGS";
    pod().set(settings);
    EXPECT_EQ(run(task_call())->at("status"), "COMPLETED_WARNINGS");
    // Only the flag says done: no status.
    settings.status = "";
    settings.completed_flag = true;
    pod().set(settings);
    EXPECT_TRUE(run(task_call())->at("status").is_null());
}

TEST_F(SetupExport, WhatThePodSendsBack) {
    struct Case {
        std::string what;
        // `process_id` is raw JSON text, so `777` is sent as a number and a value with its own
        // quotes as a string. The escapes in `" 777\r\n"` become real line breaks only when the
        // JSON is parsed.
        std::function<void(fakes::SetupExportSettings&)> set;
        std::string outcome;  // "answer <processId>" or the refusal's code and message
    };
    const std::vector<Case> cases = {
        {"a number", [](auto& s) { s.process_id = "777"; }, "answer 777"},
        {"text with a line break", [](auto& s) { s.process_id = R"(" 777\r\n")"; }, "answer 777"},
        {"capitals and underscores", [](auto& s) { s.process_id = R"("JOB_7")"; }, "answer JOB_7"},
        {"a hyphen", [](auto& s) { s.process_id = R"("77-7")"; },
         "bad_response Fusion returned a ProcessId that is not a number"},
        {"empty", [](auto& s) { s.process_id = R"("")"; },
         "bad_response Fusion accepted the export but returned no ProcessId"},
        {"no such task", [](auto& s) { s.tasks.clear(); },
         "unknown_task no setup task with code AP_MANAGE_PAYMENT_TERMS on Dev"},
        {"a task that cannot be exported",
         [](auto& s) {
             s.tasks["AP_MANAGE_PAYMENT_TERMS"] =
                 R"({"TaskCode":"AP_MANAGE_PAYMENT_TERMS","CSVExportImportSupportedFlag":"N"})";
         },
         "not_exportable setup task AP_MANAGE_PAYMENT_TERMS does not support CSV export "
         "(CSVExportImportSupportedFlag is not Y)"},
        {"base64 in lines", [](auto& s) { s.content = Content::Base64Lines; }, "answer 777"},
        {"a JSON error", [](auto& s) { s.content = Content::JsonError; },
         "bad_response the export did not come back as a ZIP archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings, cleared records and a removed file keep the cases apart: without them a
        // ZIP from an earlier case could satisfy or break the file checks below.
        fakes::SetupExportSettings settings;
        c.set(settings);
        pod().set(settings);
        fake.clear_records();
        stdfs::remove(save_to());
        const auto outcome = run(task_call());
        if (c.outcome.starts_with("answer ")) {
            ASSERT_TRUE(outcome) << refusal_of(outcome);
            EXPECT_EQ("answer " + std::string(outcome->at("processId").as_string()), c.outcome);
            // The loop after this check looks for a percent sign from `/child/` onwards, so a line
            // break left in the ProcessId would show up as an escape. The look-up has no
            // `/child/`; its search then starts at `npos` and finds nothing, which lets its
            // encoded query pass.
            EXPECT_EQ(read(save_to()), fakes::SetupExportService::archive());
            for (const auto& target : targets())
                EXPECT_EQ(target.find('%', target.find("/child/")), std::string::npos) << target;
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().code + " " + outcome.error().message, c.outcome);
            EXPECT_FALSE(stdfs::exists(save_to()));
        }
    }
}

TEST_F(SetupExport, FilesAreWrittenWhereAsked) {
    // Folders are made, an existing file is replaced, a folder that cannot be made is named.
    const std::string deep = save_to("a/b/c/export.zip");
    EXPECT_TRUE(run(R"({"connection":"Dev","task_code":"AP_MANAGE_PAYMENT_TERMS","save_to":")" + deep + R"("})"));
    EXPECT_EQ(read(deep), fakes::SetupExportService::archive());
    // A regular file where a folder is needed makes creating `plain/sub` fail. The refusal names
    // that folder and not the ZIP. The expected text uses the `x` delimiter because it contains
    // `)"`, which would end a plain raw string early.
    put(root_ / "plain", "a file");
    const std::string blocked = save_to("plain/sub/export.zip");
    EXPECT_EQ(
        refusal_of(run(R"({"connection":"Dev","task_code":"AP_MANAGE_PAYMENT_TERMS","save_to":")" + blocked + R"("})")),
        R"({"error":"write_failed","message":"could not create )" + (root_ / "plain" / "sub").string() +
            R"x(: Not a directory (os error 20)"})x");
}

TEST(ExportSteps, FlagsCodesAndEnclosures) {
    // Numbers count when they are non-zero integers that fit a signed 64-bit value: -3 does, 1.0
    // and 18446744073709551615 do not. Strings are trimmed and compared without regard to case, so
    // " y " counts, yet "2" does not although a non-zero number would.
    const std::vector<std::pair<std::string, bool>> flags = {
        {"true", true},   {"false", false},      {"1", true},        {"-3", true},
        {"0", false},     {"1.0", false},        {"0.5", false},     {"18446744073709551615", false},
        {R"("Y")", true}, {R"(" y ")", true},    {R"("YES")", true}, {R"("True")", true},
        {R"("1")", true}, {R"("N")", false},     {R"("")", false},   {"null", false},
        {"[1]", false},   {R"({"a":1})", false}, {R"("2")", false},
    };
    for (const auto& [text, truthy] : flags) {
        const js::value value = js::parse(text);
        EXPECT_EQ(mcp::truthy_flag(&value), truthy) << text;
    }
    EXPECT_FALSE(mcp::truthy_flag(nullptr));

    // Trimming covers the no-break space as well as ASCII blanks, but only at the ends: the inner
    // blank in "AP X" is refused. The length limit is inclusive, with 200 characters accepted and
    // 201 refused.
    EXPECT_EQ(*mcp::check_fsm_code("task_code", "\u00A0AP_X1 \n"), "AP_X1");
    EXPECT_FALSE(mcp::check_fsm_code("task_code", std::string(201, 'A')));
    EXPECT_TRUE(mcp::check_fsm_code("task_code", std::string(200, 'A')));
    EXPECT_FALSE(mcp::check_fsm_code("task_code", "AP X"));

    const std::string zip = fakes::SetupExportService::archive();
    const std::string text = codec::base64_encode(zip);
    // Bytes that are already a ZIP come back untouched, so the caller need not know which form the
    // pod sent.
    EXPECT_EQ(mcp::decode_enclosure(zip), zip);
    EXPECT_EQ(mcp::decode_enclosure(" " + text.substr(0, 10) + "\r\n\t\f" + text.substr(10) + "\n"), zip);
    // Any Unicode white space is passed over, as in every base64 from the services.
    EXPECT_EQ(mcp::decode_enclosure(text.substr(0, 8) + "\v\u00A0" + text.substr(8) + "\u2028"), zip);
    // Not strict base64 (no padding, stray bits, a zero width space): the bytes come back as they were.
    EXPECT_EQ(mcp::decode_enclosure("UEs"), "UEs");
    // Two bytes take 16 of the 18 bits in three base64 characters, and the last two must be zero.
    // The letter `s` is 44, ending in 00, while `t` is 45, ending in 01, so this text is not
    // decoded.
    EXPECT_EQ(mcp::decode_enclosure("UEt="), "UEt=");
    EXPECT_EQ(mcp::decode_enclosure("UEs=\u200B"), "UEs=\u200B");
    EXPECT_EQ(mcp::decode_enclosure("UEs="), "PK");
    // Two bytes are enough for the check, so it tells a ZIP from an error text but does not prove
    // that the archive can be opened.
    EXPECT_TRUE(mcp::looks_like_zip("PK"));
    EXPECT_FALSE(mcp::looks_like_zip("P"));
}

}  // namespace
}  // namespace qv::test
