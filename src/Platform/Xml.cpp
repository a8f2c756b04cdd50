/*
 * Wraps a tinyxml2 document for parsing, navigating, editing and writing back as indented text.
 * Element handles are bare pointers into the document's tree, so clearing, parsing again or
 * destroying the document leaves them dangling. An empty handle answers with empty values and
 * ignores changes, which lets lookups be chained without a check at each step. loadFile() hands
 * its text to parse(), which does its own entity check before tinyxml2 builds the tree.
 */
#include "Platform/Xml.h"

#include <tinyxml2.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Platform {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::string XmlElement::name() const
{
    return mElement ? std::string(mElement->Name()) : std::string();
}

const char* XmlElement::attribute(const char* name) const
{
    return mElement ? mElement->Attribute(name) : nullptr;
}

std::vector<std::pair<std::string, std::string>> XmlElement::attributes() const
{
    std::vector<std::pair<std::string, std::string>> list;
    if (!mElement)
        return list;
    for (const tinyxml2::XMLAttribute* a = mElement->FirstAttribute(); a; a = a->Next())
        list.emplace_back(a->Name(), a->Value());
    return list;
}

std::string XmlElement::text() const
{
    // GetText() looks for text at the start of the element, so text that follows a child element
    // is not returned.
    const char* t = mElement ? mElement->GetText() : nullptr;
    return t ? std::string(t) : std::string();
}

XmlElement XmlElement::firstChild(const char* name) const
{
    return XmlElement(mElement ? mElement->FirstChildElement(name) : nullptr);
}

XmlElement XmlElement::child(const char* name, int index) const
{
    if (index < 0)
        return XmlElement();
    XMLElement* e = mElement ? mElement->FirstChildElement(name) : nullptr;
    // Index 2 takes two steps from the first match; an index past the last match ends on null and
    // gives an empty handle.
    for (int i = 0; e && i < index; ++i)
        e = e->NextSiblingElement(name);
    return XmlElement(e);
}

int XmlElement::childCount(const char* name) const
{
    int n = 0;
    for (XMLElement* e = mElement ? mElement->FirstChildElement(name) : nullptr; e;
         e = e->NextSiblingElement(name))
        ++n;
    return n;
}

XmlElement XmlElement::nextSibling(const char* name) const
{
    return XmlElement(mElement ? mElement->NextSiblingElement(name) : nullptr);
}

XmlElement XmlElement::appendChild(const char* name)
{
    if (!mElement)
        return XmlElement();
    // A tinyxml2 node can be inserted only into the document that created it, so the element comes
    // from this element's own document, which also owns its memory.
    XMLElement* e = mElement->GetDocument()->NewElement(name);
    mElement->InsertEndChild(e);
    return XmlElement(e);
}

void XmlElement::setAttribute(const char* name, const std::string& value)
{
    if (mElement)
        mElement->SetAttribute(name, value.c_str());
}

void XmlElement::setText(const std::string& text)
{
    if (mElement)
        mElement->SetText(text.c_str());
}

// The first argument turns on entity decoding, so the tree holds "&" where the file has "&amp;"
// and writing must escape again.
XmlDocument::XmlDocument() : mDoc(new XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE)) {}

XmlDocument::~XmlDocument() { delete mDoc; }

namespace {

// tinyxml2 reports the line of the construct that failed; the column is taken
// as the first non-blank character of that line.
int columnOfLine(const std::string& text, int line)
{
    if (line <= 0)
        return 0;
    std::size_t pos = 0;
    for (int l = 1; l < line; ++l) {
        pos = text.find('\n', pos);
        if (pos == std::string::npos)
            return 0;
        ++pos;
    }
    int column = 1;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
        ++column;
    }
    return column;
}

bool hasElement(const XMLDocument& doc) { return doc.FirstChildElement() != nullptr; }

// The DOM keeps unknown entity references as text; XML requires them to be
// declared, and only the predefined ones and character references are.
bool findUndefinedEntity(const std::string& text, int& line, int& column)
{
    // The semicolon is part of each name, so "&amp" without one is rejected.
    static const char* known[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    line = 1;
    column = 1;
    auto step = [&](char c) {
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* closer = nullptr;
        // An ampersand inside a comment or CDATA section is plain text, so both are skipped whole
        // while lines and columns are still counted.
        if (c == '<' && text.compare(i, 4, "<!--") == 0)
            closer = "-->";
        else if (c == '<' && text.compare(i, 9, "<![CDATA[") == 0)
            closer = "]]>";
        if (closer) {
            // Searching from i + 4 keeps the dashes of "<!--" from counting as part of the closing
            // "-->".
            const std::size_t end = text.find(closer, i + 4);
            // An unterminated section runs to the end of the text, which leaves the error to
            // tinyxml2.
            const std::size_t stop = end == std::string::npos ? text.size() : end + 3;
            for (; i < stop; ++i)
                step(text[i]);
            // The loop's own ++i then lands on the first character after the section.
            --i;
            continue;
        }
        if (c == '&') {
            bool ok = false;
            for (const char* k : known)
                ok = ok || text.compare(i + 1, std::strlen(k), k) == 0;
            if (!ok && i + 1 < text.size() && text[i + 1] == '#') {
                std::size_t j = i + 2;
                const bool hexForm = j < text.size() && text[j] == 'x';
                if (hexForm)
                    ++j;
                const std::size_t digits = j;
                while (j < text.size() && (hexForm ? std::isxdigit(static_cast<unsigned char>(text[j]))
                                                   : std::isdigit(static_cast<unsigned char>(text[j]))))
                    ++j;
                // Needs at least one digit and the semicolon: "&#65;" and "&#x41;" pass, "&#;" and
                // "&#x;" do not.
                ok = j > digits && j < text.size() && text[j] == ';';
            }
            if (!ok)
                return true;
        }
        step(c);
    }
    return false;
}

} // namespace

bool XmlDocument::parse(const std::string& input, XmlError* error)
{
    std::string text = input;
    // Removes a UTF-8 byte order mark, so that columns on the first line count from the first real
    // character.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    // Cleared before the entity check, so a rejected text does not leave the previous document in
    // place.
    mDoc->Clear();
    int entityLine = 0, entityColumn = 0;
    if (findUndefinedEntity(text, entityLine, entityColumn)) {
        if (error) {
            error->description = "Undefined entity reference.";
            error->line = entityLine;
            error->column = entityColumn;
        }
        return false;
    }
    tinyxml2::XMLError rc = mDoc->Parse(text.c_str(), text.size());
    // tinyxml2 also accepts a text holding just a declaration or comments; here that counts as an
    // empty document.
    if (rc == tinyxml2::XML_SUCCESS && hasElement(*mDoc))
        return true;
    if (error) {
        if (rc == tinyxml2::XML_SUCCESS || rc == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
            error->description = "Document is empty or has no element.";
            error->line = 1;
            error->column = 1;
        } else {
            error->description = mDoc->ErrorStr() ? mDoc->ErrorStr() : "XML error";
            error->line = mDoc->ErrorLineNum();
            error->column = columnOfLine(text, error->line);
        }
    }
    // Comes after the error text and line were read, because Clear() resets them; it also discards
    // a partly built tree.
    mDoc->Clear();
    return false;
}

bool XmlDocument::loadFile(const std::string& path, XmlError* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Returns before parse(), so the document keeps its earlier content; line and column 0
        // mean there is no position.
        if (error) {
            error->description = "Cannot open file.";
            error->line = 0;
            error->column = 0;
        }
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), error);
}

void XmlDocument::clear() { mDoc->Clear(); }

XmlElement XmlDocument::firstChild(const char* name) const
{
    return XmlElement(mDoc->FirstChildElement(name));
}

XmlElement XmlDocument::appendChild(const char* name)
{
    XMLElement* e = mDoc->NewElement(name);
    mDoc->InsertEndChild(e);
    return XmlElement(e);
}

std::string xmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Works on one character at a time, so the ampersands it writes are not escaped again: "a<b&c"
    // becomes "a&lt;b&amp;c".
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// Writes one element and, by recursion, its child elements, with one tab per level of depth.
void writeElement(std::string& out, const XMLElement* e, int depth)
{
    out.append(static_cast<std::size_t>(depth), '\t');
    out += '<';
    out += e->Name();
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
        out += ' ';
        out += a->Name();
        out += "=\"";
        out += xmlEscape(a->Value());
        out += '"';
    }
    const XMLElement* child = e->FirstChildElement();
    const char* text = e->GetText();
    if (!child && !text) {
        out += "/>\n";
        return;
    }
    out += '>';
    // Text stays on the line of its tags, since a line break or indent would become part of it
    // when read back with whitespace preserved.
    if (!child) {
        out += xmlEscape(text);
    } else {
        out += '\n';
        for (; child; child = child->NextSiblingElement())
            writeElement(out, child, depth + 1);
        out.append(static_cast<std::size_t>(depth), '\t');
    }
    out += "</";
    out += e->Name();
    out += ">\n";
}

} // namespace

std::string XmlDocument::toString() const
{
    // The text starts with the UTF-8 byte order mark, which parse() strips again on reading.
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n";
    for (const XMLElement* e = mDoc->FirstChildElement(); e; e = e->NextSiblingElement())
        writeElement(out, e, 0);
    return out;
}

} // namespace Platform
