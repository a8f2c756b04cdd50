#pragma once
// In-memory settings store with an XML file form:
//   <Settings><Category name="..."><Entry key="..." value="..."/></Category></Settings>
#include "VeskCore/Settings/Settings.h"

namespace VeskCore {

class SettingsXml : public Settings {
public:
    explicit SettingsXml(const std::string& fileName = std::string());
    ~SettingsXml() override;

    using Settings::setValue;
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

    // Replaces every value with the file's. A missing or malformed file gives
    // false (a malformed one logs the line and column) and an empty store.
    virtual bool load(const std::string& fileName);
    virtual std::string getFileName() const;
    virtual void reserved();

    bool save(const std::string& fileName) const;

private:
    enum class ReadResult { Ok, Missing, Malformed };
    ReadResult readFile(const std::string& fileName);
    // The stored text, null when missing or empty.
    const std::string* find(const std::string& category, const std::string& key) const;

    std::map<std::string, std::string> mValues;
};

} // namespace VeskCore
