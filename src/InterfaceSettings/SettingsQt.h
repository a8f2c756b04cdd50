#pragma once
// The application's settings store: every value in memory under its full key
// ("Category/Key"), defaults, hidden, global and secret marks and numeric
// ranges read from settings XML files (the embedded ":/DefaultSettings.xml"
// first), and for the persistent store the user's ini files: the
// application's own and the organisation's shared "Common" file, which holds
// the global keys. Only construction and save touch those files.
//
// Texts cross the std::string interface as UTF-8 both ways. Secret keys
// (API keys, client secrets) are kept in memory only: neither save nor
// writeXml ever writes them.
#include <QColor>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

#include "VeskCore/Settings/Settings.h"

class QObject;
class SettingsValueWatcher;

class SettingsQt : public VeskCore::Settings {
public:
    // With loadDefaults the embedded defaults are read first (as defaults);
    // with persistent the known keys are then read from the ini files under
    // storageFolder (the application context's settings folder), which a
    // persistent store must be given.
    SettingsQt(bool persistent, bool loadDefaults, const QString& storageFolder = QString());
    // A working store holding the file's values (no defaults).
    explicit SettingsQt(const QString& fileName);
    // Not persistent: the source's marks and values, no defaults, ranges or
    // watchers.
    SettingsQt(const SettingsQt& other);
    // Not persistent; takes the source's marks and values and keeps its own
    // defaults, ranges, watchers and file name.
    SettingsQt& operator=(const SettingsQt& other);
    // Saves (when persistent) and deletes the watchers.
    ~SettingsQt() override;

    using VeskCore::Settings::setValue;
    void setValue(const std::string& category, const std::string& key, const std::string& value) override;
    void setValue(const std::string& category, const std::string& key, double value) override;
    void setValue(const std::string& category, const std::string& key, int value) override;
    void setValue(const std::string& category, const std::string& key, bool value) override;
    bool getBool(const std::string& category, const std::string& key) const override;
    int getInt(const std::string& category, const std::string& key) const override;
    double getDouble(const std::string& category, const std::string& key) const override;
    std::string getString(const std::string& category, const std::string& key) const override;
    bool contains(const std::string& category, const std::string& key) const override;
    std::vector<std::string> keys(const std::string& category) const override;

    void setBool(const std::string& category, const std::string& key, bool value) { setValue(category, key, value); }
    void setInt(const std::string& category, const std::string& key, int value) { setValue(category, key, value); }
    void setDouble(const std::string& category, const std::string& key, double value)
    {
        setValue(category, key, value);
    }
    void setQString(const std::string& category, const std::string& key, const QString& value);
    void setStringList(const std::string& category, const std::string& key, const QStringList& value);
    QStringList getStringList(const std::string& category, const std::string& key) const;
    QColor getColor(const std::string& category, const std::string& key) const;

    // The stored variant of a full key, invalid when absent.
    QVariant value(const QString& fullKey) const;
    // Distinct texts before the first "/" of the full keys, sorted.
    QStringList categories() const;
    // Empty category: every full key; else the key names of the category.
    QStringList categoryKeys(const QString& category) const;
    // Copies the source's values of a category (every value for an empty
    // one) into this store, without notifying watchers.
    void restoreCategory(const SettingsQt& source, const QString& category);
    void copyCategory(const SettingsQt& source, const QString& category) { restoreCategory(source, category); }
    void copyValuesFrom(const SettingsQt& source, const QString& category) { restoreCategory(source, category); }
    // Sets in the store every value of this one that the store lacks or
    // holds otherwise (its watchers told); returns how many.
    int commitChangesTo(SettingsQt& store) const;
    // As above for the values this one holds otherwise than since (a copy
    // taken earlier): what the store changed meanwhile stays.
    int commitChangesTo(SettingsQt& store, const SettingsQt& since) const;
    // Writes every value to the ini files when persistent; false when a
    // file could not be written.
    bool save();
    // Reads the values of the known keys persisted in the ini files under
    // the folder, as a persistent store starts; the store itself stays as
    // it is (a store that is not persistent never writes them back).
    void readPersistedValues(const QString& storageFolder);
    const QString& fileName() const { return mFileName; }
    bool isPersistent() const { return mPersistent; }
    // Empty unless persistent.
    const QString& storageFolder() const { return mStorageFolder; }

    // Marks and ranges.
    bool isHidden(const QString& category, const QString& key) const;
    bool isDefined(const QString& category, const QString& key) const { return isHidden(category, key); }
    void setHidden(const QString& category, const QString& key, bool hidden);
    bool isGlobal(const QString& category, const QString& key) const;
    bool isGlobal(const QString& fullKey) const { return mGlobal.contains(fullKey); }
    void setGlobal(const QString& category, const QString& key, bool global);
    bool isSecret(const QString& fullKey) const { return mSecret.contains(fullKey); }
    void setSecret(const QString& category, const QString& key, bool secret);
    bool getRange(const QString& category, const QString& key, double& minimum, double& maximum) const;
    bool isValueInRange(const QString& category, const QString& key, const QString& value) const;
    bool isInRange(const QString& category, const QString& key, const QString& value) const
    {
        return isValueInRange(category, key, value);
    }
    QString clampToRange(const QString& category, const QString& key, const QString& value) const;

    // Watchers.
    SettingsValueWatcher* valueWatcher(const QString& fullKey);
    // Calls onChange with the new value whenever the key is set, in the
    // context's thread, until the context is destroyed.
    QMetaObject::Connection connectValueChanged(const QString& fullKey, const QObject* context,
                                                std::function<void(const QVariant& value)> onChange);
    void notifyWatcher(const QString& fullKey);

    // Settings XML files. parseXml reads a file as defaults or as values
    // (a missing file changes nothing); writeXml writes the chosen categories
    // (all for an empty list) beside the target and renames it into place.
    void parseXml(const QString& fileName, bool asDefaults);
    bool writeXml(const QString& fileName, const QStringList& categories, bool includeHidden,
                  bool includeKeysWithoutDefault) const;

private:
    // Both forms above; since may be null.
    int commitChangesTo(SettingsQt& store, const SettingsQt* since) const;
    QString fullKey(const std::string& category, const std::string& key) const;
    void store(const QString& fullKey, const QVariant& value);
    void loadFromSystem(const QString& storageFolder);

    QString mFileName;
    QString mStorageFolder;
    QMap<QString, SettingsValueWatcher*> mWatchers;
    bool mPersistent = false;
    QSet<QString> mHidden;
    QSet<QString> mGlobal;
    QSet<QString> mSecret;
    QMap<QString, QVariant> mValues;
    QMap<QString, QPair<double, double>> mRanges;
};

// "-inf", "+inf" and "inf" as the extreme finite doubles, other texts as
// numbers; ok false for an empty text or no number.
double parseSettingsNumber(const QString& text, bool* ok);
QColor colorFromStdString(const std::string& text);
// Three numbers separated by white space; one that cannot be read is 0.
void parseVector3(const std::string& text, double out[3]);
