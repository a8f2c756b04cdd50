#include "Interface/Common/WebViews.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "VeskCore/Logger.h"

WebViews* WebViews::get()
{
    static WebViews* const views = []() -> WebViews* {
        QStringList candidates{QCoreApplication::applicationDirPath() + "/libvesk-webviews.so"};
#ifdef VESK_WEBVIEWS_MODULE
        candidates << QStringLiteral(VESK_WEBVIEWS_MODULE);
#endif
        for (const QString& path : candidates) {
            if (!QFileInfo(path).isFile())
                continue;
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
