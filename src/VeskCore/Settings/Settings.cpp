/*
 * Supplies the parts of a settings store that do not depend on how values are kept: conversion
 * between values and text, and the table of defaults. Typed defaults are formatted to text on the
 * way in and parsed on the way out, so one string map serves every type. Category and key are
 * joined into a single map key by makeKey(), which defaultKeys() takes apart again.
 */
#include "VeskCore/Settings/Settings.h"

#include "VeskCore/Assert.h"

#include <locale>
#include <sstream>

namespace VeskCore {

Settings::~Settings() = default;

std::string Settings::formatInt(int value) { return std::to_string(value); }

std::string Settings::formatDouble(double value)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot and leaves out digit grouping, so text
    // written under one user locale reads back under another.
    out.imbue(std::locale::classic());
    // Six digits lose precision beyond that: 1234567.0 becomes "1.23457e+06" and reads back as
    // 1234570.
    out.precision(6);
    out << value;
    return out.str();
}

int Settings::parseInt(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int value = 0;
    // Trailing text is ignored, so "12abc" gives 12. A number too large for int also fails the
    // extraction and gives 0, not the clamped value the stream stored.
    if (!(in >> value))
        return 0;
    return value;
}

double Settings::parseDouble(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    if (!(in >> value))
        return 0.0;
    return value;
}

void Settings::setValue(const std::string& category, const std::string& key, const char* value)
{
    // The explicit std::string selects the string overload; passing the pointer on would call this
    // same function without end. Null becomes empty text.
    setValue(category, key, std::string(value ? value : ""));
}

void Settings::setDefault(const std::string& category, const std::string& key, const char* value)
{
    setDefault(category, key, std::string(value ? value : ""));
}

void Settings::setDefault(const std::string& category, const std::string& key, const std::string& value)
{
    mDefaults[makeKey(category, key)] = value;
}

void Settings::setDefault(const std::string& category, const std::string& key, double value)
{
    setDefault(category, key, formatDouble(value));
}

void Settings::setDefault(const std::string& category, const std::string& key, int value)
{
    setDefault(category, key, formatInt(value));
}

void Settings::setDefault(const std::string& category, const std::string& key, bool value)
{
    setDefault(category, key, formatBool(value));
}

std::string Settings::getDefaultString(const std::string& category, const std::string& key) const
{
    auto it = mDefaults.find(makeKey(category, key));
    if (it != mDefaults.end())
        return it->second;
    VESK_ASSERT(false, "%s value not found", key.c_str());
    // Once past the assertion, this text still parses as false, 0 or 0.0 in the typed getters.
    return "0";
}

bool Settings::getDefaultBool(const std::string& category, const std::string& key) const
{
    return parseBool(getDefaultString(category, key));
}

int Settings::getDefaultInt(const std::string& category, const std::string& key) const
{
    return parseInt(getDefaultString(category, key));
}

double Settings::getDefaultDouble(const std::string& category, const std::string& key) const
{
    return parseDouble(getDefaultString(category, key));
}

bool Settings::hasDefault(const std::string& category, const std::string& key) const
{
    return mDefaults.count(makeKey(category, key)) != 0;
}

std::vector<std::string> Settings::defaultKeys(const std::string& category) const
{
    std::vector<std::string> result;
    const std::string sep = separator();
    for (const auto& entry : mDefaults) {
        const std::string& full = entry.first;
        if (category.empty()) {
            // An empty category lists everything, and these entries keep their category prefix.
            result.push_back(full);
            continue;
        }
        // The first separator ends the category, so "mesh/a/b" is key "a/b" of "mesh". The at + 1
        // below relies on a separator of one character.
        const std::size_t at = full.find_first_of(sep);
        if (at == std::string::npos)
            continue;
        if (full.compare(0, at, category) == 0 && at == category.size())
            result.push_back(full.substr(at + 1));
    }
    return result;
}

std::string Settings::makeKey(const std::string& category, const std::string& key) const
{
    return category + separator() + key;
}

std::string Settings::separator() const { return "/"; }

} // namespace VeskCore
