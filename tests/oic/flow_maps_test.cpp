// Mapping records of XSL maps, the expression records of a processor, lookup references, and data stitches.
#include "oic/flow/maps.hpp"

#include <gtest/gtest.h>

#include "oic/flow/stitches.hpp"
#include "oic/flow_support.hpp"

namespace qv::test {
namespace {

// Returns the records as JSON text. A map that does not parse gives a text that is no JSON, so it
// cannot be mistaken for "[]", a map that was read but gave no records.
std::string records_of(std::string_view map_text) {
    pugi::xml_document map;
    if (!xml::parse_document(map, map_text)) return "not well-formed";
    boost::json::array records;
    oic::read_map_templates(map, records);
    return sorted_json(records);
}

// Declares the prefixes xsl and ns0 for the bodies. The stylesheet and the template around the
// body also count towards the nesting depth measured below.
std::string template_records(std::string_view body) {
    return records_of(
        R"(<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:ns0="urn:o">)"
        R"(<xsl:template match="/">)" +
        std::string(body) + "</xsl:template></xsl:stylesheet>");
}

// In the Orders example the target path grows only with literal elements and xsl:attribute, giving
// /Orders/Order/@id. The for-each and the if leave the path alone and add their expressions to
// "for_each" and "when" of the records inside them.
TEST(XslMap, MappingRecords) {
    struct Case {
        const char* name;
        std::string_view body;
        std::string_view records;
    };
    // Literal text becomes a quoted source. Plain text is trimmed, and dropped when blank or
    // outside an element, while xsl:text keeps even "" and ' ' and may target "/". Text and CDATA
    // join into 'x yz', but a comment between them starts a new record. A missing select or name
    // attribute gives an empty string, not a skipped record.
    const Case cases[] = {
        {"the Orders example",
         R"(<Orders><xsl:for-each select="/in/order"><Order><xsl:attribute name="id"><xsl:value-of select="@num"/>)"
         R"(</xsl:attribute><xsl:if test="total &gt; 0"><Total><xsl:value-of select="total"/></Total></xsl:if></Order>)"
         R"(</xsl:for-each></Orders>)",
         R"([{"for_each":["/in/order"],"source":"@num","target":"/Orders/Order/@id"},)"
         R"({"for_each":["/in/order"],"source":"total","target":"/Orders/Order/Total","when":["total > 0"]}])"},
        {"text outside and inside literal elements", "hello<Name>\n Bob \n</Name>\n  <Empty>  </Empty>",
         R"([{"source":"'Bob'","target":"/Name"}])"},
        {"text and CDATA as one", "<A>x<![CDATA[ y]]>z<!-- c -->w</A>",
         R"([{"source":"'x yz'","target":"/A"},{"source":"'w'","target":"/A"}])"},
        {"xsl:text at the top, empty and blank", "<xsl:text>t</xsl:text><xsl:text/><A><xsl:text> </xsl:text></A>",
         R"([{"source":"'t'","target":"/"},{"source":"''","target":"/"},{"source":"' '","target":"/A"}])"},
        {"choose, when, otherwise",
         R"(<R><xsl:choose><xsl:when test="a = 1"><xsl:value-of select="x"/></xsl:when>)"
         R"(<xsl:otherwise><xsl:copy-of select="y"/></xsl:otherwise></xsl:choose></R>)",
         R"([{"source":"x","target":"/R","when":["a = 1"]},{"source":"y","target":"/R","when":["otherwise"]}])"},
        {"nested for-each",
         R"(<xsl:for-each select="a"><xsl:for-each-group select="b" group-by="c"><L><xsl:value-of select="d"/></L>)"
         R"(</xsl:for-each-group></xsl:for-each>)",
         R"([{"for_each":["a","b"],"source":"d","target":"/L"}])"},
        {"param and variable skipped",
         R"(<xsl:param name="p"><A>x</A></xsl:param><xsl:variable name="v"><B><C><xsl:value-of select="z"/></C></B></xsl:variable>)",
         "[]"},
        {"a prefixed literal, xsl:element pushes nothing",
         R"(<ns0:Order><xsl:element name="E"><xsl:value-of select="n"/></xsl:element></ns0:Order>)",
         R"([{"source":"n","target":"/Order"}])"},
        {"instructions without their attributes", R"(<A><xsl:attribute><xsl:value-of/></xsl:attribute></A>)",
         R"([{"source":"","target":"/A/@"}])"},
        {"the XSLT namespace by its declaration, not its prefix",
         R"(<A><t:value-of xmlns:t="http://www.w3.org/1999/XSL/Transform" select="q"/>)"
         R"(<xsl:value-of xmlns:xsl="urn:not-xslt" select="r"/></A>)",
         R"([{"source":"q","target":"/A"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(template_records(c.body), c.records);
    }
}

TEST(XslMap, TemplatesAndDepth) {
    // Templates directly under the root and in the XSLT namespace only, all of them, in order.
    EXPECT_EQ(
        records_of(R"(<s:stylesheet xmlns:s="http://www.w3.org/1999/XSL/Transform">)"
                   R"(<s:template><A><s:value-of select="1"/></A></s:template><template><B>no</B></template>)"
                   R"(<x><s:template><C>no</C></s:template></x><s:template><D>two</D></s:template></s:stylesheet>)"),
        R"([{"source":"1","target":"/A"},{"source":"'two'","target":"/D"}])");
    const auto nested = [](int levels) {  // the stylesheet and the template are two of the levels
        std::string body;
        // For nested(500) this opens 498 elements, which with the stylesheet and the template
        // makes 500 levels.
        for (int i = 2; i < levels; ++i)
            body += "<A>";
        body += "x";
        for (int i = 2; i < levels; ++i)
            body += "</A>";
        return template_records(body);
    };
    // The target here would be /A repeated 498 times, so the check asks only that some record came
    // out.
    EXPECT_NE(nested(500), "[]");
    // The result is "[]" and not "not well-formed", so the test's own parse accepted the document
    // and read_map_templates is what refused the depth.
    EXPECT_EQ(nested(501), "[]");  // passed over as if it did not parse
    EXPECT_EQ(nested(100000), "[]");
}

// Reading a processor's expressions has two results: the returned records by key, and the lookups
// noted in the context on the way. Resources count directly under the processor or in its
// <resources>, but not inside <output>, and the file name must end in a lower-case
// "expr.properties".
TEST(Expressions, OfAProcessorAndTheLookupsTheyCall) {
    // gone_expr.properties has no member and the xslt resource has no location; both are passed
    // over without stopping the rest. Of the two dependent-dvms properties only the first is used.
    const std::string project = R"(<icsproject><processor name="p">
        <resource location="a/Assign1_expr.properties"/>
        <resources><resource location="b/expr.properties"/><resource location="c/expr.properties"/></resources>
        <resource location="d/expr.properties"/><resource location="e/Expr.properties"/><resource location="gone_expr.properties"/>
        <resource type="xslt"/>
        <output name="o"><resource location="f/Out_expr.properties"/></output>
        <property name="dependent-dvms" value="A, B,,C"/><property name="dependent-dvms" value="D"/>
      </processor></icsproject>)";
    const auto flow = load_flow({
        {"PROJECT-INF/project.xml", project},
        {"a/Assign1_expr.properties", "TextExpression: lookupValue('DVM1','Col1',x,'Col2')\nVariableName: total\n"},
        {"b/expr.properties", "VariableName: amount\nXpathExpression: lookupValue(\"DVM1\", \"Col3\", y, \"Col2\")\n"},
        {"c/expr.properties", "VariableName: amount\nTextExpression: second\n"},
        {"d/expr.properties", "TextExpression: lookupValue('DVM2','S',concat(a, b),'T')\n"},
        {"e/Expr.properties", "TextExpression: lookupValue('NOT','A',x,'B')\n"},
        {"f/Out_expr.properties", "TextExpression: lookupValue('NOT','A',x,'B')\n"},
    });
    // Must run before the check of the lookups below, because this call is what fills them.
    const auto records = oic::processor_expressions(*flow->context, flow->element("processor", "p"));
    std::vector<std::string> keys;
    for (const auto& [key, record] : records)
        keys.push_back(key + "=" + oic::expression_text(record));
    // What precedes "expr.properties" in the file name, in lower case, is the key and beats the
    // variable name: Assign1_ gives "assign1_", not "total". Without such a prefix the variable
    // name is the key, and without that "expression". Two files share "amount", and the later one
    // wins.
    EXPECT_EQ(keys, (std::vector<std::string>{"amount=second", "assign1_=lookupValue('DVM1','Col1',x,'Col2')",
                                              "expression=lookupValue('DVM2','S',concat(a, b),'T')"}));
    // Col3 occurs only in the "amount" record that was replaced, so lookups are collected from
    // every file read and not from the surviving records. "A, B,,C" gives three names without
    // columns. DVM2 is missing because the comma in concat(a, b) keeps its call from being
    // recognized.
    EXPECT_EQ(lookups_json(flow->context->lookups), R"({"A":[],"B":[],"C":[],"DVM1":["Col1","Col2","Col3"]})");
}

// A call counts when the lookup name and both columns are quoted, with either kind of quote, and
// the value between the columns holds no comma. So f(x) passes and f(x, y) does not. A prefix such
// as dvm: and a fifth argument do no harm, but the function name must match in letter case.
TEST(Expressions, LookupValueCalls) {
    struct Case {
        std::string_view text;
        std::string_view lookups;
    };
    const Case cases[] = {
        {"lookupValue('Countries', 'Code', $in/code, 'Name', 'none')", R"({"Countries":["Code","Name"]})"},
        {"lookupValue(\n\xC2\xA0'L'\t,\"A\",\n f(x) ,\xE3\x80\x80'B')", R"({"L":["A","B"]})"},  // Unicode white space
        {"dvm:lookupValue('L1','A',x,'B') and lookupValue('L2','C',y,'D')", R"({"L1":["A","B"],"L2":["C","D"]})"},
        {"lookupValue('L','A',f(x, y),'B')", "{}"},  // a comma in the value looked up
        {"the lookupValue function", "{}"},
        {"LOOKUPVALUE('L','A',x,'B')", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, since the extraction adds to the object it is given and names from
        // an earlier case would remain.
        oic::LookupReferences lookups;
        oic::extract_lookup_values(lookups, c.text);
        EXPECT_EQ(lookups_json(lookups), c.lookups);
    }
}

// The resource is chosen by its file name in exact letter case, so s1 passes over "x" and s3 finds
// nothing. Only the first match is tried.
TEST(DataStitches, ReadFromTheFirstStitchResource) {
    const std::string project = R"(<icsproject>
        <processor name="s1"><resources><resource location="x"/><resource location="s1/stitch.json"/></resources></processor>
        <processor name="s2"><resource location="missing/stitch.json"/><resource location="s1/stitch.json"/></processor>
        <processor name="s3"><resource location="s3/STITCH.JSON"/></processor>
        <processor name="s4"><resource location="s4/stitch.json"/></processor>
        <processor name="s5"><resource location="s5/stitch.json"/></processor></icsproject>)";
    // Of the seven stitches in s1 the NamespaceResolver and the Variable are left out, which
    // leaves five operations. For "from" and "to" a string expression comes before the path; the
    // expression 7 is no string, so "p2" is used. A path may be any JSON value and is copied as it
    // is. Entries of another shape still give an operation, with nulls.
    const auto flow = load_flow({
        {"PROJECT-INF/project.xml", project},
        {"s1/stitch.json",
         R"({"stitches":[{"@type":"NamespaceResolver"},{"@type":"Variable","from":{"path":"v"}},)"
         R"({"@type":"Assign","from":{"expression":"$a","path":"p"},"to":{"path":"$b","x":1},"extra":true},)"
         R"({"@type":"Append","from":{"expression":7,"path":"p2"},"to":{"path":{"k":[1]}}},)"
         R"({"from":"flat","to":"flat"},"a string",{"@type":null}],"other":[]})"},
        {"s3/STITCH.JSON", R"({"stitches":[{"@type":"Assign"}]})"},
        {"s4/stitch.json", "\xEF\xBB\xBF{\"stitches\":[{\"@type\":\"Assign\"}]}"},
        {"s5/stitch.json", R"({"stitches":{"@type":"Assign"}})"},
    });
    struct Case {
        std::string_view refUri;
        std::string_view operations;
    };
    // In s5 "stitches" is an object and not an array, and "none" names no processor; both give an
    // empty list.
    const Case cases[] = {
        {"s1/op",
         R"([{"from":"$a","op":"Assign","to":"$b"},{"from":"p2","op":"Append","to":{"k":[1]}},)"
         R"({"from":null,"op":null,"to":null},{"from":null,"op":null,"to":null},{"from":null,"op":null,"to":null}])"},
        {"s2", "[]"},  // the first stitch resource is missing: no second try
        {"s3", "[]"},
        {"s4", "[]"},  // a byte-order mark is no JSON
        {"s5", "[]"},
        {"none", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refUri);
        pugi::xml_document step;
        ASSERT_TRUE(xml::parse_document(step, R"(<stitch refUri=")" + std::string(c.refUri) + R"("/>)"));
        // Every failure reads as "[]", the same as a file without stitches, so a caller cannot
        // tell the two apart from this result.
        EXPECT_EQ(sorted_json(oic::read_data_stitches(*flow->context, step.document_element())), c.operations);
    }
}

}  // namespace
}  // namespace qv::test
