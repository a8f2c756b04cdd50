/*
 * Assembles the five list pages of the project panel and turns check box changes into visibility
 * changes. Each page joins a view, a model and a delegate, all addressed by the same Page index.
 * Document signals lead to workspaceDocumentChanged, which refreshes titles and enabled states.
 * Check changes from the models go to one slot per page: cameras are set directly, while the other
 * kinds pass through applyCheck and applyElementVisibility, which read the keyboard modifiers to
 * decide what else to show or hide.
 */
#include "Interface/Panels/ProjectTabWidget.h"

#include <QGuiApplication>
#include <QIcon>
#include <QListView>

#include "Interface/Panels/CameraListDelegate.h"
#include "Interface/Panels/CameraListModel.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Panels/PointCloudListDelegate.h"
#include "Interface/Panels/PointCloudListModel.h"
#include "Interface/Panels/StereoMeshListDelegate.h"
#include "Interface/Panels/StereoMeshListModel.h"
#include "Interface/Panels/StereoPointCloudListDelegate.h"
#include "Interface/Panels/StereoPointCloudListModel.h"
#include "Interface/Panels/StereoTexturedMeshListDelegate.h"
#include "Interface/Panels/StereoTexturedMeshListModel.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initPanelIcons() { Q_INIT_RESOURCE(PanelIcons); }

ProjectTabWidget::ProjectTabWidget(WorkspaceDocument& document, ElementVisibility& visibility, QWidget* parent)
    : QToolBox(parent), mDocument(document), mVisibility(visibility),
      mModifiers([] { return QGuiApplication::queryKeyboardModifiers(); })
{
    // Must run before the pages are added, because their icons are loaded from resource paths.
    initPanelIcons();
    // Registering the type by name lets a signal's Qt::CheckState argument be stored, as a queued
    // connection or a signal spy has to do.
    qRegisterMetaType<Qt::CheckState>("Qt::CheckState");
    setObjectName("ProjectTabWidget");
    for (QListView*& view : mViews) {
        view = new QListView(this);
        // Several rows can be selected so that a check made with Shift can reach all of them in
        // applyCheck.
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // The sparse cloud page keeps the view's single selection.
    mViews[SparsePage]->setSelectionMode(QAbstractItemView::SingleSelection);
    mViews[CamerasPage]->setObjectName("CameraListView");
    mViews[SparsePage]->setObjectName("PointCloudListView");
    mViews[DensePage]->setObjectName("StereoPointCloudListView");
    mViews[MeshesPage]->setObjectName("StereoMeshListView");
    mViews[TexturedMeshesPage]->setObjectName("StereoTexturedMeshListView");

    // Views take ownership of neither models nor delegates, so both get the panel as parent and
    // are deleted with it.
    mCameraModel = new CameraListModel(&document, &visibility, this);
    mPointCloudModel = new PointCloudListModel(&document, &visibility, this);
    mStereoPointCloudModel = new StereoPointCloudListModel(&document, &visibility, this);
    mStereoMeshModel = new StereoMeshListModel(&document, &visibility, this);
    mStereoTexturedMeshModel = new StereoTexturedMeshListModel(&document, &visibility, this);
    mViews[CamerasPage]->setModel(mCameraModel);
    mViews[SparsePage]->setModel(mPointCloudModel);
    mViews[DensePage]->setModel(mStereoPointCloudModel);
    mViews[MeshesPage]->setModel(mStereoMeshModel);
    mViews[TexturedMeshesPage]->setModel(mStereoTexturedMeshModel);
    mCameraDelegate = new CameraListDelegate(&document, mViews[CamerasPage], &visibility, this);
    mPointCloudDelegate = new PointCloudListDelegate(&document, mViews[SparsePage], &visibility, this);
    mStereoPointCloudDelegate = new StereoPointCloudListDelegate(&document, mViews[DensePage], &visibility, this);
    mStereoMeshDelegate = new StereoMeshListDelegate(&document, mViews[MeshesPage], &visibility, this);
    mStereoTexturedMeshDelegate =
        new StereoTexturedMeshListDelegate(&document, mViews[TexturedMeshesPage], &visibility, this);
    mViews[CamerasPage]->setItemDelegate(mCameraDelegate);
    mViews[SparsePage]->setItemDelegate(mPointCloudDelegate);
    mViews[DensePage]->setItemDelegate(mStereoPointCloudDelegate);
    mViews[MeshesPage]->setItemDelegate(mStereoMeshDelegate);
    mViews[TexturedMeshesPage]->setItemDelegate(mStereoTexturedMeshDelegate);

    // The order of these calls must match the Page values, since titles and enabled states are
    // later set by that index. The zero counts are only initial texts, replaced at the end of the
    // constructor.
    addItem(mViews[CamerasPage], QIcon(":/Icons/CameraList.png"), tr("Cameras"));
    addItem(mViews[SparsePage], QIcon(":/Icons/PointCloudList.png"), tr("Sparse Point Cloud (0)"));
    addItem(mViews[DensePage], QIcon(":/Icons/DensePointCloudList.png"), tr("Dense Point Clouds (0)"));
    addItem(mViews[MeshesPage], QIcon(":/Icons/MeshesList.png"), tr("Meshes (0)"));
    addItem(mViews[TexturedMeshesPage], QIcon(":/Icons/TexturedMeshesList.png"), tr("Textured Meshes (0)"));

    WorkspaceDocument* d = &document;
    // The lists' counts follow every kind the pages show.
    auto listed = [this](const WorkspaceObject& element) {
        // Control points and distances have no page here, so their arrival or removal changes no
        // title.
        if (!element.isControlPoint() && !element.isDistance())
            workspaceDocumentChanged();
    };
    connect(d, &WorkspaceDocument::elementAdded, this, listed);
    connect(d, &WorkspaceDocument::elementAboutToBeRemoved, this, listed);
    connect(d, &WorkspaceDocument::changed, this, &ProjectTabWidget::workspaceDocumentChanged);

    connect(mCameraModel, &ElementListModel::indexCheckStateChanged, this, &ProjectTabWidget::onCameraCheckChanged);
    connect(mPointCloudModel, &ElementListModel::indexCheckStateChanged, this,
            &ProjectTabWidget::onPointCloudCheckChanged);
    connect(mStereoPointCloudModel, &ElementListModel::indexCheckStateChanged, this,
            &ProjectTabWidget::onStereoPointCloudCheckChanged);
    connect(mStereoMeshModel, &ElementListModel::indexCheckStateChanged, this,
            &ProjectTabWidget::onStereoMeshCheckChanged);
    connect(mStereoTexturedMeshModel, &ElementListModel::indexCheckStateChanged, this,
            &ProjectTabWidget::onStereoTexturedMeshCheckChanged);
    // Brings titles and enabled states in line with a document that may already hold elements; it
    // needs all five pages to exist.
    workspaceDocumentChanged();
}

ProjectTabWidget::~ProjectTabWidget() = default;

QListView* ProjectTabWidget::view(Page page) const { return mViews[page]; }

void ProjectTabWidget::workspaceDocumentChanged()
{
    // QToolBox moves to another page when the current one is disabled. The index is remembered
    // here and restored after the loop, so the user's page stays open even when its list has
    // become empty.
    const int current = currentIndex();
    // Indexed by Page, so the order of the entries matters. The camera entry uses the count taken
    // with true, the larger figure in the title, and that count decides whether the page is
    // enabled.
    const int counts[5] = {getNumberOfCameras(mDocument, true), mDocument.getNumberOfPointClouds(),
                           getNumberOfStereoPointClouds(mDocument, true), getNumberOfStereoMeshes(mDocument, true),
                           getNumberOfStereoTexturedMeshes(mDocument)};
    for (int page = 0; page < 5; ++page)
        setItemEnabled(page, counts[page] > 0);
    setCurrentIndex(current);
    // Two camera counts go into one title: if the call with false gives 9 and the call with true
    // gives 12, it reads "Cameras (9 out of 12)".
    setItemText(CamerasPage, tr("Cameras ") + QString("(%1").arg(getNumberOfCameras(mDocument, false)) +
                                 tr(" out of ") + QString("%1)").arg(counts[CamerasPage]));
    setItemText(SparsePage, tr("Sparse Point Cloud ") + QString("(%1)").arg(counts[SparsePage]));
    setItemText(DensePage, tr("Dense Point Clouds ") + QString("(%1)").arg(counts[DensePage]));
    setItemText(MeshesPage, tr("Meshes ") + QString("(%1)").arg(counts[MeshesPage]));
    setItemText(TexturedMeshesPage, tr("Textured Meshes ") + QString("(%1)").arg(counts[TexturedMeshesPage]));
}

void ProjectTabWidget::applyElementVisibility(ElementVisibility& visibility, const WorkspaceDocument& document,
                                              const WorkspaceObject& element, bool visible,
                                              Qt::KeyboardModifiers modifiers)
{
    if (element.isNull())
        return;
    // Only showing affects the other kinds; hiding an element leaves them alone. Checking a mesh
    // without Shift hides every sparse cloud, dense cloud and textured mesh, while other meshes
    // keep their state because their own kind is skipped. Cameras are not in the list and so are
    // untouched.
    if (visible && !(modifiers & Qt::ShiftModifier)) {
        for (int kind : {int(WorkspaceObject::PointCloud), int(WorkspaceObject::StereoPointCloud),
                         int(WorkspaceObject::StereoMesh), int(WorkspaceObject::StereoTexturedMesh)}) {
            if (kind == element.getType())
                continue;
            for (const WorkspaceObject& other : ElementListModel::elementsOf(document, kind))
                visibility.setVisible(other, false);
        }
    }
    // Ctrl counts only when showing; unchecking with Ctrl held falls through to a plain hide. With
    // Ctrl and Shift together the loop above is skipped, but showOnly still runs.
    if (visible && (modifiers & Qt::ControlModifier)) {
        visibility.showOnly(element);
        return;
    }
    visibility.setVisible(element, visible);
}

void ProjectTabWidget::onCameraCheckChanged(const QModelIndex& index, Qt::CheckState state)
{
    // Cameras bypass applyElementVisibility, so checking one never hides any results and the
    // modifiers have no effect.
    mVisibility.setVisible(mCameraModel->element(index), state == Qt::Checked);
    mViews[CamerasPage]->clearSelection();
}

void ProjectTabWidget::applyCheck(Page page, const QModelIndex& index, Qt::CheckState state, bool extendToSelection)
{
    // The cast relies on the constructor having given every view a model derived from
    // ElementListModel; a proxy model set on a view would break it.
    auto* model = static_cast<ElementListModel*>(mViews[page]->model());
    const bool visible = state == Qt::Checked;
    // Read once, so the rule and the extension to the selection act on the same key state. An
    // empty source counts as no modifier held.
    const Qt::KeyboardModifiers modifiers = mModifiers ? mModifiers() : Qt::NoModifier;
    applyElementVisibility(mVisibility, mDocument, model->element(index), visible, modifiers);
    // Runs after the rule, so selected rows get the same state as the clicked one. With three
    // dense clouds selected, checking one with Shift shows all three and leaves the other kinds as
    // they were. With Ctrl held as well, the selected rows are shown again after showOnly.
    if (extendToSelection && (modifiers & Qt::ShiftModifier))
        for (const QModelIndex& selected : mViews[page]->selectionModel()->selectedIndexes())
            mVisibility.setVisible(model->element(selected), visible);
    // Cleared last, because the loop above reads the selection.
    mViews[page]->clearSelection();
}

void ProjectTabWidget::onPointCloudCheckChanged(const QModelIndex& index, Qt::CheckState state)
{
    // No extension here, as this page selects a single row; Shift still keeps the other kinds
    // visible through the rule.
    applyCheck(SparsePage, index, state, false);
}

void ProjectTabWidget::onStereoPointCloudCheckChanged(const QModelIndex& index, Qt::CheckState state)
{
    // This page and the two mesh pages allow several selected rows, so a change made with Shift
    // extends to them.
    applyCheck(DensePage, index, state, true);
}

void ProjectTabWidget::onStereoMeshCheckChanged(const QModelIndex& index, Qt::CheckState state)
{
    applyCheck(MeshesPage, index, state, true);
}

void ProjectTabWidget::onStereoTexturedMeshCheckChanged(const QModelIndex& index, Qt::CheckState state)
{
    applyCheck(TexturedMeshesPage, index, state, true);
}
