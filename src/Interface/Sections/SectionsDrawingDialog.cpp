/*
 * Lets the user draw polylines over the cloud points of one slice at a time and shows the lines of
 * all slices in the 3-D view. mSlicePlanes and mSlicePolylines run in parallel, and mCurrentStep
 * selects the entry that the scene shows. setCurrentStep() loads a slice into the scene; each
 * change the scene reports is stored back by onSceneChanged(), which also rebuilds the preview.
 * The automatic commands fill the same lists from worker jobs, and export and import read them.
 * setSlices() has to come before the window is shown, as showEvent() opens the first slice.
 */
#include "Interface/Sections/SectionsDrawingDialog.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDial>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/JobRunner.h"
#include "Commands/BatchCommand.h"
#include "Interface/Common/PanBehavior.h"
#include "Interface/Common/SliderInputDialog.h"
#include "Interface/Common/Zoomable.h"
#include "Interface/Sections/SectionsDrawingGraphicsScene.h"
#include "InterfaceCore/Sections/PolylineSmoothing.h"
#include "InterfaceCore/Sections/SectionFrame.h"
#include "InterfaceCore/Sections/SectionsDrawingOutput.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/NextDistinctColor.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/ToEnginePath.h"

namespace {

const char* const kSettingsGroup = "Sections";
const char* const kDistanceKey = "AutocomputeDistance";

} // namespace

SectionsDrawingDialog::SectionsDrawingDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      mServices(services)
{
    mRender = services.renderDocument();
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;

    mScene = new SectionsDrawingGraphicsScene(0, 0, 0, 0, this);
    mView = new QGraphicsView(mScene);
    mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mView->setMouseTracking(true);
    // Wheel events arrive at the viewport and not at the view, so the filter that turns them into
    // zoom steps sits there.
    mView->viewport()->installEventFilter(this);
    // The anchor stays off so that turning and zooming do not scroll the view by themselves;
    // eventFilter() switches it on for a wheel step.
    mView->setTransformationAnchor(QGraphicsView::NoAnchor);
    (new PanBehavior(mView))->install();
    mZoomable = new Zoomable(mView);
    mZoomable->setZoomSteps({0.8, 0.9, 1, 1.1, 1.25, 1.5, 2, 3, 5, 10});
    connect(mZoomable, &Zoomable::changed, this, &SectionsDrawingDialog::onZoomChanged);

    mStepLabel = new QLabel;
    mProjectedLabel = new QLabel;

    mToolGroup = new QActionGroup(this);
    // An exclusive group would not let the checked tool be switched off by code, yet having no
    // tool is a valid state here. selectTool() keeps the tools mutually exclusive instead.
    mToolGroup->setExclusive(false);
    // The order of the addAction() calls is part of the code: the tool slots use mActions[0] to
    // mActions[3], and the tool bars below take ranges of the same list. A new action in the
    // middle shifts them all.
    QAction* create = addAction(tr("Create"), "SectionsCreate", &SectionsDrawingDialog::onCreateLineActionTriggered);
    QAction* remove = addAction(tr("Remove"), "SectionsRemove", &SectionsDrawingDialog::onRemovePointActionTriggered);
    QAction* move = addAction(tr("Move"), "SectionsMove", &SectionsDrawingDialog::onMovePointActionTriggered);
    QAction* split = addAction(tr("Split"), "SectionsSplit", &SectionsDrawingDialog::onSplitLineActionTriggered);
    for (QAction* tool : {create, remove, move, split}) {
        tool->setCheckable(true);
        mToolGroup->addAction(tool);
    }
    addAction(tr("Clear"), "SectionsClear", &SectionsDrawingDialog::onClearActionTriggered);
    addAction(tr("Close Polylines"), "SectionsClose", &SectionsDrawingDialog::onClosePolylinesActionTriggered);
    addAction(tr("Smooth Polylines"), "SectionsSmooth", &SectionsDrawingDialog::onSmoothPolylinesActionTriggered);
    addAction(tr("Autocompute Current"), "SectionsAutocomputeCurrent",
              &SectionsDrawingDialog::onAutoComputeActionTriggered);
    addAction(tr("Autocompute All"), "SectionsAutocomputeAll", &SectionsDrawingDialog::onAutoMagicActionTriggered);
    addAction(tr("Previous"), "SectionsPrevious", &SectionsDrawingDialog::onPreviousSliceActionTriggered);
    addAction(tr("Next"), "SectionsNext", &SectionsDrawingDialog::onNextSliceActionTriggered);
    addAction(tr("Export"), "SectionsExport", &SectionsDrawingDialog::onExportActionTriggered);
    addAction(tr("Import to Workspace"), "SectionsImport", &SectionsDrawingDialog::onImportToWorkspaceActionTriggered);

    mDial = new QDial;
    // Lets the dial turn past 359 back to 0.
    mDial->setWrapping(true);
    mDial->setRange(0, 359);
    mDial->setMaximumSize(48, 48);
    mZoomSlider = new QSlider(Qt::Horizontal);
    // The slider counts percent, and 80 to 1000 matches the zoom steps 0.8 to 10 above.
    mZoomSlider->setRange(80, 1000);
    mZoomSlider->setValue(100);
    mZoomSlider->setPageStep(25);
    mZoomSlider->setMaximumWidth(100);

    // A main window nested in the dialog supplies the tool bars and the status bar, which a
    // QDialog does not have.
    auto* inner = new QMainWindow;
    const auto toolbar = [inner](const QString& title, int iconSize, int first, int count, const QList<QAction*>& all) {
        QToolBar* bar = inner->addToolBar(title);
        bar->setIconSize(QSize(iconSize, iconSize));
        // The commands read by their names: the tool bars carry no pictures.
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (int i = first; i < first + count; ++i)
            bar->addAction(all[i]);
    };
    // First index and count into mActions: 0 to 8 for editing, 9 and 10 for the slices, 11 and 12
    // for export and import.
    toolbar(tr("Editing"), 48, 0, 9, mActions);
    toolbar(tr("Slice"), 36, 9, 2, mActions);
    toolbar(tr("Export"), 48, 11, 2, mActions);
    mResetButton = new QPushButton(tr("Reset"));
    inner->setCentralWidget(mView);
    QStatusBar* status = inner->statusBar();
    status->addWidget(mStepLabel);
    status->addWidget(mProjectedLabel);
    status->addWidget(mDial);
    status->addWidget(mZoomSlider);
    status->addWidget(mResetButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner);
    adjustSize();

    connect(mScene, &SectionsDrawingGraphicsScene::changed, this, &SectionsDrawingDialog::onSceneChanged);
    // Shared by both ways a tool can end in the scene, so that the buttons never show a tool that
    // has stopped.
    const auto stopTool = [this] {
        mScene->setTool(NoTool);
        uncheckTools();
    };
    connect(mScene, &SectionsDrawingGraphicsScene::escaped, this, stopTool);
    connect(mScene, &SectionsDrawingGraphicsScene::finished, this, stopTool);
    connect(mDial, &QDial::valueChanged, this, &SectionsDrawingDialog::onOrientationDialChanged);
    connect(mZoomSlider, &QSlider::valueChanged, this, &SectionsDrawingDialog::onZoomSliderChanged);
    connect(mResetButton, &QPushButton::clicked, this, &SectionsDrawingDialog::onResetButtonClicked);

    mZoomable->setScale(1.0);
    // The dialog owns this element, and the destructor deletes it. It never enters the document
    // here; only the render object made from it shows it, as a ghost.
    mPreviewElement = new WorkspaceDrawingElement;
    mPreviewElement->addPolyline(WorkspaceDrawingElement::PolylinePtr(new Drawing::Polyline));
    mPreviewElement->setColor(nextDistinctColor());
    if (mRender) {
        mPreviewRenderObject = new DrawingElementRenderObject(mPreviewElement, "", mRender->ogreScene()->renderFrame());
        mRender->scene().addGhost(mPreviewRenderObject);
    }
}

SectionsDrawingDialog::~SectionsDrawingDialog()
{
    // The ghost was built on mPreviewElement, so it leaves the scene before the element is
    // deleted. After closeEvent() the pointer is already null and nothing is removed twice.
    if (mRender && mPreviewRenderObject)
        mRender->scene().removeGhost(mPreviewRenderObject);
    delete mPreviewElement;
}

// Makes an action, names it after its icon and appends it to mActions, whose order the constructor
// and the tool slots rely on. The slot takes no argument, so the checked state that triggered
// carries is dropped.
QAction* SectionsDrawingDialog::addAction(const QString& text, const QString& icon,
                                          void (SectionsDrawingDialog::*slot)())
{
    auto* action = new QAction(QIcon(":/Icons/" + icon + ".png"), text, this);
    action->setObjectName(icon);
    connect(action, &QAction::triggered, this, slot);
    mActions.append(action);
    return action;
}

void SectionsDrawingDialog::setSlices(WorkspaceStereoPointCloud* cloud, const std::vector<SectionPlane>& planes,
                                      SectionSliceKind kind)
{
    mSourceCloud = cloud;
    mSlicePlanes = planes;
    mSliceKind = kind;
    // One list of lines for each plane, so that both can be addressed with the same step.
    mSlicePolylines.resize(int(planes.size()));
}

QSize SectionsDrawingDialog::sizeHint() const { return QSize(1000, 800); }

// setChecked() sends toggled but not triggered, so no tool slot runs from here.
void SectionsDrawingDialog::uncheckTools()
{
    for (QAction* a : mToolGroup->actions())
        a->setChecked(false);
}

// Clicking a checkable action has already toggled it by the time its slot runs. Clearing all and
// then checking this one leaves it on, even when the active tool is pressed again.
void SectionsDrawingDialog::selectTool(int tool, QAction* action)
{
    uncheckTools();
    mScene->setTool(SectionsDrawingGraphicsSceneTool(tool));
    action->setChecked(true);
}

void SectionsDrawingDialog::onCreateLineActionTriggered() { selectTool(CreateLine, mActions[0]); }
void SectionsDrawingDialog::onRemovePointActionTriggered() { selectTool(RemovePoint, mActions[1]); }
void SectionsDrawingDialog::onMovePointActionTriggered() { selectTool(MovePoint, mActions[2]); }
void SectionsDrawingDialog::onSplitLineActionTriggered() { selectTool(SplitLine, mActions[3]); }

void SectionsDrawingDialog::onClearActionTriggered()
{
    // The tool is put away first here, as in the two commands below, so that none stays active on
    // lines that are being replaced.
    uncheckTools();
    mScene->setTool(NoTool);
    mScene->clear(true);
}

void SectionsDrawingDialog::onClosePolylinesActionTriggered()
{
    uncheckTools();
    mScene->setTool(NoTool);
    mScene->closePolylines();
}

void SectionsDrawingDialog::onSmoothPolylinesActionTriggered()
{
    uncheckTools();
    mScene->setTool(NoTool);
    mScene->smoothPolylines();
}

void SectionsDrawingDialog::setCurrentStep(int step)
{
    uncheckTools();
    mScene->setTool(NoTool);
    // The unfinished line is committed while mCurrentStep still names the old slice, because
    // onSceneChanged() stores what the scene reports under the current step.
    mScene->commitCurrentLine();
    mScene->clear(false);
    mCurrentStep = step;
    projectCloudPoints();
    // value() gives an empty list for a step outside the range, so a dialog without slices shows
    // an empty drawing.
    mScene->setSections(mSlicePolylines.value(step));
    mScene->update();
    mView->viewport()->update();
    mStepLabel->setText(tr("Current step: %1").arg(step));
    emit currentStepChanged(step);
}

// Sets the scene to the current slice's size and fills it with the cloud points belonging to that
// slice, each in its own colour. Without a cloud or without a projection the reference points are
// left out.
void SectionsDrawingDialog::projectCloudPoints()
{
    if (mCurrentStep < 0 || mCurrentStep >= int(mSlicePlanes.size()))
        return;
    // The plane is set without a cloud too, so that drawing works.
    const SectionPlane& plane = mSlicePlanes[std::size_t(mCurrentStep)];
    mScene->setPlane(plane.width, plane.height);
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud =
        mSourceCloud ? mSourceCloud->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
    if (!cloud)
        return;
    // Every point is projected in a job while this thread waits; the
    // scene's items are made here.
    const auto projected = JobRunner(mServices, tr("Projecting the points"))
                               .inCallersProgress()
                               .wait([cloud, plane] { return projectIntoSlice(plane, cloud->positions()); });
    if (!projected.value)
        return;
    const SliceProjection& projection = *projected.value;
    const auto& colours = cloud->colors();
    for (int i = 0; i < projection.points.size(); ++i) {
        const Eigen::Index c = projection.indices[i];
        // indices[i] is the column of the projected point in the cloud, not its place in the
        // projection. A cloud with fewer colours than points, or with none, gets white for the
        // rest.
        const QColor colour = c < colours.cols() ? QColor(colours(0, c), colours(1, c), colours(2, c), 255)
                                                 : QColor(255, 255, 255, 255);
        mScene->addReferencePoint(projection.points[i], colour);
    }
    mProjectedLabel->setText(tr("Projected points: %1").arg(projection.points.size()));
}

void SectionsDrawingDialog::onPreviousSliceActionTriggered()
{
    if (mCurrentStep > 0)
        setCurrentStep(mCurrentStep - 1);
}

void SectionsDrawingDialog::onNextSliceActionTriggered()
{
    // The last valid step is one less than the number of slices: with 5 slices it is 4.
    if (mCurrentStep < int(mSlicePlanes.size()) - 1)
        setCurrentStep(mCurrentStep + 1);
}

void SectionsDrawingDialog::copyToNextSlice()
{
    // Stops on the last slice, and also without slices, where the limit is -1.
    if (mCurrentStep >= int(mSlicePlanes.size()) - 1)
        return;
    // Committed first so that a line still being drawn can be part of the copy. The copy replaces
    // whatever the next slice held, and setCurrentStep() then loads it from the list.
    mScene->commitCurrentLine();
    mSlicePolylines[mCurrentStep + 1] = mSlicePolylines[mCurrentStep];
    setCurrentStep(mCurrentStep + 1);
}

void SectionsDrawingDialog::onSceneChanged()
{
    // Outside the list there is no slice to store the lines for; the preview is rebuilt all the
    // same.
    if (mCurrentStep >= 0 && mCurrentStep < mSlicePolylines.size())
        mSlicePolylines[mCurrentStep] = mScene->polylines();
    rebuildPreview();
}

void SectionsDrawingDialog::rebuildPreview()
{
    // Built anew from all slices on each change, because the element does not record which slice a
    // polyline came from.
    mPreviewElement->polylines().clear();
    // Each slice's flat lines are turned into 3-D points by its own plane, so both lists are
    // walked together and the shorter one ends the loop.
    for (std::size_t s = 0; s < mSlicePlanes.size() && int(s) < mSlicePolylines.size(); ++s)
        for (const Polyline3& line : slicePolylines3d(mSlicePlanes[s], mSlicePolylines[int(s)])) {
            WorkspaceDrawingElement::PolylinePtr polyline(new Drawing::Polyline);
            for (const Eigen::Vector3d& p : line)
                polyline->addPoint(p);
            mPreviewElement->addPolyline(polyline);
        }
    if (mRender && mPreviewRenderObject)
        mPreviewRenderObject->update(true);
}

void SectionsDrawingDialog::applyViewTransform()
{
    // The drawing's y runs up (a vertical slice's z), the scene's down:
    // flipped first, then turned and zoomed.
    mView->setTransform(QTransform::fromScale(1, -1) *
                        QTransform().scale(mViewScale, mViewScale).rotate(mRotationAngle, Qt::ZAxis));
    // The scene gets the reciprocal, the length that one view pixel covers in the drawing: 0.25 at
    // a view scale of 4.
    mScene->setScaleFactor(1.0 / mViewScale);
}

void SectionsDrawingDialog::onZoomChanged(qreal zoom)
{
    // The zoom is relative to the fitted size: a fit of 2 and a zoom of 1.5 give a view scale of
    // 3, and the slider shows 150.
    mViewScale = zoom * mFitScale;
    // Slider and Zoomable set each other. Each slot blocks the other side, or one change would
    // come back as a second one.
    const QSignalBlocker blocker(mZoomSlider);
    mZoomSlider->setValue(int(zoom * 100));
    applyViewTransform();
}

void SectionsDrawingDialog::onZoomSliderChanged(int value)
{
    mViewScale = value / 100.0 * mFitScale;
    {
        const QSignalBlocker blocker(mZoomable);
        mZoomable->setScale(value / 100.0);
    }
    // Needed here because the blocked Zoomable does not reach onZoomChanged(), which would
    // otherwise apply the scale.
    applyViewTransform();
}

int SectionsDrawingDialog::snappedAngle(int value)
{
    // Values within 5 degrees of a multiple of 45 catch on it: 42 becomes 45, while 52 is too far
    // from it and stays 52.
    for (int angle = 0; angle < 360; angle += 45)
        if (value >= angle - 5 && value <= angle + 5)
            return angle;
    return value;
}

void SectionsDrawingDialog::onOrientationDialChanged(int value)
{
    const int angle = snappedAngle(value);
    {
        // Writes the snapped angle back so that the dial rests on it; without the blocker this
        // would enter the slot again.
        const QSignalBlocker blocker(mDial);
        mDial->setValue(angle);
    }
    mRotationAngle = angle;
    applyViewTransform();
}

// Back to an upright view at the fitted scale, where a zoom of 1 stands for mFitScale, centred on
// the drawing's origin. showEvent() presses the same button to set up the first view.
void SectionsDrawingDialog::onResetButtonClicked()
{
    mDial->setValue(0);
    mZoomable->setScale(1.0);
    mView->centerOn(0, 0);
}

bool SectionsDrawingDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mView->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A purely horizontal turn is no zoom step, though it is consumed below as well.
        if (delta.y() != 0 || delta.x() == 0) {
            // Only while the zoom step runs does the point under the mouse keep its place;
            // afterwards the view is again without an anchor.
            mView->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
            if (delta.y() > 0) {
                if (mZoomable->canZoomIn())
                    mZoomable->zoomIn();
            } else if (mZoomable->canZoomOut()) {
                mZoomable->zoomOut();
            }
            mView->setTransformationAnchor(QGraphicsView::NoAnchor);
        }
        // Every wheel event ends here, so the view does not scroll in addition to zooming.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SectionsDrawingDialog::updateFitScale()
{
    // The fit compares diagonals, which turning the drawing does not change. A window of 800 by
    // 600 has a diagonal of 1000 and a slice of 3 by 4 one of 5, so the scale is 1000 / 5 * 0.9 =
    // 180. Without a slice both are equal and the result is 0.9; a slice without extent gives 1.
    // The value enters mViewScale in the two zoom slots.
    const double a = std::hypot(double(width()), double(height()));
    double b = a;
    if (mCurrentStep >= 0 && mCurrentStep < int(mSlicePlanes.size())) {
        const SectionPlane& plane = mSlicePlanes[std::size_t(mCurrentStep)];
        b = std::hypot(plane.width, plane.height);
    }
    mFitScale = b > 0 ? a / b * 0.9 : 1.0;
}

void SectionsDrawingDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updateFitScale();
    applyViewTransform();
}

void SectionsDrawingDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The slice is chosen before the fit is computed below, since updateFitScale() measures the
    // current one.
    if (!mSlicePlanes.empty())
        setCurrentStep(0);
    setWindowState(windowState() | Qt::WindowMaximized);
    adjustSize();
    // Without a resize to follow (no window manager) the fit is the slice's.
    updateFitScale();
    // Fits the first slice once the maximised window has its size.
    QTimer::singleShot(50, mResetButton, &QPushButton::click);
    event->accept();
}

void SectionsDrawingDialog::closeEvent(QCloseEvent* event)
{
    bool drawn = false;
    for (const SectionPolylines& lines : mSlicePolylines)
        drawn = drawn || !lines.isEmpty();
    // Asks only when some slice has lines and neither flag of a finished import or export is set.
    // Answering No ignores the event, which keeps the window open with everything in place.
    if (drawn && !mImportDone && !mExportDone &&
        mServices.showQuestionMessageBox(this, tr("There is unsaved work"),
                                         tr("Are you sure you want to close this window?"),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::No) {
        event->ignore();
        return;
    }
    // The ghost goes as soon as the window closes, not just when the dialog is destroyed; the null
    // pointer tells the destructor and rebuildPreview() that it is gone.
    if (mRender && mPreviewRenderObject) {
        mRender->scene().removeGhost(mPreviewRenderObject);
        mPreviewRenderObject = nullptr;
    }
    // Rejects the dialog: the opener learns of the end.
    QDialog::closeEvent(event);
}

void SectionsDrawingDialog::onExportActionTriggered()
{
    const QString path = mServices.context().prompts().chooseSaveFile(
        tr("Select a file to save to"), QString(), tr("Drawing eXchange Format ( *.DXF )") + ";;" + tr("Txt File (*.txt)"));
    if (path.isEmpty())
        return;
    // The ending of the name decides the format, whatever filter was selected, and its case does
    // not matter: plan.dxf and plan.DXF both go to exportDxf().
    if (path.endsWith(".DXF", Qt::CaseInsensitive))
        exportDxf(path);
    else if (path.endsWith(".txt", Qt::CaseInsensitive))
        exportTxt(path);
}

bool SectionsDrawingDialog::exportDxf(const QString& path)
{
    // Planes and lines are handed over together, as each line has its place in space only through
    // the plane with the same index. The document's unit goes along for the DXF.
    const SectionsWriteResult result = writeSectionsDxf(toEnginePath(path), {mSlicePlanes, mSlicePolylines},
                                                        mServices.workspaceDocument().unitOfMeasurement().toStdString());
    if (!result.ok) {
        VeskCore::logLine("Unable to write DXF file to ", path.toUtf8().constData(), ": ", result.error.c_str());
        mServices.showWarningMessageBox(tr("Failed to export to DXF: %1").arg(QString::fromStdString(result.error)),
                                        this);
        return false;
    }
    mServices.showInfoMessageBox(tr("Export complete"), this);
    // Set only after a successful write, so a failed export still leaves the question about
    // unsaved work in closeEvent().
    mExportDone = true;
    return true;
}

bool SectionsDrawingDialog::exportTxt(const QString& path)
{
    const SectionsWriteResult result = writeSectionsText(toEnginePath(path), {mSlicePlanes, mSlicePolylines});
    if (!result.ok) {
        VeskCore::logLine("Unable to write text file to ", path.toUtf8().constData(), ": ", result.error.c_str());
        mServices.showWarningMessageBox(tr("Failed to export to text: %1").arg(QString::fromStdString(result.error)),
                                        this);
        return false;
    }
    return true;
}

void SectionsDrawingDialog::onImportToWorkspaceActionTriggered()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    // Goes through a command of the document instead of adding the elements directly. The flag
    // carries the slice kind, which decides how the new elements are named.
    document.pushCommand(makeSectionsImportCommand({mSlicePlanes, mSlicePolylines}, mSliceKind == SectionSliceKind::LevelCurves,
                                                   getNumberOfDrawingElements(document)));
    // Set before the question, so that closing with Yes does not ask about unsaved work.
    mImportDone = true;
    if (mServices.showQuestionMessageBox(this, tr("Data has been successfully imported to the Workspace."),
                                         tr("Close this window?"),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        close();
}

int SectionsDrawingDialog::distanceSetting() const
{
    // Falls back to 20 when there are no settings or the distance was never stored.
    const VeskCore::Settings* settings = mServices.context().settings();
    return settings && settings->contains(kSettingsGroup, kDistanceKey) ? settings->getInt(kSettingsGroup, kDistanceKey)
                                                                         : 20;
}

void SectionsDrawingDialog::storeDistanceSetting(int value) const
{
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue(kSettingsGroup, kDistanceKey, double(value));
}

// Traces the lines of the slice shown from its reference points, in a job that runs on after this
// method returns. The distance is remembered as soon as the dialog is accepted, even if there are
// no points to trace.
void SectionsDrawingDialog::onAutoComputeActionTriggered()
{
    uncheckTools();
    mScene->setTool(NoTool);
    SliderInputDialog dialog(tr("Distance:"), 0, 100, distanceSetting());
    dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (!DialogRunner::run(mServices.context(), dialog))
        return;
    const int value = dialog.value();
    storeDistanceSetting(value);
    // Fetched before the scene is cleared; a slice without points returns here and keeps its
    // lines.
    const QVector<QPointF> points = mScene->referencePoints();
    if (points.isEmpty())
        return;
    mScene->clear(true);
    // The slider counts percent: 20 becomes a factor of 0.2.
    const float factor = float(value / 100.0);
    // start() does not wait, so the job holds copies of the points and the factor instead of
    // references to locals that are gone by then. The result comes back to the second function,
    // where a cancelled run ends without a message.
    JobRunner(mServices, QStringLiteral("Autocomputing Polylines"))
        .abortable()
        .start(
            this, [points, factor] { return traceSectionPolylines(points, factor); },
            [this](VeskCore::JobResult<SectionPolylines> traced) {
                if (!traced.succeeded()) {
                    if (!traced.cancelled())
                        mServices.showWarningMessageBox(
                            tr("The slice was not traced: %1").arg(QString::fromStdString(traced.error())), this);
                    return;
                }
                mScene->setSections(*traced.value);
                mScene->update();
            });
}

void SectionsDrawingDialog::onAutoMagicActionTriggered()
{
    // Asked once, before the run, so that nothing interrupts it.
    const bool importAfter =
        mServices.showQuestionMessageBox(this, tr("Import data to workspace"),
                                         tr("Do you want to import the new data to the workspace once every slice "
                                            "is computed?"),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    SliderInputDialog dialog(tr("Distance:"), 0, 100, distanceSetting());
    auto* smooth = new QCheckBox(tr("Smooth"));
    dialog.grid()->addWidget(smooth, dialog.grid()->rowCount(), 1, 1, 2);
    if (!DialogRunner::run(mServices.context(), dialog))
        return;
    const int value = dialog.value();
    const bool smoothLines = smooth->isChecked();
    storeDistanceSetting(value);
    mScene->clear(true);
    if (mSlicePlanes.empty())
        return;
    // Every slice from the one shown to the last is traced on a worker from
    // the cloud's points; the slices come back together.
    const float factor = float(value / 100.0);
    // A step below 0 means that no slice has been shown yet; the run then begins at the first.
    const int first = std::max(0, mCurrentStep);
    const std::vector<SectionPlane> planes = mSlicePlanes;
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud =
        mSourceCloud ? mSourceCloud->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
    // Here the caller waits for the job, which is why the lambda may refer to the local planes and
    // cloud. The job only computes; the dialog's lists are changed after it has returned.
    const auto traced =
        JobRunner(mServices, QStringLiteral("AutoMagic Engaged"))
            .abortable()
            .wait([&planes, &cloud, first, factor, smoothLines](VeskCore::JobControl& control) {
                // A slice without points keeps its lines (none traced).
                std::vector<std::optional<SectionPolylines>> lines(planes.size());
                if (!cloud)
                    return lines;
                // Cancelling is checked between slices, so the one in progress is still finished.
                for (std::size_t i = std::size_t(first); i < planes.size() && !control.cancelled(); ++i) {
                    const SliceProjection projection = projectIntoSlice(planes[i], cloud->positions());
                    // The entry stays without a value, which the loop after the job tells apart
                    // from a slice that was traced and gave no lines.
                    if (projection.points.isEmpty())
                        continue;
                    SectionPolylines slice = traceSectionPolylines(projection.points, factor);
                    if (smoothLines) {
                        // Smoothing is given the slice's own scene rectangle as bounds, computed
                        // from the plane because the scene shows only one slice at a time.
                        const QRectF bounds = SectionsDrawingGraphicsScene::sceneRectFor(planes[i].width, planes[i].height);
                        for (QVector<QPointF>& line : slice)
                            line = smoothedLine(line, bounds);
                    }
                    lines[i] = std::move(slice);
                }
                return lines;
            });
    if (!traced.succeeded()) {
        if (!traced.cancelled())
            mServices.showWarningMessageBox(
                tr("The slices were not traced: %1").arg(QString::fromStdString(traced.error())), this);
        return;
    }
    // Runs only after a success, so a failed run stores none of its slices. Slices before the
    // first one traced have no value here and keep their lines.
    for (std::size_t i = 0; i < traced.value->size() && int(i) < mSlicePolylines.size(); ++i)
        if ((*traced.value)[i])
            mSlicePolylines[int(i)] = *(*traced.value)[i];
    // Ends on the last slice and loads its new lines from the list into the scene.
    setCurrentStep(int(mSlicePlanes.size()) - 1);
    // Takes the same way as pressing Import, with its message and its question about closing, and
    // comes last because the command reads the lists filled above.
    if (importAfter)
        action(Action::Import)->trigger();
}
