#pragma once
// Abstract settings store: text values addressed by category and key, with a
// table of defaults that the typed getters fall back to.
#include <map>
#include <string>
#include <vector>

namespace VeskCore {

class Settings {
public:
    virtual ~Settings();

    virtual void setValue(const std::string& category, const std::string& key, const char* value);
    virtual void setValue(const std::string& category, const std::string& key, const std::string& value) = 0;
    virtual void setValue(const std::string& category, const std::string& key, double value) = 0;
    virtual void setValue(const std::string& category, const std::string& key, int value) = 0;
    virtual void setValue(const std::string& category, const std::string& key, bool value) = 0;
    virtual bool getBool(const std::string& category, const std::string& key) const = 0;
    virtual int getInt(const std::string& category, const std::string& key) const = 0;
    virtual double getDouble(const std::string& category, const std::string& key) const = 0;
    virtual std::string getString(const std::string& category, const std::string& key) const = 0;
    virtual bool contains(const std::string& category, const std::string& key) const = 0;
    virtual std::vector<std::string> keys(const std::string& category) const = 0;

    virtual void setDefault(const std::string& category, const std::string& key, const char* value);
    virtual void setDefault(const std::string& category, const std::string& key, const std::string& value);
    virtual void setDefault(const std::string& category, const std::string& key, double value);
    virtual void setDefault(const std::string& category, const std::string& key, int value);
    virtual void setDefault(const std::string& category, const std::string& key, bool value);
    virtual bool getDefaultBool(const std::string& category, const std::string& key) const;
    virtual int getDefaultInt(const std::string& category, const std::string& key) const;
    virtual double getDefaultDouble(const std::string& category, const std::string& key) const;
    virtual std::string getDefaultString(const std::string& category, const std::string& key) const;
    virtual bool hasDefault(const std::string& category, const std::string& key) const;
    virtual std::vector<std::string> defaultKeys(const std::string& category) const;
    virtual std::string makeKey(const std::string& category, const std::string& key) const;
    virtual std::string separator() const;

    // Text forms of values: decimal int, 6-significant-digit double, "1"/"0".
    static std::string formatInt(int value);
    static std::string formatDouble(double value);
    static std::string formatBool(bool value) { return value ? "1" : "0"; }
    // Readers of those forms: a number read from the start of the text (0 when
    // there is none); a bool is false exactly for "0" and "false".
    static int parseInt(const std::string& text);
    static double parseDouble(const std::string& text);
    static bool parseBool(const std::string& text) { return !(text == "0" || text == "false"); }

protected:
    std::string mFileName;

private:
    std::map<std::string, std::string> mDefaults;
};

} // namespace VeskCore
