/*
 * Reads key and value pairs from a settings XML file, grades them against the expected keys and
 * copies the accepted ones into a store. loadSettingsCategoryFile() runs the whole path: it reads
 * the entries, builds the expected keys from the store, compares the two and writes the values.
 * The comparison works on plain maps and pairs, so it needs neither a file nor a store. Statuses
 * travel as int and are turned into display text separately.
 */
#include "InterfaceCore/SettingsEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include "InterfaceSettings/SettingsQt.h"

namespace {

// constexpr lets the results serve as case labels in settingsEntryStatusText().
constexpr int entryStatus(SettingsEntryStatus status) { return static_cast<int>(status); }

} // namespace

SettingsEntries readSettingsEntries(const QString& fileName, const QString& category, bool* readable)
{
    SettingsEntries entries;
    // Cleared first, so the early return for a file that does not open already reports failure.
    if (readable)
        *readable = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QXmlStreamReader xml(&file);
    // The name of the most recently started Category, against which each Entry is matched.
    QString current;
    // Declared outside the loop so that an entry lacking an attribute finds the previous accepted
    // entry's text here; both are empty before the first one.
    std::string key, value;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("Category")) {
            current = attributes.value("name").toString();
        } else if (xml.name() == QLatin1String("Entry") && (category.isEmpty() || current == category) &&
                   !attributes.hasAttribute("hidden")) {
            if (attributes.hasAttribute("key"))
                key = attributes.value("key").toString().toStdString();
            if (attributes.hasAttribute("value"))
                value = attributes.value("value").toString().toStdString();
            entries.emplace_back(key, value);
        }
    }
    // A file that ends too early counts as an error too. The entries read before the error are
    // still returned.
    if (readable)
        *readable = !xml.hasError();
    return entries;
}

bool compareSettingsEntries(const std::map<std::string, int>& expected, const SettingsEntries& entries,
                            std::map<std::string, int>& statuses)
{
    statuses.clear();
    for (const auto& entry : entries) {
        // Tested before the repeat check, so an unexpected key stays Unknown however often it
        // occurs. With a required and b optional, the entries a, a, c give a MultipleValue, c
        // Unknown and b Optional, and the result is true.
        if (!expected.count(entry.first))
            statuses[entry.first] = entryStatus(SettingsEntryStatus::Unknown);
        else if (statuses.count(entry.first))
            statuses[entry.first] = entryStatus(SettingsEntryStatus::MultipleValue);
        else
            statuses[entry.first] = entryStatus(SettingsEntryStatus::Ok);
    }
    bool complete = true;
    for (const auto& [key, optional] : expected) {
        // A key that already has a status came from the file; only the absent ones are graded
        // below.
        if (statuses.count(key))
            continue;
        statuses[key] = optional ? entryStatus(SettingsEntryStatus::Optional) : entryStatus(SettingsEntryStatus::Miss);
        complete = complete && optional;
    }
    return complete;
}

bool loadSettingsCategoryFile(const QString& fileName, const QString& category, SettingsQt& store)
{
    const SettingsEntries entries = readSettingsEntries(fileName, category);
    std::map<std::string, int> expected;
    // Hidden keys are not expected, so a file entry for one is graded Unknown and its value is not
    // stored.
    for (const QString& key : store.categoryKeys(category))
        if (!store.isHidden(category, key))
            expected[key.toStdString()] = 1;
    std::map<std::string, int> statuses;
    const bool complete = compareSettingsEntries(expected, entries, statuses);
    for (const auto& [key, status] : statuses) {
        // Unknown keys are not the store's, and Miss or Optional keys have no value in the file to
        // take.
        if (status != entryStatus(SettingsEntryStatus::Ok) &&
            status != entryStatus(SettingsEntryStatus::MultipleValue))
            continue;
        // The scan runs in file order and stops at the first match, so for a repeated key the
        // first value wins and is written once.
        for (const auto& entry : entries)
            if (entry.first == key) {
                store.setValue(category.toStdString(), key, entry.second);
                break;
            }
    }
    return complete;
}

QString settingsEntryStatusText(int status)
{
    switch (status) {
    case entryStatus(SettingsEntryStatus::Ok):
        return QCoreApplication::translate("SettingsEntries", "Ok");
    case entryStatus(SettingsEntryStatus::Unknown):
        return QCoreApplication::translate("SettingsEntries", "Unkonwn");
    case entryStatus(SettingsEntryStatus::Miss):
        return QCoreApplication::translate("SettingsEntries", "Miss");
    case entryStatus(SettingsEntryStatus::Optional):
        return QCoreApplication::translate("SettingsEntries", "Optional");
    case entryStatus(SettingsEntryStatus::MultipleValue):
        return QCoreApplication::translate("SettingsEntries", "Multiple Value");
    // The status is a plain int, so values outside the enum can arrive here.
    default:
        return QString();
    }
}
