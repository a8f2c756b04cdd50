// The web views module (libvesk-webviews.so, Interface/Common/WebViews.h):
// compiled only into the module, which alone links Qt WebEngine; in the
// Interface library this file is empty.
#ifdef VESK_WEBVIEWS_MODULE_BUILD
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "Interface/Common/WebViews.h"

namespace {

class WebEngineViews : public WebViews {
public:
    QWidget* create(QWidget* parent, bool localPages) override
    {
        auto* view = new QWebEngineView(parent);
        if (localPages) {
            view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
            view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        }
        return view;
    }

    void load(QWidget* view, const QUrl& url) override
    {
        if (auto* web = qobject_cast<QWebEngineView*>(view))
            web->load(url);
    }

    void runJavaScript(QWidget* view, const QString& script, std::function<void(const QVariant&)> done) override
    {
        if (auto* web = qobject_cast<QWebEngineView*>(view))
            web->page()->runJavaScript(script, [done](const QVariant& value) { done(value); });
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) WebViews* veskWebViews()
{
    static WebEngineViews views;
    return &views;
}
#endif
