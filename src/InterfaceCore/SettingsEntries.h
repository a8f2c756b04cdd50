#pragma once
// The entries of one category of a settings XML file, checked against the
// keys a store expects: each file entry is Ok (expected, first time),
// Unknown (not expected) or MultipleValue (expected, again); each expected
// key the file lacks is Miss (required) or Optional. Any thread.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class SettingsQt;

enum class SettingsEntryStatus : int { Ok = 0, Unknown = 1, Miss = 2, Optional = 3, MultipleValue = 4 };

using SettingsEntries = std::vector<std::pair<std::string, std::string>>;

// The (key, value) of every Entry of the category (any for an empty one)
// without a hidden attribute, in file order; an entry lacking an attribute
// repeats the previous entry's text for it. Reading stops at the first XML
// error. readable (may be null) is false when the file does not open or is
// not well-formed.
SettingsEntries readSettingsEntries(const QString& fileName, const QString& category, bool* readable = nullptr);

// expected: key to 0 (required) or 1 (optional). Fills statuses afresh
// (SettingsEntryStatus values); false when a required key is missing.
bool compareSettingsEntries(const std::map<std::string, int>& expected, const SettingsEntries& entries,
                            std::map<std::string, int>& statuses);

// Reads the category's entries into the store: every key the store holds
// in the category and does not mark hidden is expected (optional); the Ok
// and MultipleValue keys take their first value in the file. False when a
// required key is missing (never: all are optional).
bool loadSettingsCategoryFile(const QString& fileName, const QString& category, SettingsQt& store);

// "Ok", "Unkonwn", "Miss", "Optional", "Multiple Value" (translated); empty
// for another value.
QString settingsEntryStatusText(int status);
