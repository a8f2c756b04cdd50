/*
 * Finds the web view provider in a library loaded at run time, so the program also runs without
 * it. get() first rules out a root process whose sandbox is still on, then loads the library once;
 * callers must expect null in either case.
 */
#include "Interface/Common/WebViews.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <unistd.h>

#include "VeskCore/Logger.h"

QString WebViews::unavailableReason(bool root, bool sandboxDisabledByUser)
{
    if (!root || sandboxDisabledByUser)
        return {};
    return QCoreApplication::translate("WebViews",
                                       "The web page cannot be shown while the program runs as root: the web view's "
                                       "sandbox does not run as root, and the program does not turn it off. Start the "
                                       "program as an ordinary user to see the page here.");
}

QString WebViews::unavailableReason()
{
    const bool disabled =
        !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(' ', Qt::SkipEmptyParts).contains("--no-sandbox");
    // The effective user decides, so a set-uid root start counts as root.
    return unavailableReason(::geteuid() == 0, disabled);
}

WebViews* WebViews::get()
{
    const QString reason = unavailableReason();
    if (!reason.isEmpty()) {
        static bool logged = false;
        if (!logged)
            VeskCore::logLine("No web view: ", reason.toStdString());
        logged = true;
        return nullptr;
    }
    // Runs once: a failure is remembered like a success and not tried again until the program
    // restarts.
    static WebViews* const views = []() -> WebViews* {
        QStringList candidates{QCoreApplication::applicationDirPath() + "/libvesk-webviews.so"};
#ifdef VESK_WEBVIEWS_MODULE
        candidates << QStringLiteral(VESK_WEBVIEWS_MODULE);
#endif
        for (const QString& path : candidates) {
            // The first file that exists decides. If it fails to load, the next candidate is not
            // tried.
            if (!QFileInfo(path).isFile())
                continue;
            // QLibrary's destructor does not unload the library, so the returned object's code
            // stays mapped after this scope.
            QLibrary module(path);
            using Entry = WebViews* (*)();
            if (auto entry = reinterpret_cast<Entry>(module.resolve("veskWebViews")))
                return entry();
            VeskCore::logLine("The web views could not be loaded: ", module.errorString().toStdString());
            return nullptr;
        }
        return nullptr;
    }();
    return views;
}
