#pragma once
// Small XML document interface: parse a file into a tree, walk child
// elements by name, read attributes, build a document and write it as UTF-8
// with a byte-order mark, the declaration, one element per line and one tab
// per level of indentation.
#include <string>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace Platform {

struct XmlError {
    std::string description;
    int line = 0;
    int column = 0;
};

class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(tinyxml2::XMLElement* e) : mElement(e) {}

    bool isNull() const { return mElement == nullptr; }
    explicit operator bool() const { return mElement != nullptr; }

    std::string name() const;
    // Null when the attribute is missing.
    const char* attribute(const char* name) const;
    // Every attribute as (name, value), in document order.
    std::vector<std::pair<std::string, std::string>> attributes() const;
    // Text content, empty when there is none.
    std::string text() const;

    // First child element with the name (any element when name is null).
    XmlElement firstChild(const char* name = nullptr) const;
    // The index-th child element with the name, null when there are fewer.
    XmlElement child(const char* name, int index) const;
    int childCount(const char* name = nullptr) const;
    XmlElement nextSibling(const char* name = nullptr) const;

    XmlElement appendChild(const char* name);
    void setAttribute(const char* name, const std::string& value);
    void setText(const std::string& text);

    tinyxml2::XMLElement* raw() const { return mElement; }

private:
    tinyxml2::XMLElement* mElement = nullptr;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses the file (a leading byte-order mark is skipped). On failure the
    // error, when given, receives the description, line and column.
    bool loadFile(const std::string& path, XmlError* error = nullptr);
    bool parse(const std::string& text, XmlError* error = nullptr);

    // Empties the document; the written form always carries the declaration.
    void clear();
    XmlElement firstChild(const char* name = nullptr) const;
    XmlElement appendChild(const char* name);

    // The written form: BOM, <?xml version="1.0"?>, elements, LF line ends;
    // writers replace their file with it through an atomic output file.
    std::string toString() const;

private:
    tinyxml2::XMLDocument* mDoc;
};

// Escapes the five predefined entities.
std::string xmlEscape(const std::string& text);

} // namespace Platform
