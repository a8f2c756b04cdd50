#pragma once
// Web views (Qt WebEngine) made by a module loaded on first use, so that the
// program neither links nor loads WebEngine before a page is shown (it adds
// about 27 MB and a tenth of a second to every start otherwise). The module
// is libvesk-webviews.so beside the program, else the one the build made;
// without it (a build without WebEngine) there are no views.
#include <functional>

class QString;
class QUrl;
class QVariant;
class QWidget;

class WebViews {
public:
    virtual ~WebViews() = default;

    // The module's views; null when it cannot be loaded (logged once) or
    // no view can start in this process (unavailableReason).
    static WebViews* get();
    // Why no web view can start here, for the user; empty when one can. The
    // engine's sandbox refuses to run as root and the engine would end the
    // program: the program never turns the sandbox off (a user may, through
    // QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox in
    // QTWEBENGINE_CHROMIUM_FLAGS).
    static QString unavailableReason();
    static QString unavailableReason(bool root, bool sandboxDisabledByUser);

    // A view (a QWebEngineView); with localPages its local pages may read
    // local files and remote addresses.
    virtual QWidget* create(QWidget* parent, bool localPages) = 0;
    virtual void load(QWidget* view, const QUrl& url) = 0;
    // done gets the script's value (on the GUI thread, later).
    virtual void runJavaScript(QWidget* view, const QString& script, std::function<void(const QVariant&)> done) = 0;
};

// The module's entry point.
extern "C" WebViews* veskWebViews();
