/*
 * Shows an elevation raster as a coloured picture with a range slider, level curves and an
 * optional orthophoto, and exports it as an image. Files are read in jobs into local objects,
 * which are swapped into the members only after success, so a failed or cancelled load leaves the
 * view as it was. Rendering reads the raster, the slider's two values and the orthophoto, then
 * replaces the picture. mBusy marks a running job: opening, orthophoto loading, rendering,
 * exporting and closing are refused until it ends.
 */
#include "Interface/Orthophoto/DEMViewerDialog.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include "Interface/Common/GraphicsViewPanBehavior.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/GraphicsViewZoomBehavior.h"
#include "Interface/Orthophoto/DEMViewerGraphicsView.h"
#include "InterfaceCore/Dem/DemLevelCurves.h"
#include "Interface/Orthophoto/RangeSliderGraphicsItem.h"
#include "Interface/PhotoViews/GraphicsImageItem.h"
#include "InterfaceCore/Dem/DEMRenderer.h"
#include "InterfaceCore/Dem/DemFile.h"
#include "InterfaceCore/Dem/DemLoad.h"
#include "InterfaceCore/Dem/DemRaster.h"
#include "Output/GeoTiffReader.h"
#include "Output/WorldFile.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// World-file terms whose C, F give the centre of the top-left pixel, as the
// map of image points with (0, 0) the top-left pixel's corner.
QTransform cornerMapping(const WorldFileTerms& t)
{
    // Moving the origin back by half a pixel along both axes turns the centre into the corner.
    // With A = 2, E = -2, B = D = 0, C = 101 and F = 199, image point (0, 0) maps to (100, 200)
    // and (0.5, 0.5) maps to (101, 199).
    return QTransform(t.A, t.D, 0.0, t.B, t.E, 0.0, t.C - (t.A + t.B) / 2, t.F - (t.D + t.E) / 2, 1.0);
}

// A PNG, JPEG or BMP picture as 8-bit planar red, green, blue and alpha.
bool readPicture(const QString& path, GeoTiffReader::Raster& raster)
{
    // A file that cannot be read gives a null image, and converting that gives null again, so the
    // one test below covers both steps. The format fixes the byte order as red, green, blue, alpha
    // on every platform.
    const QImage picture = QImage(path).convertToFormat(QImage::Format_RGBA8888);
    if (picture.isNull())
        return false;
    raster.width = picture.width();
    raster.height = picture.height();
    raster.channels = 4;
    raster.bitsPerSample = 8;
    raster.floatingPoint = false;
    // The cast comes before the multiplication, so the product is computed in size_t and not in
    // int.
    const std::size_t n = static_cast<std::size_t>(raster.width) * raster.height;
    raster.samples.assign(4 * n, 0.0f);
    for (int y = 0; y < raster.height; ++y) {
        const uchar* line = picture.constScanLine(y);
        // Interleaved bytes are spread into one plane per channel. In a picture 4 wide and 3 high,
        // channel 1 of pixel (1, 2) goes to 1 + 4 * (2 + 3 * 1) = 21.
        for (int x = 0; x < raster.width; ++x)
            for (int c = 0; c < 4; ++c)
                raster.samples[static_cast<std::size_t>(x) + raster.width * (y + static_cast<std::size_t>(raster.height) * c)] =
                    line[4 * x + c];
    }
    return true;
}

} // namespace

DEMViewerDialog::DEMViewerDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mRenderer(std::make_unique<DEMRenderer>()),
      mDem(std::make_unique<DemRaster>()), mOrthophoto(std::make_unique<DemRaster>())
{
    setWindowTitle(tr("DEM Viewer"));
    setObjectName("DEMViewerDialog");
    setAcceptDrops(true);

    mScene = new QGraphicsScene(this);
    mScene->setBackgroundBrush(QColor(0, 0, 0));
    mColorBar = new RangeSliderGraphicsItem(0, 0, 25, 400);
    // The bar keeps its size in screen pixels whatever the zoom, and the highest Z value keeps it
    // in front of the picture and the curves.
    mColorBar->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    mColorBar->setZValue(std::numeric_limits<double>::max());
    mPicture = new GraphicsImageItem();
    mScene->addItem(mColorBar);
    mScene->addItem(mPicture);

    mView = new DEMViewerGraphicsView(this);
    mView->setContentsMargins(0, 0, 0, 0);
    mView->setScene(mScene);
    mView->viewport()->setAcceptDrops(true);
    // Mouse and drag events over the picture arrive at the view's viewport, not at the dialog, so
    // eventFilter() has to pick them up there.
    mView->viewport()->installEventFilter(this);
    auto* zoom = new GraphicsViewZoomBehavior(this);
    zoom->setScaleRange(0.1, 5.0);
    zoom->attachTo(mView);
    auto* pan = new GraphicsViewPanBehavior(this);
    // Panning uses the middle button, which leaves the left one for the slider's handles.
    pan->setButton(Qt::MiddleButton);
    pan->setChangesCursor(false);
    pan->attachTo(mView);

    mAltitude = new QLabel(this);
    mPosition = new QLabel(this);
    mPosition->setObjectName("DemViewerPosition");
    auto* status = new QStatusBar(this);
    status->addPermanentWidget(mPosition);
    status->addPermanentWidget(mAltitude);

    auto* menus = new QMenuBar(this);
    menus->setContentsMargins(0, 0, 0, 0);
    QMenu* file = menus->addMenu(tr("&File"));
    mOpen = file->addAction(QIcon(":/Icons/SectionsCreate.png"), tr("&Open"));
    file->addSeparator();
    mLoadWorld = file->addAction(tr("Load &world file"));
    mLoadOrthophoto = file->addAction(tr("Load &orthophoto"));
    mClearOrthophoto = file->addAction(tr("Clear orthophoto"));
    file->addSeparator();
    mClose = file->addAction(tr("&Close"));
    QMenu* viewMenu = menus->addMenu(tr("&View"));
    mShowLevelCurves = viewMenu->addAction(tr("Show level curves"));
    mShowLevelCurves->setCheckable(true);
    QMenu* exportMenu = menus->addMenu(tr("&Export"));
    mExport = exportMenu->addAction(QIcon(":/Icons/SectionsExport.png"), tr("Color Image"));

    // Moving either end of the range renders again, since viewOptions() takes both ends from the
    // bar.
    connect(mColorBar, &RangeSliderGraphicsItem::minimumValueChanged, this, [this] { renderImage(); });
    connect(mColorBar, &RangeSliderGraphicsItem::maximumValueChanged, this, [this] { renderImage(); });
    connect(mOpen, &QAction::triggered, this, &DEMViewerDialog::browseAndOpenFile);
    connect(mLoadWorld, &QAction::triggered, this, &DEMViewerDialog::browseAndLoadWorldFile);
    connect(mLoadOrthophoto, &QAction::triggered, this, &DEMViewerDialog::browseAndLoadOrthophoto);
    connect(mClearOrthophoto, &QAction::triggered, this, &DEMViewerDialog::clearOrthophoto);
    connect(mClose, &QAction::triggered, this, &QWidget::close);
    connect(mShowLevelCurves, &QAction::toggled, this, &DEMViewerDialog::showLevelCurves);
    connect(mExport, &QAction::triggered, this, &DEMViewerDialog::browseAndExportColorImage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(menus);
    layout->addWidget(mView, 100);
    layout->addWidget(status);

    // With no model loaded yet, these two calls disable the actions that need one and hide the
    // picture and the colour bar.
    updateActions();
    updateItemsVisibility();
    mPixelToWorld.reset();
    // The colour bar keeps its place on the screen at every zoom and scroll.
    mView->setPrePaintFunction([this](QPaintEvent*) { mColorBar->setPos(mView->mapToScene(50, 50)); });
}

DEMViewerDialog::~DEMViewerDialog()
{
    // Deleting an item takes it out of its scene. This runs while the scene still exists, so the
    // scene does not delete the curves a second time.
    clearLevelCurveItems();
}

bool DEMViewerDialog::isDemLoaded() const
{
    return !mDem->is_empty() && mDem->width() > 0 && mDem->height() > 0 && mDem->depth() > 0 && mDem->spectrum() > 0;
}

bool DEMViewerDialog::hasOrthophoto() const { return !mOrthophoto->is_empty(); }
int DEMViewerDialog::demWidth() const { return mDem->width(); }
int DEMViewerDialog::demHeight() const { return mDem->height(); }

void DEMViewerDialog::updateActions()
{
    const bool loaded = isDemLoaded();
    for (QAction* action : {mLoadWorld, mLoadOrthophoto, mClearOrthophoto, mExport})
        action->setEnabled(loaded);
    // This action depends on the curves alone, and exportColorImage() reads its enabled state to
    // decide whether to draw them. It must therefore be refreshed whenever mLevelCurves changes.
    mShowLevelCurves->setEnabled(!mLevelCurves.isEmpty());
}

void DEMViewerDialog::updateItemsVisibility()
{
    const bool loaded = isDemLoaded();
    mPicture->setVisible(loaded);
    mColorBar->setVisible(loaded);
}

void DEMViewerDialog::clearLevelCurveItems()
{
    qDeleteAll(mLevelCurveItems);
    // The list must be emptied at once, as its pointers are dangling after the deletion.
    mLevelCurveItems.clear();
}

// Reads a model and its curves in a job, then replaces the raster, the range, the curves and the
// georeference together before rendering. Cancelling, a read error or a flat model returns before
// the first member is replaced.
void DEMViewerDialog::openFile(const QString& path)
{
    if (mBusy)
        return;
    mBusy = true;
    // The job fills these locals by reference; the members are touched only after wait() has
    // returned.
    DemLoad load;
    QVector<ProjectedDrawingElement> curves;
    const std::string file = toEnginePath(path);
    const auto loaded = JobRunner(mServices, QStringLiteral("Loading image..."))
                            .abortable()
                            .takingInput()
                            .wait([&](VeskCore::JobControl& control) {
                                VeskCore::ProgressBar& progress = control.progress();
                                // Two ticks: one for reading the file, one for computing the
                                // curves.
                                progress.resetTicks(2, "Loading image...");
                                progress.update("Loading image...");
                                load = DemLoad::read(file, DemFile::kViewerMaxBytes);
                                if (!load.loaded() || control.cancelled())
                                    return;
                                // The model's own level curves at round heights.
                                progress.update("Calculating level curves...");
                                curves = DemLevelCurves::compute(load.raster, load.lowest, load.highest);
                            });
    // The flag is cleared before any return below, and before the final renderImage(), which would
    // do nothing while it is set.
    mBusy = false;
    // Cancelling is the user's own choice, so it is tested before the errors and shows no warning.
    if (loaded.cancelled())
        return;
    // There are two sources of failure: a job that ran to its end reports a bad file in
    // load.error, while a job that failed carries its own message.
    const std::string error = loaded.succeeded() ? load.error : loaded.error();
    if (!error.empty()) {
        mServices.showWarningMessageBox(
            tr("The DEM file %1 could not be read: %2").arg(path, QString::fromStdString(error)), this);
        return;
    }
    DemRaster& dem = load.raster;
    const float lowest = load.lowest, highest = load.highest;
    const WorldFileTerms& georeference = load.georeference;
    // A flat model keeps what the viewer showed, and says why.
    if (load.flat()) {
        VeskCore::logLine("DEM viewer: every sample of ", path.toStdString(), " has one altitude; nothing shown.");
        mServices.showWarningMessageBox(
            tr("The DEM file %1 is not shown: every sample has the same altitude (%2).").arg(path).arg(lowest), this);
        return;
    }
    // Swapping avoids copying the samples; the previous raster moves into the local object and is
    // freed when this method returns.
    mDem->swap(dem);
    mLowest = lowest;
    mHighest = highest;
    // The bar needs the new limits before renderImage() reads its values.
    mColorBar->setRange(lowest, highest);
    // An orthophoto is accepted only at the size of the loaded model, so the one for the previous
    // model must go.
    mOrthophoto->assign();
    setLevelCurves(curves);

    // The old mapping is dropped first; otherwise a model without georeference would show
    // positions from the previous one.
    mGeoreferenced = false;
    mPixelToWorld.reset();
    // Terms found in the file itself win. Only without them is a world file looked for in the same
    // folder: for site.tif that is site.tiffw.
    if (georeference.isSet()) {
        mPixelToWorld = cornerMapping(georeference);
        mGeoreferenced = true;
    } else {
        const QFileInfo info(path);
        const QString world = info.dir().absoluteFilePath(info.baseName() + ".tiffw");
        if (QFileInfo::exists(world))
            loadWorldFile(world);
    }
    updateActions();
    updateItemsVisibility();
    renderImage();
}

// Replaces the pixel-to-world mapping only when the file could be read; after a failure the
// previous mapping stays in use. No rendering is needed, because the mapping serves only the
// position text under the mouse.
void DEMViewerDialog::loadWorldFile(const QString& path)
{
    WorldFileTerms terms;
    std::string reason;
    if (!WorldFile::read(toEnginePath(path), terms, reason)) {
        mServices.showWarningMessageBox(
            tr("The world file %1 was not used (%2).").arg(path, QString::fromStdString(reason)), this);
        return;
    }
    mPixelToWorld = cornerMapping(terms);
    mGeoreferenced = true;
}

// Lays a picture of the model's exact size over it. Integer samples are scaled to 0 to 255, so a
// 16-bit 65535 becomes 255, while floating-point samples are taken as they are. The member is
// replaced only after the job has succeeded.
void DEMViewerDialog::loadOrthophoto(const QString& path)
{
    if (mBusy || !isDemLoaded())
        return;
    mBusy = true;
    DemRaster orthophoto;
    const int width = mDem->width(), height = mDem->height();
    const std::string file = toEnginePath(path);
    // Suffixes such as tif, tiff and TIF go to the GeoTIFF reader; any other file is read as an
    // ordinary picture.
    const bool tiff = QFileInfo(path).suffix().contains("tif", Qt::CaseInsensitive);
    const auto loaded =
        JobRunner(mServices, QStringLiteral("Loading orthophoto..."))
            .abortable()
            .takingInput()
            .wait([&](VeskCore::JobControl& control) {
                GeoTiffReader::Raster raster;
                // Failures are thrown inside the job and come back as loaded.error(), so one
                // warning below serves them all.
                if (tiff) {
                    GeoTiffReader reader(file);
                    if (!reader.readRaster(raster, DemFile::kViewerMaxBytes))
                        throw std::runtime_error(reader.errorMessage());
                } else if (!readPicture(path, raster)) {
                    throw std::runtime_error(tr("it is not a readable picture").toStdString());
                }
                // The copy loop relies on this check: with equal sizes, each plane holds n samples
                // and three planes exist. A fourth channel is accepted but not copied.
                if (raster.width != width || raster.height != height || raster.channels < 3 || raster.channels > 4)
                    throw std::runtime_error(tr("it is %1 x %2 with %3 channels, the DEM %4 x %5")
                                                 .arg(raster.width)
                                                 .arg(raster.height)
                                                 .arg(raster.channels)
                                                 .arg(width)
                                                 .arg(height)
                                                 .toStdString());
                // Channels 0 to 255 whatever the samples' depth.
                const float scale =
                    raster.floatingPoint ? 1.0f
                                         : static_cast<float>(255.0 / (std::ldexp(1.0, raster.bitsPerSample) - 1.0));
                const std::size_t n = static_cast<std::size_t>(width) * height;
                orthophoto.assign(width, height, 1, 3);
                for (int c = 0; c < 3; ++c) {
                    // Cancelling is checked once per channel. A half-filled raster does no harm,
                    // since a cancelled job returns before the swap.
                    if (control.cancelled())
                        return;
                    // Samples are planar, so channel c starts n * c samples into the buffer.
                    const float* from = raster.samples.data() + n * c;
                    float* to = orthophoto.data(0, 0, 0, c);
                    for (std::size_t i = 0; i < n; ++i)
                        to[i] = from[i] * scale;
                }
            });
    mBusy = false;
    if (loaded.cancelled())
        return;
    if (!loaded.succeeded()) {
        mServices.showWarningMessageBox(
            tr("The orthophoto %1 was not used: %2").arg(path, QString::fromStdString(loaded.error())), this);
        return;
    }
    mOrthophoto->swap(orthophoto);
    renderImage();
}

void DEMViewerDialog::clearOrthophoto()
{
    // Calling assign() without arguments empties the raster, which is what hasOrthophoto() tests.
    mOrthophoto->assign();
    renderImage();
}

// Gathers the settings that the view and the export share, so that an exported image has the same
// range, unit and orthophoto as the screen. The result points into mOrthophoto's samples and must
// not be kept beyond the job it was made for.
DEMRenderer::Options DEMViewerDialog::viewOptions() const
{
    DEMRenderer::Options options;
    // A shared view of the orthophoto, not a copy: the jobs only read it,
    // and no other job runs meanwhile.
    if (hasOrthophoto())
        options.orthophoto = QVariant::fromValue(DemRaster(mOrthophoto->data(), mOrthophoto->width(),
                                                           mOrthophoto->height(), 1, 3, true));
    // The project's unit at the moment of rendering.
    options.unitSuffix = mServices.workspaceDocument().unitOfMeasurement();
    // These are the handles' current positions, which may be narrower than the model's lowest and
    // highest altitude.
    options.minValue = static_cast<float>(mColorBar->minimumValue());
    options.maxValue = static_cast<float>(mColorBar->maximumValue());
    return options;
}

// Draws the model in a job with the current options and puts the result in the scene. It returns
// at once when a job is running or no model is loaded. If drawing fails, the previous picture
// stays.
void DEMViewerDialog::renderImage()
{
    if (mBusy || !isDemLoaded())
        return;
    mBusy = true;
    DEMRenderer::Options options = viewOptions();
    const DemRaster& dem = *mDem;
    DEMRenderer& renderer = *mRenderer;
    const auto run = JobRunner(mServices, QStringLiteral("Rendering image..."))
                         .wait([&] { return renderer.render(dem, options); });
    mBusy = false;
    if (!run.succeeded())
        mServices.showWarningMessageBox(
            tr("The DEM could not be drawn: %1").arg(QString::fromStdString(run.error())), this);
    // A failed job may hold no value, which counts as not rendered.
    const bool rendered = run.value.value_or(false);
    if (rendered) {
        mPicture->setImage(renderer.image());
        // A fixed scene rectangle keeps the scene to the picture; otherwise it would grow to take
        // in the colour bar, which is moved about at each paint.
        mScene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(renderer.image().size())));
        // Every successful render fits the whole picture into the view again, replacing the zoom
        // set by the user.
        mView->fitInView(mScene->sceneRect(), Qt::KeepAspectRatio);
        update();
    }
    updateItemsVisibility();
}

// Renders the model again with a legend and saves it under the given name. The job throws on
// failure, and the message is shown after it ends; cancelling ends without a message.
void DEMViewerDialog::exportColorImage(const QString& fileName)
{
    if (mBusy || !isDemLoaded())
        return;
    mBusy = true;
    DEMRenderer::Options options = viewOptions();
    options.drawLegend = true;
    // The action is enabled exactly when the model has curves, so they are exported even if the
    // view hides them at the moment.
    if (mShowLevelCurves->isEnabled())
        options.drawingElements = QVariant::fromValue(mLevelCurves);
    const DemRaster& dem = *mDem;
    const auto saved = JobRunner(mServices, QStringLiteral("Saving image..."))
                           .abortable()
                           .takingInput()
                           .wait([&](VeskCore::JobControl& control) {
                               VeskCore::ProgressBar& progress = control.progress();
                               progress.resetTicks(2, "Saving image...");
                               progress.update("Rendering image...");
                               // A renderer of its own keeps the image with the legend apart from
                               // the one mRenderer holds for the screen.
                               DEMRenderer renderer;
                               if (!renderer.render(dem, options))
                                   throw std::runtime_error(tr("the image could not be drawn").toStdString());
                               // Cancelling here leaves before the output file is created.
                               if (control.cancelled())
                                   return;
                               progress.update("Saving image...");
                               // Written beside the file, then renamed over it.
                               VeskCore::AtomicOutputFile out(QFile::encodeName(fileName).toStdString());
                               if (!out.isOpen())
                                   throw std::runtime_error(out.reason());
                               // The temporary keeps the file's extension, which
                               // chooses the format.
                               if (!renderer.image().save(QFile::decodeName(out.path().c_str())))
                                   out.fail(tr("the image could not be encoded").toStdString());
                               if (!out.commit())
                                   throw std::runtime_error(out.reason());
                           });
    mBusy = false;
    if (!saved.succeeded() && !saved.cancelled())
        mServices.showWarningMessageBox(tr("The color image could not be saved to %1: %2")
                                            .arg(fileName, QString::fromStdString(saved.error())),
                                        this);
}

// Replaces the curves and their scene items. The curves are also kept as data, because the export
// draws them from mLevelCurves and not from the scene.
void DEMViewerDialog::setLevelCurves(const QVector<ProjectedDrawingElement>& curves)
{
    clearLevelCurveItems();
    mLevelCurves = curves;
    // A path item's bounds hold its pen, so that a straight curve (bounds of
    // no height or width) is drawn too.
    QPen pen(QColor::fromRgba(0xffffffffu), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A cosmetic pen stays two pixels wide at every zoom.
    pen.setCosmetic(true);
    for (const ProjectedDrawingElement& curve : mLevelCurves) {
        QPainterPath path;
        path.addPolygon(QPolygonF(curve.polyline));
        auto* item = new QGraphicsPathItem(path);
        item->setPen(pen);
        item->setToolTip(tr("Altitude: %1").arg(curve.altitude));
        mScene->addItem(item);
        mLevelCurveItems.append(item);
    }
    updateActions();
    // New items start out visible, so they agree with an action that was already checked, although
    // setChecked() then sends no signal. If the action was unchecked, toggled calls
    // showLevelCurves().
    mShowLevelCurves->setChecked(!mLevelCurves.isEmpty());
}

// Only the items' visibility changes; the picture is not rendered again.
void DEMViewerDialog::showLevelCurves(bool show)
{
    for (QGraphicsPathItem* item : mLevelCurveItems)
        item->setVisible(show);
}

void DEMViewerDialog::browseAndOpenFile()
{
    const QString path = mServices.context().prompts().chooseFile(tr("Select a DEM file"), QString(), "TIFF (*.tif *.tiff)");
    // An empty path means that no file was chosen; the other browse methods follow the same rule.
    if (!path.isEmpty())
        openFile(path);
}

void DEMViewerDialog::browseAndLoadWorldFile()
{
    const QString path = mServices.context().prompts().chooseFile(tr("Select a world file"), QString(),
                                                                  "World file (*.tifw *.tiffw *.tfw)");
    if (!path.isEmpty())
        loadWorldFile(path);
}

void DEMViewerDialog::browseAndLoadOrthophoto()
{
    const QString path =
        mServices.context().prompts().chooseFile(tr("Select an orthophoto"), QString(), "TIFF (*.tif *.tiff)");
    if (!path.isEmpty())
        loadOrthophoto(path);
}

void DEMViewerDialog::browseAndExportColorImage()
{
    const QString path = mServices.context().prompts().chooseSaveFile(tr("Save color image as"), "/image.png",
                                                                      "Images (*.png *.jpg *.jpeg *.bmp)");
    if (!path.isEmpty())
        exportColorImage(path);
}

// Returns the first local TIFF among the dragged URLs, or an empty string. The three drag handlers
// share it, so what is accepted on entering is also what gets opened on dropping.
QString DEMViewerDialog::droppedDem(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString suffix = QFileInfo(url.toLocalFile()).suffix();
        if (suffix == "tif" || suffix == "tiff")
            return url.toLocalFile();
    }
    return {};
}

void DEMViewerDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only if the enter event was accepted.
    if (!droppedDem(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void DEMViewerDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedDem(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void DEMViewerDialog::dropEvent(QDropEvent* event)
{
    const QString path = droppedDem(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // While a job is running, openFile() returns at once and the dropped file is not loaded.
    openFile(path);
}

void DEMViewerDialog::closeEvent(QCloseEvent* event)
{
    // The jobs write into this window's images.
    if (mBusy) {
        // Ignoring the event keeps the window open; the user can close it once the job is over.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Watches the view's viewport: mouse moves update the status bar and pass on to the view, while
// drags are handed to the dialog's own handlers and stop here.
bool DEMViewerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mView->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Both texts are reset first, so that outside the model, or before one is loaded, the
        // altitude reads 0 and the position is empty.
        mAltitude->setText(QString::number(0, 'g', 6));
        mPosition->clear();
        if (mPicture->image().isNull() || !isDemLoaded())
            return false;
        const QPointF point = mView->mapToScene(static_cast<QMouseEvent*>(event)->pos());
        const QPoint cell = point.toPoint();
        // The raster is indexed directly below, so points outside it must be turned away here.
        if (cell.x() >= 0 && cell.x() < mDem->width() && cell.y() >= 0 && cell.y() < mDem->height()) {
            mAltitude->setText(QString::number((*mDem)(cell.x(), cell.y(), 0, 0), 'g', 6));
            if (mGeoreferenced) {
                // The position comes from the scene point itself and not from the cell, so it also
                // changes within one cell.
                const QPointF world = mPixelToWorld.map(point);
                mPosition->setText(tr("E %1  N %2")
                                       .arg(QString::number(world.x(), 'f', 3), QString::number(world.y(), 'f', 3)));
            }
        }
        // Returning false lets the view still receive the move, which panning and the slider's
        // handles need.
        return false;
    }
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        // Returning true stops the event here, so the view's own drag handling cannot change the
        // answer given by the dialog.
        return true;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}
