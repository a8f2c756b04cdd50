#include "Interface/Common/MapWidget.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#ifdef VESK_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

#include "Interface/Common/GPSPreviewWidget.h"
#include "InterfaceCore/ControlPoints/CameraMapPage.h"
#include "VeskCore/Logger.h"

QString MapWidget::defaultScriptPath() { return QStringLiteral("/usr/share/javascript/openlayers/OpenLayers.js"); }

MapWidget::MapWidget(QWidget* parent)
    : QWidget(parent), mGpsPreview(new GPSPreviewWidget), mLoadingWidget(new QWidget),
      mTimeoutTimer(new QTimer(this)), mScriptPath(defaultScriptPath())
{
#ifdef VESK_HAVE_WEBENGINE
    mWebView = new QWebEngineView;
    mWebView->setContentsMargins(0, 0, 0, 0);
    mWebView->hide();
    // The page is a local file; its tiles come from the tile server.
    mWebView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    mWebView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(mWebView, &QWebEngineView::loadFinished, this, &MapWidget::onLoadFinished);
    connect(mWebView, &QWebEngineView::renderProcessTerminated, this, [this] {
        VeskCore::logLine("The map's page stopped; showing the plain preview.");
        mTimeoutTimer->stop();
        showPreview();
    });
#endif
    mGpsPreview->hide();

    auto* loadingLayout = new QVBoxLayout(mLoadingWidget);
    loadingLayout->addSpacing(100);
    auto* loadingText = new QLabel(tr("Loading GPS coordinates..."));
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addSpacing(100);

    mTimeoutTimer->setSingleShot(true);
    mTimeoutTimer->setInterval(kLoadTimeoutMs);
    connect(mTimeoutTimer, &QTimer::timeout, this, &MapWidget::onTimeoutTimerTimeout);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLoadingWidget);
    if (mWebView)
        layout->addWidget(mWebView);
    layout->addWidget(mGpsPreview);
}

MapWidget::~MapWidget() = default;

bool MapWidget::isMapShown() const
{
#ifdef VESK_HAVE_WEBENGINE
    return mWebView && mWebView->isVisibleTo(this);
#else
    return false;
#endif
}

void MapWidget::setCameras(const QVector<CameraGpsEntry>& cameras)
{
    if (cameras.isEmpty()) {
        if (mWebView)
            mWebView->hide();
        return;
    }
    const CameraMapPage page(cameras, QUrl::fromLocalFile(mScriptPath).toString(QUrl::FullyEncoded));
    mHtml = page.html();

    QVector<GPSPreviewWidget::Record> records;
    records.reserve(cameras.size());
    for (const CameraGpsEntry& camera : cameras)
        records.append({camera.name, camera.latitude, camera.longitude});
    mGpsPreview->setCameras(records);

    if (!mWebView) {
        onLoadFinished(false);
        return;
    }
    if (!QFileInfo(mScriptPath).isFile()) {
        VeskCore::logLine("The map script ", mScriptPath.toStdString(), " is missing; showing the plain preview.");
        onLoadFinished(false);
        return;
    }
    // A file rather than setHtml: a page with many thumbnails is larger than
    // the 2 MB a data URL may hold.
    if (!mPageFolder)
        mPageFolder = std::make_unique<QTemporaryDir>();
    QFile file(mPageFolder->isValid() ? mPageFolder->filePath(QStringLiteral("map.html")) : QString());
    if (!mPageFolder->isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(mHtml.toUtf8()) < 0 || !file.flush()) {
        VeskCore::logLine("The map's page could not be written; showing the plain preview.");
        onLoadFinished(false);
        return;
    }
    file.close();
#ifdef VESK_HAVE_WEBENGINE
    mTimeoutTimer->start();
    mWebView->load(QUrl::fromLocalFile(file.fileName()));
    mWebView->repaint();
#endif
}

void MapWidget::onLoadFinished(bool ok)
{
    mTimeoutTimer->stop();
    if (!ok || !mWebView) {
        showPreview();
        return;
    }
#ifdef VESK_HAVE_WEBENGINE
    // A page without its script loads too: it counts when its map was made.
    QPointer<MapWidget> self(this);
    mWebView->page()->runJavaScript(QStringLiteral("typeof mapReady !== 'undefined' && mapReady === true"),
                                    [self](const QVariant& ready) {
                                        if (!self)
                                            return;
                                        if (ready.toBool()) {
                                            self->showMap();
                                        } else {
                                            VeskCore::logLine("The map could not be set up; showing the plain "
                                                              "preview.");
                                            self->showPreview();
                                        }
                                    });
#endif
}

void MapWidget::onTimeoutTimerTimeout()
{
    if (mWebView)
        mWebView->hide();
    mGpsPreview->show();
    mLoadingWidget->hide();
    emit pageShown(false);
}

void MapWidget::showMap()
{
    mLoadingWidget->hide();
    mGpsPreview->hide();
    if (mWebView)
        mWebView->show();
    emit pageShown(true);
}

void MapWidget::showPreview()
{
    mLoadingWidget->hide();
    if (mWebView)
        mWebView->hide();
    mGpsPreview->show();
    emit pageShown(false);
}
