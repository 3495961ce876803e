// The one-pass XML reader: its events, what it decodes, and what it refuses.
#include "core/xml/pull_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::test {
namespace {

using Event = xml::PullReader::Event;

// The events of a document as one line: <name for a start, >name for an end, "text" for a text, or
// the error.
std::string events_of(std::string document) {
    // The document is taken by value, so the reader works on a copy that lives as long as it does.
    xml::PullReader reader(document.data(), document.size());
    std::string out;
    // An empty-element tag yields both a start and an end, so "<b/>" adds "<b>b". Names and texts
    // are copied out before the next call to next().
    for (;;) {
        switch (reader.next()) {
            case Event::Start:
                out += "<" + std::string(reader.name());
                break;
            case Event::End:
                out += ">" + std::string(reader.name());
                break;
            case Event::Text:
                out += "\"" + std::string(reader.text()) + "\"";
                break;
            case Event::Done:
                return out;
            case Event::Error:
                // The events gathered so far are dropped, so a refused document compares by its
                // message alone.
                return "error: " + reader.error();
        }
    }
}

TEST(PullReader, EventsInDocumentOrder) {
    struct Case {
        std::string_view document, events;
    };
    // Each run of text is its own event: a comment or a CDATA boundary splits it, and an empty
    // CDATA section still gives an empty text. Blank text outside the elements is reported too,
    // while the byte order mark, the declaration, comments and processing instructions leave no
    // trace. Line ends become a single line feed: "1\r\n2\r3\n" reads as "1\n2\n3\n".
    const Case cases[] = {
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><a x='1' y = \"2\"><b/>t</a>\n<?pi x?>",
         "\"\n\"<a<b>b\"t\">a\"\n\""},
        {"<p:a xmlns:p=\"u\"><p:b>1</p:b ></p:a>", "<p:a<p:b\"1\">p:b>p:a"},
        {"<a>x<!-- c -->y<![CDATA[<z>&amp;]]><![CDATA[]]></a>", "<a\"x\"\"y\"\"<z>&amp;\"\"\">a"},
        {"<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x20AC;&#x1F600;</a>", "<a\"<>&'\"A\u20ac\U0001F600\">a"},
        {"<a>1\r\n2\r3\n</a>", "<a\"1\n2\n3\n\">a"},
        {"<a> </a>", "<a\" \">a"},
        {"<a b=\"&lt;&#x41;\" c='<'/>", "<a>a"},
        // What the tree parser takes besides: more than one element and text beside them, references
        // that name nothing (kept as written, never as bytes that are no UTF-8).
        {"x<a/> <![CDATA[y]]><b/>", "\"x\"<a>a\" \"\"y\"<b>b"},
        {"<a>a & b&e;&amp&#0;&#xD800;&#x110000;&#;&LT;</a>", "<a\"a & b&e;&amp&#0;&#xD800;&#x110000;&#;&LT;\">a"},
        {"<\xC3\xA9l\xC3\xA9ment/>", "<\xC3\xA9l\xC3\xA9ment>\xC3\xA9l\xC3\xA9ment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(events_of(std::string(c.document)), c.events);
    }
}

TEST(PullReader, RefusesWhatIsNotOneWellFormedDocument) {
    struct Case {
        std::string_view document, error;
    };
    // Offsets count bytes from 0. An unclosed comment, CDATA section or attribute value is
    // reported where it opens, an unclosed element at the end of the document: "<a>" gives 3. In
    // the case with two attributes, offset 8 is the "c" that directly follows the closing quote.
    // The refusal of a document type carries no offset.
    const Case cases[] = {
        {"", "no document element at offset 0"},
        {"  <!-- only -->", "no document element at offset 15"},
        {"<a>", "unexpected end of the document: an element is not closed at offset 3"},
        {"<a></b>", "end tag does not match the start tag at offset 3"},
        {"<a></a></a>", "end tag without a start tag at offset 7"},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "document type declarations are not allowed"},
        {"<a><!DOCTYPE a></a>", "document type declarations are not allowed"},
        {"<a b=\"1\"c=\"2\"/>", "white space expected before an attribute at offset 8"},
        {"<a b/>", "\"=\" expected after an attribute name at offset 4"},
        {"<a b=1/>", "quoted attribute value expected at offset 5"},
        {"<a b=\"1/>", "unexpected end of the document in an attribute value at offset 5"},
        {"<1a/>", "invalid start tag at offset 0"},
        {"<a><!-- c </a>", "unexpected end of the document in a comment at offset 3"},
        {"<a><![CDATA[x</a>", "unexpected end of the document in a CDATA section at offset 3"},
        {"<a><!ELEMENT a></a>", "invalid markup at offset 3"},
        {"<a", "unexpected end of the document in a start tag at offset 2"},
        {"<a/", "invalid start tag at offset 2"},
        {"<a></a", "invalid end tag at offset 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(events_of(std::string(c.document)), "error: " + std::string(c.error));
    }
}

TEST(PullReader, DeepNestingNeedsNoRecursion) {
    // A reader that called itself for each level would need 200000 nested stack frames here.
    const int depth = 200000;
    std::string document;
    for (int i = 0; i < depth; ++i)
        document += "<a>";
    for (int i = 0; i < depth; ++i)
        document += "</a>";
    xml::PullReader reader(document.data(), document.size());
    int starts = 0;
    for (Event e = reader.next(); e != Event::Done; e = reader.next()) {
        // The loop stops only at Done, so the assertion is also what ends it when the reader
        // reports an error.
        ASSERT_NE(e, Event::Error) << reader.error();
        starts += e == Event::Start;
    }
    EXPECT_EQ(starts, depth);
}

}  // namespace
}  // namespace qv::test
