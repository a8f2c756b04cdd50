/*
 * Keeps settings as text in a sorted map and moves them to and from an XML file. Typed setters
 * format their value and end in the string setter; typed getters parse the stored text or fall
 * back to the defaults held by the base class. Reading merges file entries into the map through
 * the same string setter, so load() clears the map first. Defaults are not written by save().
 */
#include "VeskCore/Settings/SettingsXml.h"

#include "Platform/Xml.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <filesystem>

namespace VeskCore {

SettingsXml::SettingsXml(const std::string& fileName)
{
    mFileName = fileName;
    // An empty name means a purely in-memory store. A failed read only logs a warning, and the
    // object stays usable with no stored values.
    if (!fileName.empty() && readFile(fileName) != ReadResult::Ok)
        logLine("Warning: Failed to load settings file from disk.");
}

SettingsXml::~SettingsXml() = default;

void SettingsXml::setValue(const std::string& category, const std::string& key, const std::string& value)
{
    mValues[makeKey(category, key)] = value;
}

void SettingsXml::setValue(const std::string& category, const std::string& key, double value)
{
    setValue(category, key, formatDouble(value));
}

void SettingsXml::setValue(const std::string& category, const std::string& key, int value)
{
    setValue(category, key, formatInt(value));
}

void SettingsXml::setValue(const std::string& category, const std::string& key, bool value)
{
    setValue(category, key, formatBool(value));
}

const std::string* SettingsXml::find(const std::string& category, const std::string& key) const
{
    auto it = mValues.find(makeKey(category, key));
    // Empty text counts as unset, so the getters use the default, although contains() still
    // reports the key as present.
    if (it == mValues.end() || it->second.empty())
        return nullptr;
    return &it->second;
}

bool SettingsXml::getBool(const std::string& category, const std::string& key) const
{
    const std::string* v = find(category, key);
    return v ? parseBool(*v) : getDefaultBool(category, key);
}

int SettingsXml::getInt(const std::string& category, const std::string& key) const
{
    const std::string* v = find(category, key);
    return v ? parseInt(*v) : getDefaultInt(category, key);
}

double SettingsXml::getDouble(const std::string& category, const std::string& key) const
{
    const std::string* v = find(category, key);
    return v ? parseDouble(*v) : getDefaultDouble(category, key);
}

std::string SettingsXml::getString(const std::string& category, const std::string& key) const
{
    const std::string* v = find(category, key);
    return v ? *v : getDefaultString(category, key);
}

bool SettingsXml::contains(const std::string& category, const std::string& key) const
{
    return mValues.count(makeKey(category, key)) != 0;
}

std::vector<std::string> SettingsXml::keys(const std::string& category) const
{
    std::vector<std::string> result;
    // Results are full "category/key" strings in map order, whereas defaultKeys() strips a named
    // category.
    for (const auto& entry : mValues)
        if (entry.first.compare(0, category.size(), category) == 0)
            result.push_back(entry.first);
    return result;
}

SettingsXml::ReadResult SettingsXml::readFile(const std::string& fileName)
{
    std::error_code ec;
    // The error_code overload does not throw on a file system error; such a path is reported as
    // Missing.
    if (!std::filesystem::exists(fileName, ec))
        return ReadResult::Missing;
    Platform::XmlDocument doc;
    Platform::XmlError error;
    if (!doc.loadFile(fileName, &error)) {
        logLine("XML Parsing error inside file '", fileName, "'. ", error.description, " At line ", error.line,
                ", column ", error.column, ".");
        return ReadResult::Malformed;
    }
    Platform::XmlElement root = doc.firstChild("Settings");
    // Well-formed XML without a Settings root is accepted and adds nothing.
    if (!root)
        return ReadResult::Ok;
    for (Platform::XmlElement cat = root.firstChild("Category"); cat; cat = cat.nextSibling("Category")) {
        const char* name = cat.attribute("name");
        if (!name || !*name)
            continue;
        for (Platform::XmlElement e = cat.firstChild("Entry"); e; e = e.nextSibling("Entry")) {
            const char* key = e.attribute("key");
            const char* value = e.attribute("value");
            // Empty values are skipped, so a key saved with empty text is absent after loading.
            // When a key occurs twice, the later entry wins.
            if (!key || !*key || !value || !*value)
                continue;
            setValue(std::string(name), std::string(key), std::string(value));
        }
    }
    return ReadResult::Ok;
}

bool SettingsXml::load(const std::string& fileName)
{
    mValues.clear();
    // The name is stored before reading, so getFileName() returns it even when the load fails.
    mFileName = fileName;
    const ReadResult r = readFile(fileName);
    if (r == ReadResult::Ok)
        return true;
    mValues.clear();
    // Only the missing case is logged here because readFile() has already reported a parse error
    // with its position.
    if (r == ReadResult::Missing)
        logLine("Failed to load settings file from disk");
    return false;
}

std::string SettingsXml::getFileName() const { return mFileName; }

void SettingsXml::reserved() {}

bool SettingsXml::save(const std::string& fileName) const
{
    Platform::XmlDocument doc;
    Platform::XmlElement root = doc.appendChild("Settings");
    std::string currentCategory;
    Platform::XmlElement category;
    // The sorted map keeps keys with the same "category/" prefix next to each other, so
    // remembering the current category is enough to write one element for each.
    for (const auto& entry : mValues) {
        const std::size_t at = entry.first.find('/');
        // Entries with an empty category or key are left out, as the reader would ignore them
        // anyway. The '/' must match separator().
        if (at == std::string::npos || at == 0 || at + 1 == entry.first.size())
            continue;
        // Splitting at the first '/' survives a round trip even if the category contains one:
        // "a/b" with key "c" is written as category "a", key "b/c", and joins to the same map key
        // on load.
        const std::string cat = entry.first.substr(0, at);
        if (!category || cat != currentCategory) {
            category = root.appendChild("Category");
            category.setAttribute("name", cat);
            currentCategory = cat;
        }
        Platform::XmlElement e = category.appendChild("Entry");
        e.setAttribute("key", entry.first.substr(at + 1));
        e.setAttribute("value", entry.second);
    }
    const std::string text = doc.toString();
    // The document is fully built in memory before any output starts, and a failed write reaches
    // the caller as the return value.
    return AtomicOutputFile::writeFile(fileName, text.data(), text.size());
}

} // namespace VeskCore
