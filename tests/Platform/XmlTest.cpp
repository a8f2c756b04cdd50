/*
 * Checks that XML built through the wrapper is written in one exact layout, reads back with the
 * same content, and that bad input is refused with a usable error. Parsing is tried on literal
 * texts, loading on a temporary file and a path that does not exist.
 */
#include "Platform/Xml.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using Platform::XmlDocument;
using Platform::XmlElement;
using Platform::XmlError;

TEST(Xml, BuildsAndWritesTheFixedForm)
{
    XmlDocument doc;
    XmlElement root = doc.appendChild("Settings");
    XmlElement a = root.appendChild("Value");
    a.setAttribute("key", "a&b \"quoted\"");
    a.setText("1 < 2");
    root.appendChild("Empty");
    root.appendChild("Group").appendChild("Inner").setText("x");
    // An element with text stays on one line, one without content closes itself, and nested
    // elements go one tab deeper.
    EXPECT_EQ(doc.toString(), "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                              "<Settings>\n"
                              "\t<Value key=\"a&amp;b &quot;quoted&quot;\">1 &lt; 2</Value>\n"
                              "\t<Empty/>\n"
                              "\t<Group>\n"
                              "\t\t<Inner>x</Inner>\n"
                              "\t</Group>\n"
                              "</Settings>\n");

    // What is written reads back, byte-order mark and all.
    VeskTest::TempFolder folder("vesk_xml");
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // loadFile reads it.
    std::ofstream(folder.path("s.xml"), std::ios::binary) << doc.toString();
    XmlDocument back;
    ASSERT_TRUE(back.loadFile(folder.path("s.xml")));
    const XmlElement value = back.firstChild("Settings").firstChild("Value");
    EXPECT_STREQ(value.attribute("key"), "a&b \"quoted\"");
    EXPECT_EQ(value.text(), "1 < 2");
    EXPECT_EQ(value.attribute("missing"), nullptr);
    EXPECT_EQ(back.firstChild().childCount(), 3);
    EXPECT_EQ(back.firstChild().child("Group", 0).firstChild("Inner").text(), "x");
    // The index counts from zero among children of that name, so 1 asks for a second Group and
    // yields a null element.
    EXPECT_TRUE(back.firstChild().child("Group", 1).isNull());
    EXPECT_EQ(back.firstChild().firstChild("Value").nextSibling().name(), "Empty");
}

TEST(Xml, RefusalsSayWhereTheyFailed)
{
    const struct {
        const char* text;
        // Counted from 1; zero, like a null description, leaves that detail unchecked for the
        // mismatched tags.
        int line;
        const char* description; // start of it, when fixed here
    } cases[] = {
        {"", 1, "Document is empty or has no element."},
        {"<?xml version=\"1.0\"?>\n", 1, "Document is empty or has no element."},
        {"<a>\n  <b>&unknown;</b>\n</a>\n", 2, "Undefined entity reference."},
        {"<a>\n<b>\n</a>\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        XmlDocument doc;
        XmlError error;
        EXPECT_FALSE(doc.parse(c.text, &error)) << c.text;
        EXPECT_FALSE(error.description.empty()) << c.text;
        if (c.description)
            EXPECT_EQ(error.description, c.description) << c.text;
        if (c.line)
            EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_TRUE(doc.firstChild().isNull());
    }
    XmlDocument doc;
    // Decimal 65 is A and hexadecimal 42 is B; the undefined entity does no harm inside a comment,
    // which adds nothing to the text.
    EXPECT_TRUE(doc.parse("<a>&amp;&#65;&#x42;<!-- &nope; --></a>"));
    EXPECT_EQ(doc.firstChild("a").text(), "&AB");
    XmlError error;
    EXPECT_FALSE(doc.loadFile("/no/such/file.xml", &error));
    EXPECT_EQ(error.description, "Cannot open file.");
}
