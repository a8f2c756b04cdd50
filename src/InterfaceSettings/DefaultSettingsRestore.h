#pragma once
// Brings a settings store back to the embedded defaults, in one of two
// ways: the full reset also resets the appearance (the Dark Grey style
// sheet, the tool-bar icon size and font size of the defaults) and forgets
// the recently opened projects; the other keeps the user's folders, the web
// services' and network settings, the recent projects and the appearance.
// Both then record the running version and the project file's description
// and extension. Only the store changes: what the windows show of it (style
// sheet, font, tool bars, recent-projects menu) is the caller's.
#include <QString>

class SettingsQt;

class DefaultSettingsRestore {
public:
    static void apply(SettingsQt& settings, bool resetAppearance, const QString& version,
                      const QString& applicationName);
};
