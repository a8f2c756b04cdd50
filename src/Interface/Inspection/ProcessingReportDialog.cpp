/*
 * Lets the user collect DEM and orthophoto files and mesh options, then writes them with pictures
 * of the 3-D view into a PDF report. The file lists live in mDemFiles and mOrthophotoFiles; the
 * list widgets are rebuilt from them after a button changes them. Saving runs from
 * onAcceptButton() to writePdfReport(), where ProcessingReport works on a worker thread and asks
 * for pictures through GuiThreadPictures, which passes the calls to DialogPictures on the GUI
 * thread. mBuilding blocks a second save while the waiting GUI thread runs its event loop, and
 * mSummary carries the outcome back to the message boxes.
 */
#include "Interface/Inspection/ProcessingReportDialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QThread>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_histogram.h>
#include <qwt_plot_renderer.h>
#include <qwt_samples.h>

#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/StartFolder.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initInspectionGraphics() { Q_INIT_RESOURCE(InspectionGraphics); }

namespace {

// The report's pictures from the 3-D view's document, the logo resource
// and a Qwt plot of the errors.
class DialogPictures : public ProcessingReportPictures {
public:
    // The document may be null; view() then gives a null image, while the logo and the histogram
    // do not need it.
    explicit DialogPictures(RenderDocument* render) : mRender(render) {}

    // Grabs the 3-D view without its helper overlays and returns exactly the requested size, or a
    // null image when there is no document, a side is not positive or the grab gives none.
    QImage view(const ReportViewRequest& request) override
    {
        if (!mRender || request.width <= 0 || request.height <= 0)
            return QImage();
        ScreenshotOptions options;
        options.show.controlPoints = options.show.controlPointNames = false;
        options.show.controlDistances = options.show.distanceTexts = false;
        options.show.cameras = options.show.keyPoints = options.show.grid = options.show.boundingBox = false;
        options.keepAlpha = true;
        const AbstractRenderObject* object = nullptr;
        // The first source set in the request wins, in the order sparse cloud, dense cloud, mesh,
        // textured mesh. With none set, or no render object found for it, options.name keeps its
        // default.
        if (request.sparseCloud)
            object = mRender->scene().pointCloudRenderObject(request.sparseCloud);
        else if (request.denseCloud)
            object = mRender->scene().stereoPointCloudRenderObject(request.denseCloud);
        else if (request.mesh)
            object = mRender->scene().stereoMeshRenderObject(request.mesh);
        else if (request.texturedMesh)
            object = mRender->scene().stereoTexturedMeshRenderObject(request.texturedMesh);
        if (object)
            options.name = object->name();
        // Beyond the adapter's largest target the view is grabbed smaller
        // and enlarged.
        unsigned width = static_cast<unsigned>(request.width), height = static_cast<unsigned>(request.height);
        const unsigned largest = mRender->capture().maxImageSize();
        // One factor shrinks both sides: with a largest side of 4096, a request of 8192 x 3000 is
        // grabbed at 4096 x 1500. The floor of 1 keeps a very flat picture from losing a side, as
        // 8000 x 1 would by truncation. A largest of 0 sets no limit.
        if (largest > 0 && (width > largest || height > largest)) {
            const double shrink = static_cast<double>(largest) / std::max(width, height);
            width = std::max(1u, static_cast<unsigned>(width * shrink));
            height = std::max(1u, static_cast<unsigned>(height * shrink));
        }
        QImage picture = mRender->capture().grabImageWithOptions(width, height, options);
        if (!picture.isNull() && (picture.width() != request.width || picture.height() != request.height))
            picture = picture.scaled(request.width, request.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return picture;
    }

    // The path resolves only once initInspectionGraphics() has run, which the dialog's constructor
    // sees to.
    QImage logo() override { return QImage(":/Graphics/PelvarLogoRW.png"); }

    // Draws one bar per entry, counts[i] as the height over intervals[i], so intervals needs at
    // least as many entries as counts. QwtPlot is a widget, which is why this has to run on the
    // GUI thread.
    QImage errorHistogram(const ReportStatistics::ErrorHistogram& histogram) override
    {
        QVector<QwtIntervalSample> samples;
        for (std::size_t i = 0; i < histogram.counts.size(); ++i)
            samples.append(QwtIntervalSample(histogram.counts[i], histogram.intervals[i].first,
                                             histogram.intervals[i].second));
        QwtPlot plot;
        auto* bars = new QwtPlotHistogram(QString());
        bars->setSamples(samples);
        bars->setBaseline(0.0);
        bars->setBrush(QBrush(QColor(255, 0, 0, 255)));
        // An attached item belongs to the plot, which deletes it on leaving this function.
        bars->attach(&plot);
        plot.setCanvasBackground(QBrush(QColor(255, 255, 255, 0)));
        plot.setAxisTitle(QwtPlot::xBottom, ProcessingReport::tr("Mean Error"));
        plot.setAxisTitle(QwtPlot::yLeft, ProcessingReport::tr("Number of Cameras"));
        // Brings the automatic axis scales up to date with the samples before the plot is
        // rendered.
        plot.replot();
        // 190 x 95 mm at 120 dots per inch.
        const double dotsPerMm = 120.0 / 25.4;
        QImage picture(qRound(190 * dotsPerMm), qRound(95 * dotsPerMm), QImage::Format_ARGB32);
        // The resolution is set before painting, because the renderer scales the plot's fonts and
        // lines by the resolution of the paint device.
        picture.setDotsPerMeterX(qRound(dotsPerMm * 1000));
        picture.setDotsPerMeterY(qRound(dotsPerMm * 1000));
        picture.fill(Qt::transparent);
        QwtPlotRenderer renderer;
        renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, true);
        {
            QPainter painter(&picture);
            renderer.render(&plot, &painter, QRectF(picture.rect()));
        }
        return picture;
    }

private:
    RenderDocument* mRender;
};

// The pictures of another set, always drawn on the GUI thread: from the
// report's worker each call waits for the GUI thread's event loop (the
// runner's wait runs it meanwhile).
class GuiThreadPictures : public ProcessingReportPictures {
public:
    // Keeps a reference and a pointer without owning either; both must outlive this object, and
    // guiObject must live in the GUI thread.
    GuiThreadPictures(ProcessingReportPictures& pictures, QObject* guiObject)
        : mPictures(pictures), mGuiObject(guiObject)
    {
    }

    QImage view(const ReportViewRequest& request) override
    {
        return onGuiThread([&] { return mPictures.view(request); });
    }
    QImage logo() override
    {
        return onGuiThread([&] { return mPictures.logo(); });
    }
    QImage errorHistogram(const ReportStatistics::ErrorHistogram& histogram) override
    {
        return onGuiThread([&] { return mPictures.errorHistogram(histogram); });
    }

private:
    template <class Draw>
    QImage onGuiThread(Draw draw)
    {
        // A blocking queued call to one's own thread would deadlock, so the GUI thread draws
        // directly.
        if (QThread::currentThread() == mGuiObject->thread())
            return draw();
        QImage picture;
        // Blocks until draw has run, so capturing the locals by reference holds. The GUI thread
        // must be processing events, or the worker waits forever.
        QMetaObject::invokeMethod(mGuiObject, [&] { picture = draw(); }, Qt::BlockingQueuedConnection);
        return picture;
    }

    ProcessingReportPictures& mPictures;
    QObject* mGuiObject;
};

} // namespace

ProcessingReportDialog::ProcessingReportDialog(const InterfaceServices& services,
                                               std::function<RenderDocument*()> renderDocument, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags()), mServices(services), mRenderDocument(std::move(renderDocument))
{
    initInspectionGraphics();
    setObjectName("ProcessingReportDialog");
    setWindowTitle(tr("Processing Report"));
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Save"));
    auto* note = new QLabel(tr("Remember to move the camera and show only what you are interested in appearing into "
                               "the screenshot before saving the report."));
    note->setWordWrap(true);
    mDemList = new QListWidget;
    mDemList->setObjectName("demList");
    mAddDem = new QPushButton(tr("Add DEM"));
    mRemoveDem = new QPushButton(tr("Remove DEM"));
    mClearDem = new QPushButton(tr("Clear DEM list"));
    mOrthophotoList = new QListWidget;
    mOrthophotoList->setObjectName("orthophotoList");
    mAddOrthophoto = new QPushButton(tr("Add Orthophoto"));
    mRemoveOrthophoto = new QPushButton(tr("Remove Orthophoto"));
    mClearOrthophoto = new QPushButton(tr("Clear Orthophoto list"));
    connect(mAddDem, &QPushButton::clicked, this, &ProcessingReportDialog::onAddDemButtonClicked);
    connect(mRemoveDem, &QPushButton::clicked, this, &ProcessingReportDialog::onRemoveDemButtonClicked);
    connect(mClearDem, &QPushButton::clicked, this, &ProcessingReportDialog::onClearDemListWidgetButtonClicked);
    connect(mAddOrthophoto, &QPushButton::clicked, this, &ProcessingReportDialog::onAddOrthoButtonClicked);
    connect(mRemoveOrthophoto, &QPushButton::clicked, this, &ProcessingReportDialog::onRemoveOrthoButtonClicked);
    connect(mClearOrthophoto, &QPushButton::clicked, this,
            &ProcessingReportDialog::onClearOrthoListWidgetButtonClicked);
    mComputeMeshesArea = new QCheckBox(tr("Compute Meshes Area"));
    mComputeMeshesArea->setChecked(true);
    mComputeMeshesVolume = new QCheckBox(tr("Compute Meshes Volume"));
    mComputeMeshesVolume->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(mOrthophotoList);
    auto* orthophotoRow = new QHBoxLayout;
    orthophotoRow->addWidget(mAddOrthophoto);
    orthophotoRow->addWidget(mRemoveOrthophoto);
    orthophotoRow->addWidget(mClearOrthophoto);
    layout->addLayout(orthophotoRow);
    layout->addSpacing(20);
    layout->addWidget(mDemList);
    auto* demRow = new QHBoxLayout;
    demRow->addWidget(mAddDem);
    demRow->addWidget(mRemoveDem);
    demRow->addWidget(mClearDem);
    layout->addLayout(demRow);
    layout->addSpacing(20);
    layout->addWidget(mComputeMeshesArea);
    layout->addWidget(mComputeMeshesVolume);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &ProcessingReportDialog::onAcceptButton);
    connect(mButtons, &QDialogButtonBox::rejected, this, &ProcessingReportDialog::onRejectButton);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With both lists empty at first, these calls disable the remove and clear buttons.
    refreshDemList();
    refreshOrthophotoList();
}

ProcessingReportDialog::~ProcessingReportDialog() = default;

// Returns null without a dialog when warnIfPhotosMissing() reports true. Otherwise show() returns
// at once, so the caller gets a dialog that is still open and is a child of the services' window.
ProcessingReportDialog* ProcessingReportDialog::open(const InterfaceServices& services,
                                                     std::function<RenderDocument*()> renderDocument)
{
    if (services.warnIfPhotosMissing(true))
        return nullptr;
    auto* dialog = new ProcessingReportDialog(services, std::move(renderDocument), services.window());
    dialog->show();
    return dialog;
}

void ProcessingReportDialog::addDEMImage(QString filePath) { mDemFiles.append(filePath); }

void ProcessingReportDialog::addOrthophoto(QString filePath) { mOrthophotoFiles.append(filePath); }

// Rebuilds the widget from mDemFiles in the same order, so a row number is also an index into
// mDemFiles, which onRemoveDemButtonClicked() relies on. The two buttons are enabled only when
// there is something to remove.
void ProcessingReportDialog::refreshDemList()
{
    mDemList->clear();
    mDemList->addItems(mDemFiles);
    const bool any = mDemList->count() > 0;
    mRemoveDem->setEnabled(any);
    mClearDem->setEnabled(any);
}

// Does for the orthophotos what refreshDemList() does for the DEMs, with the same match of rows
// and indexes.
void ProcessingReportDialog::refreshOrthophotoList()
{
    mOrthophotoList->clear();
    mOrthophotoList->addItems(mOrthophotoFiles);
    const bool any = mOrthophotoList->count() > 0;
    mRemoveOrthophoto->setEnabled(any);
    mClearOrthophoto->setEnabled(any);
}

void ProcessingReportDialog::onAddDemButtonClicked()
{
    const QStringList files = mServices.context().prompts().chooseFiles(
        tr("Select one or more DEM image files to add to the report"), QString(), "*.tiff");
    // No files chosen leaves the list as it is. Chosen files go to the end, and one already listed
    // is added again.
    if (files.isEmpty())
        return;
    mDemFiles.append(files);
    refreshDemList();
}

void ProcessingReportDialog::onRemoveDemButtonClicked()
{
    const int row = mDemList->currentRow();
    // currentRow() is -1 when no row is current; nothing is removed then.
    if (row >= 0 && row < mDemFiles.size())
        mDemFiles.removeAt(row);
    refreshDemList();
}

void ProcessingReportDialog::onClearDemListWidgetButtonClicked()
{
    mDemFiles.clear();
    refreshDemList();
}

void ProcessingReportDialog::onAddOrthoButtonClicked()
{
    const QStringList files = mServices.context().prompts().chooseFiles(
        tr("Select one or more orthophotos to add to the report"), QString(), "*.tif");
    if (files.isEmpty())
        return;
    mOrthophotoFiles.append(files);
    refreshOrthophotoList();
}

void ProcessingReportDialog::onRemoveOrthoButtonClicked()
{
    const int row = mOrthophotoList->currentRow();
    if (row >= 0 && row < mOrthophotoFiles.size())
        mOrthophotoFiles.removeAt(row);
    refreshOrthophotoList();
}

void ProcessingReportDialog::onClearOrthoListWidgetButtonClicked()
{
    mOrthophotoFiles.clear();
    refreshOrthophotoList();
}

// Asks for a path, writes the report and tells the user of a failure or of skipped files. An empty
// path returns to the open dialog; after a chosen one the dialog ends as accepted whatever the
// outcome.
void ProcessingReportDialog::onAcceptButton()
{
    if (mBuilding)
        return;
    const QString path = mServices.context().prompts().chooseSaveFile(
        tr("Export Report"), startFolder(mServices.context().settings(), "Exports"), "Pdf (*.pdf)");
    if (path.isEmpty())
        return;
    const bool written = writePdfReport(path);
    if (!written) {
        mServices.showErrorMessageBox(tr("There was an error during the saving of the report: %1")
                                          .arg(QString::fromStdString(mSummary.message.empty()
                                                                          ? std::string("no reason given")
                                                                          : mSummary.message)));
    } else if (!mSummary.skippedFiles.empty()) {
        QStringList lines;
        for (const std::string& line : mSummary.skippedFiles)
            lines << QString::fromStdString(line);
        mServices.showWarningMessageBox(tr("The report was saved without these files:\n%1").arg(lines.join("\n")));
    }
    accept();
}

void ProcessingReportDialog::onRejectButton() { reject(); }

// Builds the report on a worker while this call waits, and leaves the outcome in mSummary; the
// return value is its written flag. The lists and check box states are copied into the options
// first, so the worker need not read them from the widgets.
bool ProcessingReportDialog::writePdfReport(const QString& outputPath)
{
    // The wait below runs the event loop, so this can be entered again; the second call returns
    // false and leaves mSummary alone.
    if (mBuilding)
        return false;
    mBuilding = true;
    // Nothing of the window changes while the report is built.
    setEnabled(false);
    // Asked for at each save, and null when no provider was given; the report then gets null
    // images for its views.
    RenderDocument* render = mRenderDocument ? mRenderDocument() : nullptr;
    DialogPictures pictures(render);
    ProcessingReportOptions options;
    options.outputPath = outputPath;
    options.demFiles = mDemFiles;
    options.orthophotoFiles = mOrthophotoFiles;
    options.computeMeshesArea = mComputeMeshesArea->isChecked();
    options.computeMeshesVolume = mComputeMeshesVolume->isChecked();
    const VeskCore::Settings* settings = mServices.context().settings();
    // Workspace/TempPath is used when set and not empty; without settings, without the entry or
    // with an empty one, the system's temporary folder is.
    options.tempFolder = settings && settings->contains("Workspace", "TempPath")
                             ? QString::fromStdString(settings->getString("Workspace", "TempPath"))
                             : QString();
    if (options.tempFolder.isEmpty())
        options.tempFolder = QDir::tempPath();
    options.title = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
    options.date = QDate::currentDate();
    // The report is built on a worker, its pictures drawn on this thread.
    GuiThreadPictures guiPictures(pictures, this);
    ProcessingReport report(mServices.workspaceDocument(), guiPictures);
    // The job holds references to report and options, and report uses both picture objects, all
    // locals here: wait() must not return before the job has ended. It also runs the events that
    // the blocked picture calls need.
    auto run = JobRunner(mServices, tr("Saving Report...")).wait([&report, &options] { return report.write(options); });
    if (run.value) {
        mSummary = std::move(*run.value);
    } else {
        // A fresh summary drops whatever an earlier save left, so only this job's error is
        // reported.
        mSummary = ProcessingReportSummary();
        mSummary.message = run.error();
    }
    setEnabled(true);
    mBuilding = false;
    return mSummary.written;
}
