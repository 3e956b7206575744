/*
 * Compares the depth that xml_nesting::Depth counts in raw text with the depth of the tree TinyXML
 * builds from the same text. Where TinyXML parses without error, both must equal the expected
 * number. After a parse error the tree may be shallower than the count but not deeper, so a limit
 * placed on the count also bounds the parser's nesting.
 */
#include "foundation/xml_nesting.h"

#include "foundation/tests/file_test_helpers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>

namespace {

using foundation_tests::NestedElements;

// The depth of the elements TinyXML built, however far it got.
int ParsedDepth(const TiXmlNode& node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
        deepest = std::max(deepest, ParsedDepth(*child));
    // Only elements add a level; the document node passes on the depth of its children. For
    // <a><b/></a>, b gives 1, a gives 2 and the document stays at 2.
    return node.ToElement() ? deepest + 1 : deepest;
}

TEST(XmlNestingTest, CountsWhatTinyXmlNests)
{
    struct Case
    {
        const char* name;
        std::string text;
        int depth;
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"root alone", "<a/>", 1},
        {"siblings and children", "<?xml version=\"1.0\" ?><a><b/><c><d/></c><e></e></a>", 3},
        {"300 deep", NestedElements(300), 300},
        {"text with '>'", "<a>1 > 0 <b>x</b></a>", 2},
        {"names in the 8-bit code page", "<\xD0\xE0><\xE1/></\xD0\xE0>", 2},
        {"tags inside a comment", "<a><!-- <b><c><d> --></a>", 1},
        {"tags inside CDATA", "<a><![CDATA[<b><c>]]></a>", 1},
        {"'>' and '/>' inside quoted values", "<a x=\"/>\" y='<b>'><c z=\">\"/></a>", 2},
        {"doctype", "<!DOCTYPE a><a><b/></a>", 2},
        {"a quote does not hide tags after an instruction", "<?pi \"?><a><b/></a>\"?>", 2},
        {"a quote does not hide tags after a declaration", "<?xml a=\" ?><a><b/></a>\" ?>", 2},
        {"a quoted version may hold '>'", "<?xml version=\"><!--\" ?><a><b/></a><!-- -->", 2},
        {"end tags before the root", "</a></a><a><b/></a>", 2},
        {"blank after '<'", "< a><b/>", 1},
        {"unterminated value", "<a x=\"<b><c>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xml_nesting::Depth(c.text), c.depth);
        TiXmlDocument document;
        // The legacy encoding makes TinyXML take bytes such as \xD0 one by one and not as parts of
        // UTF-8 sequences.
        document.Parse(c.text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        if (document.Error())
            EXPECT_LE(ParsedDepth(document), c.depth);
        else
            EXPECT_EQ(ParsedDepth(document), c.depth);
    }
}

} // namespace
