// An exported integration described whole: a worked archive against a description written by hand, the
// kinds of steps one by one, the failures, the schedule member and the nesting guard.
#include "oic/flow/describe.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "oic/flow_support.hpp"

namespace qv::test {
namespace {

const std::string kRoot = "icspackage/project/ORDER_SYNC_01.00.0000/";

std::string describe(const std::string& bytes) {
    auto description = oic::describe_iar_flow(bytes);
    return description ? sorted_json(*description) : "error: " + description.error();
}

const char* const kWorkedProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<icsproject xmlns="http://www.oracle.com/2014/03/ics/project/definition"
            xmlns:orch="http://www.oracle.com/2014/03/ics/flow/definition">
  <projectName>
     Order Sync
  </projectName>
  <projectDescription><![CDATA[Copies orders]]> to ERP</projectDescription>
  <application name="trigger_rest">
    <adapter><code>REST_IN</code><name>Receive order</name><description>Orders from the shop</description></adapter>
    <resources><resource type="jca" location="resources/trigger_rest/Rest_In.jca"/></resources>
  </application>
  <application name="read_db">
    <adapter><code>
        DB_CONN   </code><name>Read orders</name></adapter>
    <resources><resource type="wsdl" location="resources/read_db/Db.wsdl"/>
      <resource type="jca" location="../resources/read_db/Db.jca"/></resources>
  </application>
  <application name="call_erp">
    <adapter><code>ERP_REST</code><name>Create order</name><description/></adapter>
    <resource type="jca" location="resources/call_erp/Rest.jca"/>
  </application>
  <processor name="loop_lines">
    <resource location="resources/loop_lines/expr.properties"/>
    <property name="dependent-dvms" value="Currencies, Regions"/>
  </processor>
  <processor name="map_order"><resource type="xslt" location="resources/map_order/req.xsl"/></processor>
  <processor name="route_region">
    <output name="eu"><resource location="resources/route_region/eu_expr.properties"/></output>
    <output name="rest"><resource location="resources/route_region/rest_expr.properties"/></output>
  </processor>
  <processor name="stitch_totals"><resource location="resources/stitch_totals/stitch.json"/></processor>
  <orch:orchestration>
    <orch:globalTry>
      <globalVariable name="total"><receive name="Hidden"/></globalVariable>
      <receive name="Receive" refUri="trigger_rest"/>
      <orch:invoke name="ReadOrders" refUri="read_db/op"/>
      <for name="EachLine" refUri="loop_lines">
        <invoke name="CreateOrder" refUri="call_erp"/>
      </for>
      <transformer name="MapOrder" refUri="map_order"/>
      <router name="Region" refUri="route_region">
        <route refUri="route_region/eu"><stop name="Done"/></route>
        <route refUri="route_region/rest"><activityStreamLogger name="LogOther"/></route>
      </router>
      <stitch name="Totals" refUri="stitch_totals"/>
      <catchAll><ehStop/></catchAll>
    </orch:globalTry>
  </orch:orchestration>
</icsproject>)";

const char* const kWorkedMap = R"~(<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:ns0="urn:erp" xmlns:dvm="http://www.oracle.com/XSL/Transform/java/oracle.tip.dvm.LookupValue">
  <xsl:template match="/">
    <ns0:Order>
      <Source>ERP</Source>
      <xsl:for-each select="/order/lines/line">
        <Line>
          <xsl:if test="qty &gt; 0"><Qty><xsl:value-of select="qty"/></Qty></xsl:if>
          <Currency><xsl:value-of select="dvm:lookupValue('Currencies', 'Code', currency, 'Symbol', '')"/></Currency>
        </Line>
      </xsl:for-each>
    </ns0:Order>
  </xsl:template>
</xsl:stylesheet>)~";

// Written from what each member says, step by step; keys in byte order.
const char* const kWorkedDescription = R"~({
  "description": "Copies orders to ERP",
  "fault_handlers": [{"steps": [{"type": "stop"}], "type": "catch_all"}],
  "lookups": [
    {"columns": ["Code", "Symbol"], "name": "Currencies"},
    {"columns": [], "name": "Regions"}
  ],
  "name": "Order Sync",
  "schedule": {"interval": "2", "timezone": "UTC", "type": "HOURLY"},
  "steps": [
    {"adapter": "rest", "connection": "REST_IN", "endpoint": "Receive order",
     "endpoint_description": "Orders from the shop", "kind": "app", "name": "Receive", "type": "trigger"},
    {"adapter": "db", "connection": "DB_CONN", "endpoint": "Read orders", "name": "ReadOrders",
     "operation": {"kind": "select", "tables": ["ORDERS", "ORDER_LINES"]}, "operation_name": "ReadOrders",
     "type": "invoke"},
    {"item": "line", "name": "EachLine", "over": "$order/lines/line",
     "steps": [
       {"adapter": "rest", "connection": "ERP_REST", "endpoint": "Create order", "name": "CreateOrder",
        "operation": {"class": "RestInteractionSpec", "kind": "properties",
                      "properties": {"HttpMethod": "POST", "TargetEndpoint": "https://erp.example.com/orders"}},
        "operation_name": "createOrder", "type": "invoke"}
     ],
     "type": "for_each"},
    {"mappings": [
       {"source": "'ERP'", "target": "/Order/Source"},
       {"for_each": ["/order/lines/line"], "source": "qty", "target": "/Order/Line/Qty", "when": ["qty > 0"]},
       {"for_each": ["/order/lines/line"], "source": "dvm:lookupValue('Currencies', 'Code', currency, 'Symbol', '')",
        "target": "/Order/Line/Currency"}
     ],
     "name": "MapOrder", "type": "map"},
    {"name": "Region",
     "otherwise": [{"message": "", "name": "LogOther", "type": "logger"}],
     "routes": [{"condition": "$order/region = 'EU'", "name": "EU", "steps": [{"name": "Done", "type": "stop"}]}],
     "type": "switch"},
    {"name": "Totals",
     "operations": [
       {"from": "sum($order/lines/line/amount)", "op": "Assign", "to": "$total"},
       {"from": "$order/id", "op": "Append", "to": "$ids"}
     ],
     "type": "data_stitch"}
  ]
})~";

TEST(DescribeFlow, WorkedArchive) {
    const std::string db_jca = R"(<adapter-config name="ReadOrders" adapter="db"
        xmlns="http://platform.integration.oracle/blocks/adapter/fw/metadata">
      <connection-factory location="eis/DB/Orders"/>
      <endpoint-interaction portType="ReadOrders_ptt" operation="ReadOrders">
        <interaction-spec className="oracle.tip.adapter.db.DBReadInteractionSpec">
          <property name="DescriptorName" value="ReadOrders.Orders"/>
          <property name="MappingsMetaDataURL" value="Db_mappings.xml"/>
        </interaction-spec>
      </endpoint-interaction></adapter-config>)";
    const std::string rest_jca = R"(<adapter-config adapter="rest"><endpoint-interaction operation="createOrder">
        <interaction-spec className="oracle.cloud.connector.rest.RestInteractionSpec">
          <property name="TargetEndpoint" value="https://erp.example.com/orders"/>
          <property name="HttpMethod" value="POST"/>
          <property name="ClientSecret" value="s3cret"/>
          <property name="AccessTokenURL" value="https://idp.example.com/token"/>
        </interaction-spec></endpoint-interaction></adapter-config>)";
    IarBuilder b;
    b.folder("icspackage/")
        .add(kRoot + "PROJECT-INF/project.xml", kWorkedProject)
        .add(kRoot + "resources/trigger_rest/Rest_In.jca",
             R"(<adapter-config adapter="rest"><endpoint-activation operation="post"/></adapter-config>)")
        .add(kRoot + "resources/read_db/Db.jca", db_jca)
        .add(kRoot + "resources/read_db/Db_mappings.xml",
             R"(<mappings><table name="ORDERS"/><table name="ORDER_LINES"/><x><table name="ORDERS"/></x></mappings>)")
        .add(kRoot + "resources/call_erp/Rest.jca", rest_jca)
        .add(kRoot + "resources/loop_lines/expr.properties",
             "XpathExpression: $order/lines/line\r\nVariableName: line\r\n")
        .add(kRoot + "resources/map_order/req.xsl", kWorkedMap)
        .add(kRoot + "resources/route_region/eu_expr.properties",
             "TextExpression: $order/region = 'EU'\nXpathExpression: $order/region = \"EU\"\nExpressionName: EU\n")
        .add(kRoot + "resources/route_region/rest_expr.properties",
             "ExpressionName: OTHERWISE\nXpathExpression: true\n")
        .add(
            kRoot + "resources/stitch_totals/stitch.json",
            R"({"stitches":[{"@type":"NamespaceResolver","prefixes":{"ns0":"urn:erp"}},{"@type":"Variable","name":"total"},)"
            R"~({"@type":"Assign","from":{"expression":"sum($order/lines/line/amount)"},"to":{"path":"$total"}},)~"
            R"({"@type":"Append","from":{"path":"$order/id"},"to":{"path":"$ids"}}]})")
        .add("icspackage/schedule/ORDER_SYNC_schedule.xml",
             R"(<schedule xmlns="urn:schedule"><frequency><type> HOURLY </type><interval>2</interval></frequency>)"
             R"(<timezone>UTC</timezone><comment>  </comment></schedule>)");
    EXPECT_EQ(describe(b.finish()), json::compact_json_text(kWorkedDescription));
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
