// Documents read as trees: a document type declaration refused before any entity is used, comments and
// blank text kept, the text of an element joined across CDATA, and namespaces resolved by declaration.
#include "core/xml/xml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::xml {
namespace {

TEST(XmlTree, RefusesDocumentTypes) {
    // Each entity refers ten times to the one before it, lol1 to "lol" itself, so expanding &lol9;
    // would give 10^9 copies, about 3 GB of text. The document must be refused before any of that
    // happens.
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><lolz>&lol9;</lolz>";
    // Expanding this entity would read a local file into the document.
    const std::string external = R"(<!DOCTYPE r [<!ENTITY e SYSTEM "file:///etc/passwd">]><r>&e;</r>)";
    for (const std::string& text : {laughs, external}) {
        pugi::xml_document doc;
        const Status parsed = parse_document(doc, text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), "document type declarations are not allowed");
    }
}

TEST(XmlTree, TextOfAnElement) {
    pugi::xml_document doc;
    ASSERT_TRUE(parse_document(doc,
                               "<r><a>x<![CDATA[ <y> ]]>z<!-- c -->w</a><b><!-- c -->X</b><c> </c><d/>"
                               "<e><f/>t</e><g>a<?pi?>b</g></r>"));
    const pugi::xml_node r = doc.document_element();
    // CDATA joins the text around it, but the comment ends the run, so "w" is left out.
    EXPECT_EQ(first_text(r.child("a")), "x <y> z");
    EXPECT_EQ(first_text(r.child("b")), std::nullopt);  // a comment first
    EXPECT_EQ(first_text(r.child("c")), " ");
    EXPECT_EQ(first_text(r.child("d")), std::nullopt);
    // Only text that comes first counts; the "t" after the child element is not found.
    EXPECT_EQ(first_text(r.child("e")), std::nullopt);
    // A processing instruction ends the run as a comment does.
    EXPECT_EQ(first_text(r.child("g")), "a");
}

TEST(XmlTree, ParsedInTheBufferItself) {
    std::string buffer = "<r><a>x &amp; y</a></r>";
    // Taken before parsing, to show that the decoded value still lies inside the caller's buffer.
    // The buffer is declared before the document and so outlives the nodes that point into it.
    const char* const start = buffer.data();
    pugi::xml_document doc;
    ASSERT_TRUE(parse_document_in_place(doc, buffer));
    const auto text = doc.document_element().child("a").first_child();
    EXPECT_STREQ(text.value(), "x & y");
    EXPECT_TRUE(text.value() >= start && text.value() < start + buffer.size());
    std::string doctype = "<!DOCTYPE r><r/>";
    pugi::xml_document refused;
    EXPECT_EQ(parse_document_in_place(refused, doctype).error(), "document type declarations are not allowed");
}

TEST(XmlTree, NamespacesAndDepth) {
    pugi::xml_document doc;
    // Covers a default namespace switched off with xmlns="", a prefix bound anew on the element
    // that uses it, a prefix never declared, which resolves to nothing, and the built-in xml
    // prefix.
    ASSERT_TRUE(parse_document(doc, R"(<r xmlns="urn:d" xmlns:p="urn:p"><p:a><b xmlns="urn:b"><c xmlns=""/>)"
                                    R"(<p:d xmlns:p="urn:q"/><q:e/><xml:f/></b></p:a></r>)"));
    std::vector<std::string> found;
    for_each_element(doc, [&](const pugi::xml_node& e) {
        found.push_back(std::string(local_name(e)) + "=" + std::string(namespace_uri(e)));
    });
    EXPECT_EQ(found, (std::vector<std::string>{"r=urn:d", "a=urn:p", "b=urn:b", "c=", "d=urn:q",
                                               "e=", "f=http://www.w3.org/XML/1998/namespace"}));
    const pugi::xml_node r = doc.document_element();
    // The root counts as level 1, so r, p:a, b and c make 4 levels.
    EXPECT_FALSE(nests_deeper_than(r, 4));
    EXPECT_TRUE(nests_deeper_than(r, 3));
}

}  // namespace
}  // namespace qv::xml
