#include "DozuViD/MiravelSettingsOverlay.h"

#include <algorithm>

namespace DozuViD {

MiravelSettingsOverlay::MiravelSettingsOverlay(const VeskCore::Settings* base) : mBase(base) {}

MiravelSettingsOverlay::~MiravelSettingsOverlay() = default;

const std::string* MiravelSettingsOverlay::own(const std::string& category, const std::string& key) const
{
    auto it = mValues.find(std::make_pair(category, key));
    return it == mValues.end() ? nullptr : &it->second;
}

bool MiravelSettingsOverlay::overrides(const std::string& category, const std::string& key) const
{
    return own(category, key) != nullptr;
}

void MiravelSettingsOverlay::setValue(const std::string& category, const std::string& key, const std::string& value)
{
    mValues[std::make_pair(category, key)] = value;
}

void MiravelSettingsOverlay::setValue(const std::string& category, const std::string& key, double value)
{
    setValue(category, key, formatDouble(value));
}

void MiravelSettingsOverlay::setValue(const std::string& category, const std::string& key, int value)
{
    setValue(category, key, formatInt(value));
}

void MiravelSettingsOverlay::setValue(const std::string& category, const std::string& key, bool value)
{
    setValue(category, key, formatBool(value));
}

std::string MiravelSettingsOverlay::getString(const std::string& category, const std::string& key) const
{
    if (const std::string* value = own(category, key))
        return *value;
    if (mBase && (mBase->contains(category, key) || mBase->hasDefault(category, key)))
        return mBase->getString(category, key);
    if (Settings::hasDefault(category, key) || !mBase)
        return Settings::getDefaultString(category, key);
    return mBase->getString(category, key);
}

bool MiravelSettingsOverlay::getBool(const std::string& category, const std::string& key) const
{
    return parseBool(getString(category, key));
}

int MiravelSettingsOverlay::getInt(const std::string& category, const std::string& key) const
{
    return parseInt(getString(category, key));
}

double MiravelSettingsOverlay::getDouble(const std::string& category, const std::string& key) const
{
    return parseDouble(getString(category, key));
}

bool MiravelSettingsOverlay::contains(const std::string& category, const std::string& key) const
{
    return own(category, key) || (mBase && mBase->contains(category, key));
}

std::vector<std::string> MiravelSettingsOverlay::keys(const std::string& category) const
{
    std::vector<std::string> result = mBase ? mBase->keys(category) : std::vector<std::string>();
    for (const auto& entry : mValues)
        if (entry.first.first == category)
            result.push_back(entry.first.second);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

bool MiravelSettingsOverlay::hasDefault(const std::string& category, const std::string& key) const
{
    return Settings::hasDefault(category, key) || (mBase && mBase->hasDefault(category, key));
}

std::string MiravelSettingsOverlay::getDefaultString(const std::string& category, const std::string& key) const
{
    if (Settings::hasDefault(category, key) || !mBase)
        return Settings::getDefaultString(category, key);
    return mBase->getDefaultString(category, key);
}

bool MiravelSettingsOverlay::getDefaultBool(const std::string& category, const std::string& key) const
{
    return parseBool(getDefaultString(category, key));
}

int MiravelSettingsOverlay::getDefaultInt(const std::string& category, const std::string& key) const
{
    return parseInt(getDefaultString(category, key));
}

double MiravelSettingsOverlay::getDefaultDouble(const std::string& category, const std::string& key) const
{
    return parseDouble(getDefaultString(category, key));
}

} // namespace DozuViD
