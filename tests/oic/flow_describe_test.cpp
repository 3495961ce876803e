// An exported integration described whole: a worked archive against a description written by hand, the
// kinds of steps one by one, the failures, the members read, the schedule member and the nesting guard.
#include "oic/flow/describe.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include "core/json/json.hpp"
#include "core/zip/zip.hpp"

#include "oic/flow_support.hpp"
#include "oic/worked_flow.hpp"

namespace qv::test {
namespace {

std::string describe(const std::string& bytes) {
    auto description = oic::describe_iar_flow(bytes);
    return description ? sorted_json(*description) : "error: " + description.error();
}

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(DescribeFlow, WorkedArchive) {
    IarBuilder b;
    b.folder("icspackage/");
    for (const auto& [name, bytes] : worked_flow_members())
        b.add(name, bytes);
    EXPECT_EQ(describe(b.finish()), json::compact_json_text(read_file(QV_WORKED_FLOW_JSON)));
}

// An archive whose orchestration holds `body`, with processors and members that the cases share.
std::string describe_body(std::string_view body) {
    const std::string project = R"(<icsproject><projectName>P</projectName>
        <processor name="a1"><resource location="a1/Assign1_expr.properties"/></processor>
        <processor name="a2"><resource location="a2/expr.properties"/></processor>
        <processor name="empty"/>
        <processor name="stage"><resource location="stage/Read_expr.properties"/>
          <resource location="stage/Write_expr.properties"/></processor>
        <processor name="log"><resource location="log/b_expr.properties"/><resource location="log/a_expr.properties"/></processor>
        <processor name="bad_map"><resource type="xslt" location="bad/map.xsl"/></processor>
        <processor name="r"><output name="else"><resource location="r/else_expr.properties"/></output>
          <output name="x/y"><resource location="r/xy_expr.properties"/></output>
          <output name="x"><resource location="r/x_expr.properties"/></output></processor>
        <orchestration>)" + std::string(body) +
                                "</orchestration></icsproject>";
    IarBuilder b;
    b.add("PROJECT-INF/project.xml", project)
        .add("a1/Assign1_expr.properties", "TextExpression: 1\nVariableName: x\n")
        .add("a2/expr.properties", "XpathExpression: 'b'\nVariableName: y\n")
        .add("stage/Read_expr.properties", "TextExpression: $file\n")
        .add("stage/Write_expr.properties", "XpathExpression: $out\n")
        .add("log/b_expr.properties", "TextExpression: second\n")
        .add("log/a_expr.properties", "TextExpression: concat('n=', $n)\n")
        .add("bad/map.xsl", R"(<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:template>)")
        .add("r/else_expr.properties", "XpathExpression: true\nTextExpression: else\n")
        .add("r/xy_expr.properties", "TextExpression: lookupValue('L','A',$x,'B')\nExpressionName: XY\n")
        .add("r/x_expr.properties", "TextExpression: wrong\n");
    auto description = oic::describe_iar_flow(b.finish());
    if (!description) return "error: " + description.error();
    return sorted_json(description->at("steps")) + " " + sorted_json(description->at("lookups"));
}

TEST(DescribeFlow, StepsOfEachKind) {
    struct Case {
        const char* name;
        std::string_view body;
        std::string_view steps;  // then the lookups
    };
    const Case cases[] = {
        {"skipped elements", "<globalVariable/><integrationMetadata><stop/></integrationMetadata><scheduleReceive/>",
         R"([{"kind":"schedule","type":"trigger"}] [])"},
        {"only an unprefixed name counts", R"(<stop xmlns:p="urn:p" p:name="no"/><ehStop name="yes"/>)",
         R"([{"type":"stop"},{"name":"yes","type":"stop"}] [])"},
        {"try with catch, invoke and catchAll", R"(<try name="t"><catch name="c"/><invoke name="i"/><catchAll/></try>)",
         R"([{"fault_handlers":[{"name":"c","type":"catch"},{"steps":[],"type":"catch_all"}],"name":"t",)"
         R"("steps":[{"name":"i","type":"invoke"}],"type":"scope"}] [])"},
        {"label with two assignments and an invoke",
         R"(<label name="L"><assignment refUri="a1"/><invoke name="no"/><assignment refUri="a2"/><assignment refUri="empty"/></label>)",
         R"([{"assignments":[{"value":"1","variable":"x"},{"value":"'b'","variable":"y"}],"name":"L","type":"assign"}] [])"},
        {"assignment without expressions", R"(<assignment refUri="empty"/><assignment/>)",
         R"([{"assignments":[],"type":"assign"},{"assignments":[],"type":"assign"}] [])"},
        {"a route without \"/\" twice: the later is the otherwise branch",
         R"(<router><route refUri="r"><stop name="first"/></route><route refUri="r/x/y"/><route><stop name="second"/></route></router>)",
         R"~([{"otherwise":[{"name":"second","type":"stop"}],"routes":[{"condition":"lookupValue('L','A',$x,'B')",)~"
         R"("name":"XY","steps":[]}],"type":"switch"}] [{"columns":["A","B"],"name":"L"}])"},
        {"else in lower case is an ordinary route; a missing output is otherwise",
         R"(<router><route refUri="r/else"><stop/></route><route refUri="r/none"/></router>)",
         R"([{"otherwise":[],"routes":[{"condition":"else","name":"","steps":[{"type":"stop"}]}],"type":"switch"}] [])"},
        {"only conditional routes", R"(<router><route refUri="r/else"/><other/></router>)",
         R"([{"otherwise":null,"routes":[{"condition":"else","name":"","steps":[]}],"type":"switch"}] [])"},
        {"parallel with an empty branch", R"(<parallel><branch name="b1"><stop/></branch>text<branch/></parallel>)",
         R"([{"branches":[[{"type":"stop"}],[]],"type":"parallel"}] [])"},
        {"stageFile and catchAll without children",
         R"(<stageFile name="s"/><stageFile refUri="stage"/><for><catchAll/></for>)",
         R"([{"name":"s","steps":[],"type":"stage_file"},{"fields":{"read_":"$file","write_":"$out"},"steps":[],)"
         R"("type":"stage_file"},{"steps":[{"steps":[],"type":"catch_all"}],"type":"for_each"}] [])"},
        {"an unknown element with and without children",
         R"(<notify name="n" description="d" refUri="stage"/><wrapper><stop/></wrapper><empty/>)",
         R"([{"description":"d","fields":{"read_":"$file","write_":"$out"},"name":"n","type":"notify"},)"
         R"({"steps":[{"type":"stop"}],"type":"wrapper"},{"type":"empty"}] [])"},
        {"loggers", R"(<activityStreamLogger refUri="log"/><activityStreamLogger/>)",
         R"~([{"message":"concat('n=', $n)","type":"logger"},{"message":"","type":"logger"}] [])~"},
        {"a for-each whose processor is unknown", R"(<for refUri="nowhere"><stop/></for>)",
         R"([{"steps":[{"type":"stop"}],"type":"for_each"}] [])"},
        {"a map whose XSL is not well-formed", R"(<transformer refUri="bad_map"/><transformer/>)",
         R"([{"mappings":[],"type":"map"},{"mappings":[],"type":"map"}] [])"},
        {"a globalTry below the top is walked as a step", "<x><globalTry><stop/></globalTry></x>",
         R"([{"steps":[{"steps":[{"type":"stop"}],"type":"globalTry"}],"type":"x"}] [])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_body(c.body), c.steps);
    }
}

std::string nested_orchestration(int levels) {
    std::string body;
    for (int i = 1; i < levels; ++i)
        body += "<for>";
    for (int i = 1; i < levels; ++i)
        body += "</for>";
    return "<icsproject><orchestration>" + body + "</orchestration></icsproject>";
}

TEST(DescribeFlow, Failures) {
    std::string laughs = R"(<!DOCTYPE p [<!ENTITY a "aaaaaaaaaa">)";
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += i == 1 ? "&a;" : "&a" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]><icsproject><projectName>&a9;</projectName><orchestration/></icsproject>";
    struct Case {
        const char* name;
        std::string project;
        std::string outcome;  // the error, or the name and steps described
    };
    const Case cases[] = {
        {"a billion laughs", laughs,
         "error: project.xml is not well-formed XML: document type declarations are not allowed"},
        {"an external entity",
         R"(<!DOCTYPE p [<!ENTITY e SYSTEM "file:///etc/hostname">]><icsproject><projectName>&e;</projectName></icsproject>)",
         "error: project.xml is not well-formed XML: document type declarations are not allowed"},
        {"not well-formed", "<icsproject><orchestration></icsproject>",
         "error: project.xml is not well-formed XML: Start-end tags mismatch at offset 29"},
        {"no orchestration", "<icsproject><projectName>P</projectName><flow/></icsproject>",
         "error: project.xml has no orchestration \u2014 only orchestrated integrations are described"},
        {"a prefixed orchestration, deep down",
         R"(<icsproject><projectName><!-- c -->X</projectName><a><o:orchestration xmlns:o="urn:o"><stop/></o:orchestration></a>)"
         R"(<orchestration><ehStop/></orchestration></icsproject>)",
         R"({"description":"","fault_handlers":[],"lookups":[],"name":"","schedule":null,"steps":[{"type":"stop"}]})"},
        {"500 levels", nested_orchestration(500), "described"},
        {"501 levels", nested_orchestration(501),
         "error: project.xml nests deeper than 500 levels \u2014 not described"},
        {"10,000 levels", nested_orchestration(10'000),
         "error: project.xml nests deeper than 500 levels \u2014 not described"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IarBuilder b;
        b.add("PROJECT-INF/project.xml", c.project);
        const std::string outcome = describe(b.finish());
        EXPECT_EQ(c.outcome == "described" && !outcome.starts_with("error") ? "described" : outcome, c.outcome);
    }
    EXPECT_EQ(describe("not a zip"), "error: the export is not a readable archive: Not a zip archive");
}

TEST(DescribeFlow, ReadsOnlyTheMembersTheFlowUses) {
    const std::string project =
        R"(<icsproject><processor name="a1"><resource location="a1/expr.properties"/></processor>)"
        R"(<orchestration><assignment refUri="a1"/></orchestration></icsproject>)";
    const auto archive = [&](std::string_view spoilt) {
        IarBuilder b;
        b.add("PROJECT-INF/project.xml", project)
            .add("a1/expr.properties", "TextExpression: USED\nVariableName: x\n", {true})
            .add("unused/expr.properties", "TextExpression: UNUSED\n", {true})
            .add("unused/zeros.bin", std::string(4u << 20, '\0'));
        std::string bytes = b.finish();
        if (!spoilt.empty()) IarBuilder::break_stored_bytes(bytes, spoilt);
        return bytes;
    };
    const std::string described = R"({"description":"","fault_handlers":[],"lookups":[],"name":"","schedule":null,)"
                                  R"("steps":[{"assignments":[{"value":"USED","variable":"x"}],"type":"assign"}]})";
    EXPECT_EQ(describe(archive("")), described);
    EXPECT_EQ(describe(archive("UNUSED")), described);
    EXPECT_EQ(describe(archive("USED")), "error: CRC error");
}

TEST(DescribeFlow, ArchivesThatLieAboutTheirSizes) {
    const std::string described = R"({"description":"","fault_handlers":[],"lookups":[],"name":"","schedule":null,)"
                                  R"("steps":[{"assignments":[{"value":"1","variable":"x"}],"type":"assign"}]})";
    const std::pair<const char*, std::string> cases[] = {
        // fuzz/make_shape_seeds.mjs tells what each holds
        {"lying_sizes", "error: the export is not a readable archive: " + std::string(zip::text::kCompressedSizeLie)},
        {"lying_project_size", "error: member size does not match its header"},
        {"zeros_unused", described},
        {"zeros_read", "error: " + oic::text::member_too_large("a1/expr.properties")},
        {"zeros_small_header", "error: member size does not match its header"},
    };
    for (const auto& [seed, outcome] : cases) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(describe(read_file((std::string(QV_FLOW_SEEDS) + "/" + seed).c_str())), outcome);
    }
}

TEST(DescribeFlow, ScheduleMember) {
    const std::string project = "<icsproject><orchestration/></icsproject>";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
        std::string schedule;
    };
    const Case cases[] = {
        {"leaves, the later of one name winning",
         {{"icspackage/schedule/s.xml", "<a><b>1</b><c><d> x </d><e/></c><b>2</b><f><!-- c -->y</f></a>"}},
         R"({"b":"2","d":"x"})"},
        {"no leaf with text", {{"icspackage/schedule/s.xml", "<a><b/></a>"}}, "{}"},
        {".XML", {{"icspackage/schedule/s.XML", "<a><b>1</b></a>"}}, "null"},
        {"Schedule in capitals", {{"icspackage/Schedule/s.xml", "<a><b>1</b></a>"}}, "null"},
        {"under the project's folder", {{"x/icspackage/schedule/s.xml", "<a><b>1</b></a>"}}, "null"},
        {"unparsable", {{"icspackage/schedule/s.xml", "<a><b>1</a>"}}, "null"},
        {"the first of two",
         {{"icspackage/schedule/z.xml", "<a><z>1</z></a>"}, {"icspackage/schedule/a.xml", "<a><a>1</a></a>"}},
         R"({"z":"1"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IarBuilder b;
        b.add("x/PROJECT-INF/project.xml", project);
        for (const auto& [name, text] : c.members)
            b.add(name, text);
        auto description = oic::describe_iar_flow(b.finish());
        ASSERT_TRUE(description) << description.error();
        EXPECT_EQ(sorted_json(description->at("schedule")), c.schedule);
    }
}

}  // namespace
}  // namespace qv::test
