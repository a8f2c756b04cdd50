/*
 * Joins a camera list, a photo view and a selection toggle into one widget. The list holds the
 * state: its current-camera signal drives the view, and the public camera setters only forward to
 * it. Switching the toggle passes through selectionToggled, which stores the mode, announces it
 * and then rearranges the list, turning visibility into selection on the way in and selection into
 * visibility on the way out.
 */
#include "Interface/PhotoViews/CamerasViewerWidget.h"

#include <QGraphicsScene>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/CameraPropertiesDialog.h"
#include "Interface/PhotoViews/CameraGraphicsScene.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

CamerasViewerWidget::CamerasViewerWidget(WorkspaceDocument& document, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mDocument(document)
{
    mList = new CamerasListWidget(this);
    mList->setObjectName("CamerasViewerWidget/Cameras");
    mList->setContextMenuPolicy(Qt::CustomContextMenu);
    mList->setContentsMargins(0, 0, 0, 0);

    mToggle = new QPushButton(tr("Select cameras"), this);
    mToggle->setObjectName("CamerasViewerWidget/SelectCameras");
    mToggle->setCheckable(true);
    mToggle->setChecked(false);
    mToggle->setContentsMargins(0, 0, 0, 0);

    mContextMenu = new QMenu(this);
    mPropertiesAction = mContextMenu->addAction(tr("Camera properties"));
    // Starts disabled; each context menu request sets it again according to the camera under the
    // cursor.
    mPropertiesAction->setEnabled(false);

    mView = new CamerasGraphicsView(this);
    mView->setContentsMargins(0, 0, 0, 0);
    mToolBar = new QToolBar(this);
    mToolBar->setMovable(false);
    // The tool bar shows the view's own actions, so the view has to exist before it is filled.
    mToolBar->addAction(mView->fitInViewAction());
    mToolBar->addAction(mView->zoomInAction());
    mToolBar->addAction(mView->zoomOutAction());

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(mList, 100);
    column->addWidget(mToggle);
    // The tool bar sits above the photo only, and row 1 and column 1 take the spare space, so
    // enlarging the widget enlarges the photo.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addLayout(column, 1, 0);
    grid->addWidget(mToolBar, 0, 1);
    grid->addWidget(mView, 1, 1);
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 100);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 100);

    // Connected last, so nothing done during construction reaches the slots.
    connect(mToggle, &QPushButton::toggled, this, &CamerasViewerWidget::selectionToggled);
    connect(mList, &CamerasListWidget::currentCameraChanged, this, &CamerasViewerWidget::onCurrentCameraChanged);
    connect(mList, &QWidget::customContextMenuRequested, this, &CamerasViewerWidget::showCamerasListContextMenu);
    // The camera is read when the action fires, not when the connection is made.
    connect(mPropertiesAction, &QAction::triggered, this,
            [this] { showCameraPropertiesDialog(mList->currentCamera()); });
}

void CamerasViewerWidget::setCameras(const QVector<WorkspaceCameraPtr>& cameras) { mList->setCameras(cameras); }
void CamerasViewerWidget::setCameras(const QList<WorkspaceCameraPtr>& cameras) { mList->setCameras(cameras); }
void CamerasViewerWidget::setCurrentCamera(const WorkspaceCameraPtr& camera) { mList->setCurrentCamera(camera); }

void CamerasViewerWidget::clearCameraScene(const WorkspaceCameraPtr& camera)
{
    if (!camera)
        return;
    // Clearing deletes the overlay items, so pointers kept to them must be dropped. A camera
    // without a scene is left alone.
    if (CameraGraphicsScene* scene = mView->sceneForCamera(camera))
        scene->clear();
}

void CamerasViewerWidget::clearCurrentScene()
{
    if (CameraGraphicsScene* scene = mView->currentScene())
        scene->clear();
}

void CamerasViewerWidget::clearAllScenes()
{
    for (CameraGraphicsScene* scene : mView->scenes())
        if (scene)
            scene->clear();
}

void CamerasViewerWidget::selectionToggled(bool enabled)
{
    if (enabled == mSelectionEnabled)
        return;
    // The flag is set before the signal, so slots reading isCamerasSelectionEnabled get the new
    // mode; the list itself still has its old visibility and selection at that moment.
    mSelectionEnabled = enabled;
    emit camerasSelectionEnabledChanged(enabled);
    if (enabled)
        enableCamerasSelection();
    else
        disableCamerasSelection();
}

void CamerasViewerWidget::enableCamerasSelection()
{
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The visible cameras must be selected before all are shown, because visibility is the only
    // record of which were kept. With 3 of 10 visible, the result is 10 shown and 3 selected; in
    // the other order all 10 would be selected.
    mList->selectOnlyCameras(mList->visibleCameras());
    mList->showOnlyCameras(mList->allCameras());
}

void CamerasViewerWidget::disableCamerasSelection()
{
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    // An empty selection returns before anything is hidden, so the list can't end up empty this
    // way.
    const QList<WorkspaceCameraPtr> selected = mList->selectedCameras();
    if (selected.isEmpty())
        return;
    mList->showOnlyCameras(selected);
    // The former current camera may just have been hidden, so the first one still visible becomes
    // current.
    const QList<WorkspaceCameraPtr> visible = mList->visibleCameras();
    if (!visible.isEmpty())
        mList->setCurrentCamera(visible.first());
}

void CamerasViewerWidget::onCurrentCameraChanged(WorkspaceCameraPtr camera)
{
    mView->changeCamera(camera);
    // Tells the enclosing layout that the size hint may have changed with the photo.
    updateGeometry();
}

void CamerasViewerWidget::showCamerasListContextMenu(const QPoint& pos)
{
    // Over empty space the menu still opens, with the action greyed out. The position is in list
    // coordinates and popup needs global ones.
    mPropertiesAction->setEnabled(static_cast<bool>(mList->cameraAt(pos)));
    mContextMenu->popup(mList->mapToGlobal(pos));
}

void CamerasViewerWidget::showCameraPropertiesDialog(WorkspaceCameraPtr camera)
{
    // A local object, destroyed as soon as run returns.
    CameraPropertiesDialog dialog(mDocument);
    dialog.setCamera(camera);
    DialogRunner::run(mDocument.context(), dialog);
}
