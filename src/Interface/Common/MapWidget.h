#pragma once
// The cameras on a web map: OpenStreetMap tiles drawn by OpenLayers 2 (the
// script read from the libjs-openlayers file on disk) in a Qt WebEngine
// view (WebViews, loaded on first use), one marker per camera near the
// bulk of the project (CameraMapPage), its popup the camera's name and
// thumbnail.
//
// States: the loading text at first (and while the list is empty), the map
// once a page loaded, the plain GPSPreviewWidget when the page could not be
// had: no web views module, the script missing, the page failing to
// load or to set up its map, the page's process ending, or no answer within
// kLoadTimeoutMs. A new list loads a new page without returning to the
// loading text; the preview is refilled every time.
#include <memory>

#include <QString>
#include <QVector>
#include <QWidget>

#include "InterfaceCore/ControlPoints/CameraGpsEntry.h"

class GPSPreviewWidget;
class QTemporaryDir;
class QTimer;

class MapWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadTimeoutMs = 30000;

    explicit MapWidget(QWidget* parent = nullptr);
    ~MapWidget() override;

    // Builds and loads the page and refills the preview; an empty list
    // hides the map and leaves the loading text.
    void setCameras(const QVector<CameraGpsEntry>& cameras);

    // The OpenLayers script the page loads (defaultScriptPath() at first).
    void setScriptPath(const QString& path) { mScriptPath = path; }
    const QString& scriptPath() const { return mScriptPath; }
    static QString defaultScriptPath();

    // The QWebEngineView; null without the web views module.
    QWidget* webView() const { return mWebView; }
    GPSPreviewWidget* gpsPreview() const { return mGpsPreview; }
    QWidget* loadingWidget() const { return mLoadingWidget; }
    // Whether the web view is shown (visible to this widget).
    bool isMapShown() const;
    // The page of the last list (empty before one).
    const QString& pageHtml() const { return mHtml; }

public slots:
    void onLoadFinished(bool ok);
    void onTimeoutTimerTimeout();

private slots:
    void onPageProcessEnded();

signals:
    // A load ended: the map is shown (true) or the preview (false).
    void pageShown(bool map);

private:
    void showMap();
    void showPreview();

    QWidget* mWebView = nullptr;
    GPSPreviewWidget* mGpsPreview;
    QWidget* mLoadingWidget;
    QTimer* mTimeoutTimer;
    std::unique_ptr<QTemporaryDir> mPageFolder;
    QString mScriptPath;
    QString mHtml;
};
