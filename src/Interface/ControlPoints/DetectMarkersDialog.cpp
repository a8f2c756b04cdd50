/*
 * Searches the strip's photos for markers and turns the finds into control points. Both detect
 * buttons end in detect(), which runs the search as a job, draws each photo's finds and stores
 * them in mFinds by camera. keptFinds() narrows that map to the cameras still in the strip, and
 * the summary, the Add button and accept() work from the narrowed list. mSearching is set for as
 * long as a search runs: it blocks a second search and accepting, and turns closing the dialog
 * into an abort.
 */
#include "Interface/ControlPoints/DetectMarkersDialog.h"

#include "Interface/Common/DialogRunner.h"

#include <atomic>

#include <QDialogButtonBox>
#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/MarkersDictionaryResource.h"
#include "Interface/PhotoViews/CameraGraphicsScene.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/PhotoViews/CamerasViewerWidget.h"
#include "InterfaceCore/CodedTargets/CodedTargetControlPoints.h"
#include "InterfaceCore/CodedTargets/CodedTargetSearch.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "MarkerDetector/MarkersDictionary.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"

DetectMarkersDialog::DetectMarkersDialog(const InterfaceServices& services, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mServices(services)
{
    setObjectName("DetectMarkersDialog");
    setWindowTitle(tr("Detect Markers"));

    WorkspaceDocument& document = mServices.workspaceDocument();
    mViewer = new CamerasViewerWidget(document, this);
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    mViewer->setCameras(cameras);
    if (!cameras.isEmpty())
        mViewer->setCurrentCamera(cameras.first());

    mDetectCurrent = new QPushButton(tr("Detect in Current Photo"), this);
    mDetectCurrent->setObjectName("DetectMarkersDialog/DetectCurrent");
    mDetectAll = new QPushButton(tr("Detect in All Photos"), this);
    mDetectAll->setObjectName("DetectMarkersDialog/DetectAll");
    mSummaryLabel = new QLabel(this);
    mSummaryLabel->setObjectName("DetectMarkersDialog/Summary");
    mSummaryLabel->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    mAdd = buttons->addButton(tr("Add Control Points"), QDialogButtonBox::AcceptRole);
    mAdd->setObjectName("DetectMarkersDialog/Add");
    buttons->addButton(QDialogButtonBox::Close);

    auto* row = new QHBoxLayout;
    row->addWidget(mDetectCurrent);
    row->addWidget(mDetectAll);
    row->addWidget(mSummaryLabel, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mViewer, 100);
    layout->addLayout(row);
    layout->addWidget(buttons);
    resize(1000, 700);

    connect(mDetectCurrent, &QPushButton::clicked, this, &DetectMarkersDialog::detectInCurrentCamera);
    connect(mDetectAll, &QPushButton::clicked, this, &DetectMarkersDialog::detectInAllCameras);
    connect(buttons, &QDialogButtonBox::accepted, this, &DetectMarkersDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DetectMarkersDialog::reject);
    connect(mViewer, &CamerasViewerWidget::camerasSelectionEnabledChanged, this,
            &DetectMarkersDialog::selectionModeChanged);
    // A photo's scene may be loaded long after its search, so stored finds are drawn when the
    // scene arrives. detect() draws only on scenes that exist at that moment.
    connect(mViewer->camerasGraphicsView(), &CamerasGraphicsView::sceneLoaded, this,
            [this](const WorkspaceCameraPtr& camera) {
                const auto it = mFinds.find(camera.get());
                if (it != mFinds.end())
                    drawFinds(it->second);
            });
    // Sets the first text and, with nothing found yet, turns the Add button off.
    refreshSummary();
}

// Defined here and not in the header because mSearch is a unique_ptr to a class the header only
// forward-declares; deleting it needs the full type.
DetectMarkersDialog::~DetectMarkersDialog() = default;

void DetectMarkersDialog::selectionModeChanged(bool enabled)
{
    mDetectCurrent->setEnabled(!enabled);
    mDetectAll->setEnabled(!enabled);
    // The strip's working set changes when the mode is left.
    refreshSummary();
}

// Creates the search on first use and keeps it for the dialog's life, so the dictionary is read
// once. After a failed load mSearch stays null, and the next click tries again.
bool DetectMarkersDialog::ensureSearch()
{
    if (mSearch)
        return true;
    const ApplicationContext& context = mServices.context();
    MarkersDictionary dictionary;
    if (!MarkersDictionaryResource::load(
            context, static_cast<unsigned>(MarkersDictionaryResource::printableCount(context)), dictionary)) {
        mServices.showErrorMessageBox(tr("Unable to load dictionary file."), this);
        return false;
    }
    mSearch = std::make_unique<CodedTargetSearch>(std::move(dictionary));
    return true;
}

void DetectMarkersDialog::detectInCurrentCamera()
{
    const WorkspaceCameraPtr camera = mViewer->camerasListWidget()->currentCamera();
    if (camera)
        detect({camera});
}

void DetectMarkersDialog::detectInAllCameras()
{
    detect(mViewer->camerasListWidget()->visibleCameras<QVector<WorkspaceCameraPtr>>());
}

// Runs one search over the given cameras and merges its finds into mFinds: a camera searched again
// has its entry replaced, while entries of cameras outside the list stay.
void DetectMarkersDialog::detect(const QVector<WorkspaceCameraPtr>& cameras)
{
    // ensureSearch() comes last since it may load the dictionary and show an error, which a
    // repeated click or an empty list must not cause.
    if (mSearching || cameras.isEmpty() || !ensureSearch())
        return;
    // Set before the job starts, because clicks and close requests can arrive while wait() is
    // running.
    mSearching = true;
    mDetectCurrent->setEnabled(false);
    mDetectAll->setEnabled(false);
    mAdd->setEnabled(false);

    ApplicationContext& context = mServices.context();
    // Each search gets a fresh flag, so an earlier abort can't stop this one. The slot below holds
    // its own shared pointer to the flag, while reject() reaches the same flag through mAbort.
    mAbort = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> abort = mAbort;
    QMetaObject::Connection aborted;
    // The direct connection sets the flag at once in the emitting thread, without waiting for this
    // dialog's event loop. Without a progress object the connection stays empty and disconnecting
    // it does nothing.
    if (ProgressBarQt* progress = ProgressBarQt::of(&context))
        aborted = connect(progress, &ProgressBarQt::aborted, this, [abort] { *abort = true; }, Qt::DirectConnection);
    // The job fills these locals through references, so they must stay alive until wait() returns.
    std::vector<CodedTargetFinds> finds;
    CodedTargetSearchSummary summary;
    const CodedTargetSearch* search = mSearch.get();
    // The search shows its own progress; the display (modal over this
    // dialog) takes the user's abort meanwhile.
    const auto run = JobRunner(mServices, tr("Detecting markers"))
                         .inCallersProgress()
                         .takingInput()
                         .wait([&](VeskCore::JobControl& control) {
                             summary = search->run(cameras, finds, &control.progress(), abort.get());
                         });
    disconnect(aborted);
    // Aborted, the search says so in its own summary.
    if (!run.succeeded() && !run.cancelled()) {
        // A failed job may have left partial finds, so they are dropped. The fresh summary has the
        // termination InvalidInput, which makes the check below show the job's error text as well
        // as the search's own refusals.
        finds.clear();
        summary = CodedTargetSearchSummary();
        summary.message = QString::fromStdString(run.error());
    }
    if (!summary.message.isEmpty() && summary.termination == CodedTargetSearchSummary::Termination::InvalidInput)
        mServices.showErrorMessageBox(tr("Marker detection failed: %1").arg(summary.message), this);

    // Scenes not loaded yet get their finds when they are: a photo is only
    // held while it has been shown.
    for (CodedTargetFinds& found : finds) {
        // Old outlines go first; otherwise a second search of the same photo would draw over the
        // first one's.
        mViewer->clearCameraScene(found.camera);
        if (mViewer->camerasGraphicsView()->sceneForCamera(found.camera))
            drawFinds(found);
        // The key is read and the drawing done before the move, since a moved-from entry can't be
        // relied on to still hold its camera.
        const WorkspaceCamera* key = found.camera.get();
        mFinds[key] = std::move(found);
    }
    mSummary = summary;
    for (const QString& line : summary.skippedNames)
        VeskCore::logLine("Detect Markers skipped ", line.toStdString());
    // Must be cleared before refreshSummary(), which keeps the Add button off while it is set.
    mSearching = false;
    // Leaving a search must not override the strip's selection mode, which keeps both buttons off
    // by itself.
    mDetectCurrent->setEnabled(!mViewer->isCamerasSelectionEnabled());
    mDetectAll->setEnabled(!mViewer->isCamerasSelectionEnabled());
    refreshSummary();
}

// Adds a polygon and a name label per marker to the photo's scene. It does nothing when the scene
// isn't loaded, and it doesn't remove earlier items, so the caller clears the scene before drawing
// again.
void DetectMarkersDialog::drawFinds(const CodedTargetFinds& finds)
{
    CamerasGraphicsView* view = mViewer->camerasGraphicsView();
    CameraGraphicsScene* scene = view->sceneForCamera(finds.camera);
    if (!scene)
        return;
    QPen pen(QColor(0, 230, 0));
    // A cosmetic pen keeps its width of 3 on screen at any zoom.
    pen.setCosmetic(true);
    pen.setWidth(3);
    // Pixel centres sit at half-integer scene coordinates.
    const QPointF half(0.5, 0.5);
    for (const DetectedMarker& marker : finds.markers) {
        QPolygonF outline;
        for (const auto& corner : marker.corners)
            outline << QPointF(corner[0], corner[1]) + half;
        // With the half-pixel shift a corner found at (10, 20) is drawn at (10.5, 20.5).
        auto* item = scene->addPolygon(outline, pen);
        item->setToolTip(CodedTargetControlPoints::markerName(marker.index));
        auto* label = scene->addSimpleText(CodedTargetControlPoints::markerName(marker.index));
        label->setBrush(QColor(255, 40, 40));
        // The text keeps its size on screen while its position follows the photo when zooming.
        label->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        label->setPos(QPointF(marker.centre[0], marker.centre[1]) + half);
        QFont font = label->font();
        font.setPointSize(14);
        font.setBold(true);
        label->setFont(font);
    }
    scene->update();
}

// Copies the stored finds in the strip's order and skips cameras never searched. Entries of
// cameras taken out of the strip stay in mFinds, so they count again if the camera returns. For
// example, with a marker found in photos A and B, taking B out leaves it seen once, and it no
// longer gives a control point.
std::vector<CodedTargetFinds> DetectMarkersDialog::keptFinds() const
{
    std::vector<CodedTargetFinds> kept;
    for (const WorkspaceCameraPtr& camera : mViewer->camerasListWidget()->visibleCameras()) {
        const auto it = mFinds.find(camera.get());
        if (it != mFinds.end())
            kept.push_back(it->second);
    }
    return kept;
}

int DetectMarkersDialog::pendingControlPoints() const
{
    return static_cast<int>(CodedTargetControlPoints(keptFinds(), mServices.workspaceDocument()).points().size());
}

// The counts come from the last search alone, but the pending points come from all kept finds.
// After searching photo A and then photo B singly, the counts describe B while the points combine
// A and B.
void DetectMarkersDialog::refreshSummary()
{
    const CodedTargetControlPoints points(keptFinds(), mServices.workspaceDocument());
    const int pending = static_cast<int>(points.points().size());
    QString text;
    // InvalidInput is also the state before the first search, so the empty map is needed to tell
    // that nothing has been found so far.
    if (mSummary.termination == CodedTargetSearchSummary::Termination::InvalidInput && mFinds.empty()) {
        text = tr("No photo searched yet.");
    } else {
        if (mSummary.termination == CodedTargetSearchSummary::Termination::Aborted)
            text = tr("Aborted. ");
        text += tr("%1 markers found in %2 photos (%3 distinct); %4 photos skipped.")
                    .arg(mSummary.finds)
                    .arg(mSummary.cameras)
                    .arg(mSummary.markers)
                    .arg(mSummary.skipped);
        text += " " + tr("%1 control points to add.").arg(pending);
        if (!points.alreadyInProject().isEmpty())
            text += " " + tr("Already in the project: %1.").arg(points.alreadyInProject().join(", "));
        if (!points.seenOnce().isEmpty())
            text += " " + tr("Seen in one photo only: %1.").arg(points.seenOnce().join(", "));
    }
    mSummaryLabel->setText(text);
    mAdd->setEnabled(pending > 0 && !mSearching);
}

void DetectMarkersDialog::reject()
{
    // Closing during a search stops it; the dialog closes once asked again.
    if (mSearching) {
        *mAbort = true;
        return;
    }
    QDialog::reject();
}

// The points are worked out again here, so what is added matches the strip and the document at
// this moment. When there is no command to push, the dialog just closes.
void DetectMarkersDialog::accept()
{
    if (mSearching)
        return;
    WorkspaceDocument& document = mServices.workspaceDocument();
    const CodedTargetControlPoints points(keptFinds(), document);
    if (UndoCommand* command = points.makeCommand())
        document.pushCommand(command);
    QDialog::accept();
}

void DetectMarkersDialog::open(const InterfaceServices& services)
{
    // No parent: a window of its own.
    DetectMarkersDialog dialog(services);
    DialogRunner::run(services.context(), dialog);
}
