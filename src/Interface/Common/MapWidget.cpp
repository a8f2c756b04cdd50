/*
 * Shows cameras on a web page's map or in a plain preview, falling back to the preview when the
 * page fails. setCameras fills the preview, writes the page to a temporary file, starts the timer
 * and loads the file; onLoadFinished then asks the page whether its map was made and ends in
 * showMap or showPreview. Missing prerequisites take the same route through onLoadFinished(false).
 * mWebView stays null without the web views module, so code that can run in that case tests it
 * first.
 */
#include "Interface/Common/MapWidget.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "Interface/Common/GPSPreviewWidget.h"
#include "Interface/Common/WebViews.h"
#include "InterfaceCore/ControlPoints/CameraMapPage.h"
#include "VeskCore/Logger.h"

QString MapWidget::defaultScriptPath() { return QStringLiteral("/usr/share/javascript/openlayers/OpenLayers.js"); }

MapWidget::MapWidget(QWidget* parent)
    : QWidget(parent), mGpsPreview(new GPSPreviewWidget), mLoadingWidget(new QWidget),
      mTimeoutTimer(new QTimer(this)), mScriptPath(defaultScriptPath())
{
    // The page is a local file; its tiles come from the tile server.
    if (WebViews* views = WebViews::get()) {
        mWebView = views->create(nullptr, true);
        mWebView->setContentsMargins(0, 0, 0, 0);
        mWebView->hide();
        // mWebView is held as a plain QWidget, so its signals are named as strings and matched at
        // run time; the compiler does not check these two lines.
        connect(mWebView, SIGNAL(loadFinished(bool)), this, SLOT(onLoadFinished(bool)));
        connect(mWebView, SIGNAL(renderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus, int)), this,
                SLOT(onPageProcessEnded()));
    }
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
    // The widgets were created without a parent; adding them to the layout makes them children of
    // this widget, which then deletes them.
    layout->addWidget(mLoadingWidget);
    if (mWebView)
        layout->addWidget(mWebView);
    layout->addWidget(mGpsPreview);
}

// Defined here because std::unique_ptr needs the complete QTemporaryDir to delete it, and the
// header only declares that class.
MapWidget::~MapWidget() = default;

// isVisibleTo ignores whether this widget itself is on screen, so the answer is right even inside
// a hidden window.
bool MapWidget::isMapShown() const { return mWebView && mWebView->isVisibleTo(this); }

void MapWidget::onPageProcessEnded()
{
    VeskCore::logLine("The map's page stopped; showing the plain preview.");
    mTimeoutTimer->stop();
    showPreview();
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

    // The preview is filled before the page is tried, so that whichever step fails later, it
    // already holds the current cameras.
    QVector<GPSPreviewWidget::Record> records;
    records.reserve(cameras.size());
    for (const CameraGpsEntry& camera : cameras)
        records.append({camera.name, camera.latitude, camera.longitude});
    mGpsPreview->setCameras(records);

    // Going through onLoadFinished also stops a timer still running from an earlier list.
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
    // write may only fill the file's buffer; flush passes the data on, so a failure such as a full
    // disk shows here and the view does not load half a page.
    if (!mPageFolder->isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(mHtml.toUtf8()) < 0 || !file.flush()) {
        VeskCore::logLine("The map's page could not be written; showing the plain preview.");
        onLoadFinished(false);
        return;
    }
    file.close();
    // Starting a running timer restarts it, so each new page gets the full 30 seconds.
    mTimeoutTimer->start();
    WebViews::get()->load(mWebView, QUrl::fromLocalFile(file.fileName()));
    mWebView->repaint();
}

void MapWidget::onLoadFinished(bool ok)
{
    mTimeoutTimer->stop();
    if (!ok || !mWebView) {
        showPreview();
        return;
    }
    // A page without its script loads too: it counts when its map was made.
    QPointer<MapWidget> self(this);
    // typeof keeps the query from raising an error when mapReady was never defined. The answer
    // arrives later through the callback, by which time this widget may have been deleted; self is
    // null then.
    WebViews::get()->runJavaScript(mWebView, QStringLiteral("typeof mapReady !== 'undefined' && mapReady === true"),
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
}

void MapWidget::onTimeoutTimerTimeout()
{
    // The load is not cancelled here, so a page that finishes after the timeout can still replace
    // the preview through onLoadFinished.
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
