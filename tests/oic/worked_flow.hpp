// The worked integration archive: an orchestrated flow whose every member the flow description reads
// (trigger, database read, loop, map, switch, stitch, fault handler, schedule), as members to zip. Its
// description, written by hand from what each member says, is worked_flow.json beside this file. The
// flow reader's tests and the Integration Cloud stand-in both build their archive from these members.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

namespace worked_flow {

// Every name in the flow's own folder is built by plain concatenation, so the closing slash has to
// stay. The schedule member is named without this prefix, because it lies beside the project
// folder and not in it.
inline const std::string kRoot = "icspackage/project/ORDER_SYNC_01.00.0000/";

// The same kind of fact is spelled in several ways, and a reader has to cope with each. The
// project name and the code DB_CONN are padded with line breaks, and the description is CDATA
// followed by plain text, together "Copies orders to ERP". Db.jca is given relative to PROJECT-INF
// with "../", the others relative to the project folder, and call_erp has its resource without a
// "resources" element around it. A refUri starts with the name of an application or processor and
// may go on, as in "read_db/op" or "route_region/eu", where "eu" is an output of that processor.
inline constexpr const char* kWorkedProject = R"(<?xml version="1.0" encoding="UTF-8"?>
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

// The delimiter is R"~( because the lookupValue call ends in a bracket and a quote, which would
// close a plain raw string early. The table 'Currencies' looked up here is also one of the two
// that loop_lines lists under dependent-dvms, so renaming it means changing both texts.
inline constexpr const char* kWorkedMap =
    R"~(<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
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

}  // namespace worked_flow

// The members in order, each name under the archive's root folder "icspackage/".
inline std::vector<std::pair<std::string, std::string>> worked_flow_members() {
    using namespace worked_flow;
    // MappingsMetaDataURL holds a bare file name, and the member of that name is added below in
    // the same folder as this one. Rename the two together, or the tables can no longer be found
    // from the adapter's settings.
    const std::string db_jca = R"(<adapter-config name="ReadOrders" adapter="db"
        xmlns="http://platform.integration.oracle/blocks/adapter/fw/metadata">
      <connection-factory location="eis/DB/Orders"/>
      <endpoint-interaction portType="ReadOrders_ptt" operation="ReadOrders">
        <interaction-spec className="oracle.tip.adapter.db.DBReadInteractionSpec">
          <property name="DescriptorName" value="ReadOrders.Orders"/>
          <property name="MappingsMetaDataURL" value="Db_mappings.xml"/>
        </interaction-spec>
      </endpoint-interaction></adapter-config>)";
    // Unlike the database adapter, this one has no name attribute and declares no namespace, so
    // elements have to be recognised in both forms.
    const std::string rest_jca = R"(<adapter-config adapter="rest"><endpoint-interaction operation="createOrder">
        <interaction-spec className="oracle.cloud.connector.rest.RestInteractionSpec">
          <property name="TargetEndpoint" value="https://erp.example.com/orders"/>
          <property name="HttpMethod" value="POST"/>
          <property name="ClientSecret" value="s3cret"/>
          <property name="AccessTokenURL" value="https://idp.example.com/token"/>
        </interaction-spec></endpoint-interaction></adapter-config>)";
    // Collects the members through chained calls, so the list keeps the order in which they are
    // written below.
    struct Members {
        std::vector<std::pair<std::string, std::string>> list;
        Members& add(std::string name, std::string bytes) {
            // Both arguments came in by value, so a name built from kRoot is moved all the way
            // into the list, while the constant texts are copied once into the parameter.
            list.emplace_back(std::move(name), std::move(bytes));
            // A reference, not a copy, so that each further call in the chain appends to the same
            // list.
            return *this;
        }
    } m;
    // The small texts carry edge cases too. The loop's properties end their lines with CRLF and
    // the routes' with LF, the "eu" route has its condition both as text and as XPath, and ORDERS
    // occurs a second time in the mappings, nested one level deeper. The stitch file is one line
    // of JSON joined from three literals, the middle one delimited with ~ because its sum(...)
    // ends in a bracket and a quote. In the schedule, HOURLY has spaces around it and the comment
    // is nothing but spaces.
    m.add(kRoot + "PROJECT-INF/project.xml", kWorkedProject)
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
    // A member of a local object isn't moved on return by itself, so without std::move the whole
    // list would be copied.
    return std::move(m.list);
}

}  // namespace qv::test
