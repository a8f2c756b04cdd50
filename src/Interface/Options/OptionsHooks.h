#pragma once
// What the options dialog asks of the application beyond the services
// value: the shell fills it; a hook left empty does nothing (or answers
// "failed" / empty).
#include <QString>

#include <functional>

class QObject;
class QTranslator;
class RenderDocument;

struct OptionsHooks {
    // The 3-D view's document (key bindings are reloaded into its active
    // viewport's camera controller); may give null.
    std::function<RenderDocument*()> renderDocument;
    std::function<void(int size)> setToolBarIconSize;
    std::function<QString()> logFolder;
    // The running instance's own log file, never deleted by the log cache.
    std::function<QString()> runningLogFile;
    // Sets the temporary folder up under Directories/Temp; false on failure.
    std::function<bool()> applyTemporaryFolder;
    // Every setting back to its factory default, the appearance with it.
    std::function<void()> restoreFactoryDefaults;
    // The program's translator for a language code; null when it cannot be
    // loaded. The caller owns it.
    std::function<QTranslator*(QObject* parent, const QString& code)> loadTranslator;
};
