// Expression properties, and the endpoint of a trigger or an invoke: the adapter connection, the JCA
// document and what its operation does.
#include "oic/flow/endpoint.hpp"

#include <gtest/gtest.h>

#include "oic/flow/expressions.hpp"
#include "oic/flow_support.hpp"

namespace qv::test {
namespace {

// Each case parses one whole properties text and checks the record's four fields and the one
// expression chosen from them. The rows fix the line rules: a line splits at its first colon, so
// 'a:b' keeps its own; blanks around key and value go; a line without a colon sets nothing; a CRLF
// leaves no carriage return in the value.
TEST(ExpressionProperties, Lines) {
    struct Case {
        const char* name;
        std::string_view text;
        // Filled by position: text expression, XPath expression, expression name, variable name.
        // `{}` expects a record in which no line set anything.
        oic::ExpressionRecord record;
        // The text expression is preferred and XPath is the fallback. An empty TextExpression
        // counts as absent: with "TextExpression:" followed by "XpathExpression: /a/b" the result
        // is "/a/b".
        std::string_view expression;
    };
    const Case cases[] = {
        {"a value holding \":\"",
         "TextExpression :  concat('a:b', $x)  \n",
         {"concat('a:b', $x)", "", "", ""},
         "concat('a:b', $x)"},
        {"\"=\" is no separator", "XpathExpression=$x\nExpressionName: n", {"", "", "n", ""}, ""},
        {"keys are case-sensitive", "textexpression: a\nVARIABLENAME: v", {}, ""},
        {"the last duplicate wins", "VariableName: a\nVariableName: b\n", {"", "", "", "b"}, ""},
        {"CRLF", "TextExpression: t\r\nXpathExpression: x\r\n", {"t", "x", "", ""}, "t"},
        {"XPath when there is no text", "TextExpression:\nXpathExpression: /a/b\n", {"", "/a/b", "", ""}, "/a/b"},
        {"no escapes", "TextExpression: a\\:b\\u0041\n", {"a\\:b\\u0041", "", "", ""}, "a\\:b\\u0041"},
        {"empty", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = oic::parse_expression_properties(c.text);
        EXPECT_EQ(record, c.record);
        EXPECT_EQ(oic::expression_text(record), c.expression);
    }
}

// The adapter is "db" in every document built here, which is why even the "rest" case expects
// "adapter":"db". The default namespace on the root covers the unprefixed elements passed in.
std::string jca(std::string_view interaction) {
    return R"(<adapter-config name="x" adapter="db" xmlns="http://platform.integration.oracle/blocks/adapter/fw/metadata">)" +
           std::string(interaction) + "</adapter-config>";
}

// The class name, properties and operation go into the XML unescaped, so callers must pass text
// that is already escaped, as the &amp; in the TargetEndpoint value is. Cases that leave the
// operation out expect "operation_name":"op".
std::string spec(std::string_view class_name, std::string_view properties, std::string_view operation = "op") {
    return jca(R"(<endpoint-interaction portType="p" operation=")" + std::string(operation) +
               R"("><interaction-spec className=")" + std::string(class_name) + R"(">)" + std::string(properties) +
               "</interaction-spec></endpoint-interaction>");
}

// The WSDL resource stands before the JCA one, so the reader has to choose by type and not take
// the first resource. `adapter` is a whole element, or empty for an application that has none.
std::string application(std::string_view name, std::string_view adapter, std::string_view location) {
    return R"(<application name=")" + std::string(name) + R"(">)" + std::string(adapter) +
           R"(<resources><resource type="wsdl" location="x.wsdl"/><resource type="jca" location=")" +
           std::string(location) + R"("/></resources></application>)";
}

// Each step goes from its refUri to an application, from there to the JCA document, and for table
// operations on to the mappings file beside it. The class name decides the kind, with or without a
// package before it, but in exact letter case: "x.dbreadinteractionspec" is not taken for a read
// and falls back to a list of properties.
TEST(Endpoint, FollowsTheApplicationToItsOperation) {
    const std::string adapter = "<adapter><code>DB</code><name>N</name></adapter>";
    // Exactly 2000 bytes, the longest property value still kept. Long2001 adds one "v" to it and
    // must be missing from the expected properties.
    const std::string long_value(2000, 'v');
    // The first two adapters test trimming and emptiness: "\n   DB_CONN \n" becomes "DB_CONN", a
    // blank description gives no field at all, and an empty code still gives a connection, "",
    // that replaces the earlier one.
    const std::string project =
        R"(<icsproject xmlns="http://www.oracle.com/2014/03/ics/project/definition">)" +
        application(
            "select",
            "<adapter><code>\n   DB_CONN \n</code><name>Read orders</name><description>  \n</description></adapter>",
            "resources/select/Db.jca") +
        application("merge", "<adapter><code/><name>N</name><description> Writes </description></adapter>",
                    "Root.jca") +
        application("write", adapter, "resources/write/Db.jca") +
        application("empty_dml", adapter, "resources/e/Db.jca") + application("sql", adapter, "resources/sql/Db.jca") +
        application("procedure", adapter, "resources/p/Db.jca") +
        application("rest", adapter, "resources/rest/Rest.jca") +
        application("doctype", adapter, "resources/d/Db.jca") +
        application("no_adapter", "", "resources/write/Db.jca") + application("bare", adapter, "resources/bare/X.jca") +
        application("no_spec", adapter, "resources/nospec/X.jca") +
        application("missing", adapter, "resources/none.jca") +
        R"(<processor name="no_jca"><adapter><code>C</code></adapter></processor>)" + "</icsproject>";
    // load_flow puts the root folder before each name, so "/Db_mappings.xml" ends up behind a
    // double slash. In the select mappings, tables count at any depth, the repeated A is listed
    // once and the nameless one is skipped, leaving A and B. Of two SqlString properties the later
    // wins. A missing DmlType gives the kind "write", an empty one gives "".
    const auto flow = load_flow({
        {"PROJECT-INF/project.xml", project},
        {"resources/select/Db.jca", spec("oracle.tip.adapter.db.DBReadInteractionSpec",
                                         R"(<property name="MappingsMetaDataURL" value="Db_mappings.xml"/>)", "read")},
        {"resources/select/Db_mappings.xml",
         R"(<m><t><table name="A"/><table name="B"/></t><table name="A"/><table/></m>)"},
        {"Root.jca",
         spec(
             "oracle.tip.adapter.db.DBWriteInteractionSpec",
             R"(<property name="DmlType" value="Merge"/><property name="MappingsMetaDataURL" value="Db_mappings.xml"/>)")},
        {"/Db_mappings.xml", R"(<m><table name="T"/></m>)"},  // where a JCA at the root looks for it
        {"resources/write/Db.jca", spec("oracle.tip.adapter.db.DBWriteInteractionSpec", "")},
        {"resources/e/Db.jca", spec("DBWriteInteractionSpec", R"(<property name="DmlType" value=""/>)")},
        {"resources/sql/Db.jca",
         spec("DBPureSQLInteractionSpec", R"(<property name="SqlString" value="select 1 from dual"/>)"
                                          R"(<property name="SqlString" value="select 2 from dual"/>)")},
        {"resources/p/Db.jca",
         spec("a.DBStoredProcedureInteractionSpec",
              R"(<property name="SchemaName" value="HR"/><property name="ProcedureName" value="RUN"/>)")},
        {"resources/rest/Rest.jca",
         spec(
             "x.dbreadinteractionspec",
             R"(<property name="CsfKey" value="k"/><property name="ProxyPassword" value="p"/>)"
             R"(<property name="AccessTokenURL" value="u"/><property name="ClientSecret" value="s"/>)"
             R"(<property name="credentialsName" value="c"/><property name="TargetEndpoint" value="https://x/a?b=1&amp;c=2"/>)"
             R"(<property name="Long2000" value=")" +
                 long_value + R"("/><property name="Long2001" value=")" + long_value +
                 R"(v"/><property value="nameless"/><property name="T&#xC9;XT" value="kept"/>)")},
        {"resources/d/Db.jca", "<!DOCTYPE adapter-config [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                                   spec("DBPureSQLInteractionSpec", "")},
        {"resources/bare/X.jca", jca("<other/>")},
        {"resources/nospec/X.jca", jca(R"(<endpoint-interaction operation=""/>)")},
    });
    struct Case {
        const char* refUri;
        // The complete object expected after the call, so a field too many fails the case just as
        // a missing one does.
        std::string fields;
    };
    // "select/op" finds the application "select": only the part before the slash names it. The
    // later rows lose one link each. Without an adapter the earlier connection stays, without an
    // interaction only the adapter type is added, and an interaction without a spec gives a null
    // operation and an empty operation name.
    const Case cases[] = {
        {"select/op",
         R"({"adapter":"db","connection":"DB_CONN","endpoint":"Read orders","operation":{"kind":"select","tables":["A","B"]},)"
         R"("operation_name":"read"})"},
        {"merge",
         R"({"adapter":"db","connection":"","endpoint":"N","endpoint_description":"Writes","operation":{"kind":"Merge",)"
         R"("tables":["T"]},"operation_name":"op"})"},
        {"write",
         R"({"adapter":"db","connection":"DB","endpoint":"N","operation":{"kind":"write","tables":[]},"operation_name":"op"})"},
        {"empty_dml",
         R"({"adapter":"db","connection":"DB","endpoint":"N","operation":{"kind":"","tables":[]},"operation_name":"op"})"},
        {"sql",
         R"({"adapter":"db","connection":"DB","endpoint":"N","operation":{"kind":"sql","text":"select 2 from dual"},)"
         R"("operation_name":"op"})"},
        {"procedure",
         R"({"adapter":"db","connection":"DB","endpoint":"N","operation":{"kind":"procedure","package":"",)"
         R"("procedure":"RUN","schema":"HR"},"operation_name":"op"})"},
        {"rest",
         R"({"adapter":"db","connection":"DB","endpoint":"N","operation":{"class":"dbreadinteractionspec","kind":"properties",)"
         R"("properties":{"Long2000":")" +
             long_value +
             R"(","TargetEndpoint":"https://x/a?b=1&c=2","TÉXT":"kept"}},)"
             R"("operation_name":"op"})"},
        // A document type makes the JCA unreadable: only what the application said stays.
        {"doctype", R"({"connection":"DB","endpoint":"N"})"},
        {"no_adapter",
         R"({"adapter":"db","connection":"earlier","operation":{"kind":"write","tables":[]},"operation_name":"op"})"},
        {"bare", R"({"adapter":"db","connection":"DB","endpoint":"N"})"},
        {"no_spec", R"({"adapter":"db","connection":"DB","endpoint":"N","operation":null,"operation_name":""})"},
        {"missing", R"({"connection":"DB","endpoint":"N"})"},
        {"no_jca", R"({"connection":"C","endpoint":""})"},  // a processor with an adapter but no JCA resource
        {"unknown", R"({"connection":"earlier"})"},
        // A second step of the same application reads its documents as parsed for the first.
        {"select",
         R"({"adapter":"db","connection":"DB_CONN","endpoint":"Read orders","operation":{"kind":"select","tables":["A","B"]},)"
         R"("operation_name":"read"})"},
    };
    // All cases share one context, so their order matters: the last "select" row tests reuse only
    // because the first one ran before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refUri);
        pugi::xml_document step;
        // The step is a document of its own, outside the project. Its refUri is the only tie to
        // the application, which is looked up through the context.
        ASSERT_TRUE(xml::parse_document(step, R"(<invoke refUri=")" + std::string(c.refUri) + R"("/>)"));
        // An endpoint field replaces one of the same name already there.
        boost::json::object fields{{"connection", "earlier"}};
        oic::describe_endpoint(*flow->context, step.document_element(), fields);
        // Keys are written in byte order at every level, so the expected strings must list them
        // that way, "endpoint" before "endpoint_description" and "operation" before
        // "operation_name".
        EXPECT_EQ(sorted_json(fields), c.fields);
    }
}

// Tests the property filter alone, without a JCA around it. A refused name is refused even with a
// short value, while a harmless name such as Timeout depends on the length: 2000 bytes pass and
// 2001 do not.
TEST(Endpoint, SafeProperties) {
    struct Case {
        std::string_view name;
        std::size_t value_bytes;
        bool kept;
    };
    // In the "PASS\xC3\x9FWORD" row an "ß" stands between PASS and WORD, so the name does not
    // contain "password" and is kept.
    const Case cases[] = {
        {"TargetEndpoint", 10, true},
        {"CsfKey", 10, false},
        {"ProxyPassword", 10, false},
        {"AccessTokenURL", 10, false},
        {"ClientSecret", 10, false},
        {"credentialsName", 10, false},
        {"Timeout", 2000, true},
        {"Timeout", 2001, false},
        {"PASS\xC3\x9F"
         "WORD",
         1, true},
        {"\xC4\xB0"
         "TOKEN",
         1, false},  // "İ" lower-cases to "i̇", and "token" follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oic::keep_safe_property(c.name, std::string(c.value_bytes, 'x')), c.kept);
    }
}

}  // namespace
}  // namespace qv::test
