#pragma once
// The engine settings (category "Miravel") read by keypoint extraction,
// image matching and view clustering, with the values of the embedded
// default settings. A getter returns the stored value, else the store's
// default, else the value of this table; a null store gives the table's
// value.
#include <string>

namespace VeskCore {
class Settings;
}

namespace DozuViD {

class MiravelDefaults {
public:
    static const char* const kCategory;

    static bool getBool(const VeskCore::Settings* settings, const std::string& key);
    static int getInt(const VeskCore::Settings* settings, const std::string& key);
    static double getDouble(const VeskCore::Settings* settings, const std::string& key);
    // Workspace/"TempPath"; empty when unset.
    static std::string getTempPath(const VeskCore::Settings* settings);

    // Enters the table as the store's defaults where it has none.
    static void install(VeskCore::Settings& settings);
    // Text of the table's default; empty for an unknown key.
    static std::string defaultText(const std::string& key);
};

} // namespace DozuViD
