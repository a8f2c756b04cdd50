#pragma once
// A settings store laid over another one: reads see this store's own values
// first and the base store's values and defaults behind them; writes stay
// here and never reach the base. The engine runs on one so that what its
// stages hand each other during a run is gone when the run ends.
#include <map>
#include <string>
#include <vector>

#include "VeskCore/Settings/Settings.h"

namespace DozuViD {

class MiravelSettingsOverlay : public VeskCore::Settings {
public:
    // base may be null: then only the overlay's own values exist.
    explicit MiravelSettingsOverlay(const VeskCore::Settings* base);
    ~MiravelSettingsOverlay() override;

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

    bool hasDefault(const std::string& category, const std::string& key) const override;
    std::string getDefaultString(const std::string& category, const std::string& key) const override;
    bool getDefaultBool(const std::string& category, const std::string& key) const override;
    int getDefaultInt(const std::string& category, const std::string& key) const override;
    double getDefaultDouble(const std::string& category, const std::string& key) const override;

    const VeskCore::Settings* base() const { return mBase; }
    // Forgets every value written here.
    void clear() { mValues.clear(); }
    bool overrides(const std::string& category, const std::string& key) const;

private:
    const std::string* own(const std::string& category, const std::string& key) const;

    const VeskCore::Settings* mBase;
    std::map<std::pair<std::string, std::string>, std::string> mValues;
};

} // namespace DozuViD
