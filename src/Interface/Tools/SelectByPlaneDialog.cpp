#include "Interface/Tools/SelectByPlaneDialog.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <Eigen/Geometry>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Commands/StereoTexturedMeshSelection.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "InterfaceCore/SelectionCriteria.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/SectionsRenderObject.h"
#include "Rendering/TransformsRenderTool.h"
#include "VeskCore/Math/AABB.h"
#include "Workspace/WorkspaceDocument.h"

SelectByPlaneDialog::SelectByPlaneDialog(const SelectionToolContext& context, QWidget* parent)
    : QDialog(parent), mContext(context), mRender(context.renderDocument)
{
    setWindowTitle(tr("Select by plane"));
    mPosition = new CoordinatesWidget(this);
    mOrientation = new CoordinatesWidget(this);
    for (CoordinatesWidget* w : {mPosition, mOrientation}) {
        w->setRange(Eigen::Vector3d::Constant(-1e8), Eigen::Vector3d::Constant(1e8));
        w->setDecimals(4);
    }
    mOrientation->setLabels(QString::fromUtf8("\u03b1"), QString::fromUtf8("\u03b2"), QString::fromUtf8("\u03b3"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    mTimer = new QTimer(this);
    mTimer->setInterval(200);
    mTimer->setSingleShot(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(mPosition);
    layout->addWidget(mOrientation);
    layout->addStretch(100);
    auto* row = new QHBoxLayout;
    row->addWidget(buttons, 0, Qt::AlignRight);
    layout->addLayout(row);

    connect(mPosition, &CoordinatesWidget::valueChanged, this, &SelectByPlaneDialog::onPlaneEdited);
    connect(mOrientation, &CoordinatesWidget::valueChanged, this, &SelectByPlaneDialog::onPlaneEdited);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mTimer, &QTimer::timeout, this, &SelectByPlaneDialog::updateSelection);
    if (mContext.renderDocument)
        connect(mContext.renderDocument,
                QOverload<AbstractRenderObject*, bool>::of(&RenderDocument::visibilityChanged), this,
                &SelectByPlaneDialog::updateSelection);
}

SelectByPlaneDialog::~SelectByPlaneDialog()
{
    releaseGizmo();
    if (mRender && mGhost)
        mRender->removeGhost(mGhost);
}

Eigen::Vector3d SelectByPlaneDialog::origin() const { return mPosition->value(); }

Eigen::Vector3d SelectByPlaneDialog::normal() const
{
    return SelectionCriteria::planeRotation(mOrientation->value()) * Eigen::Vector3d::UnitZ();
}

void SelectByPlaneDialog::updateGhost()
{
    if (!mGhost)
        return;
    const Eigen::Matrix3d r = SelectionCriteria::planeRotation(mOrientation->value());
    SectionPlane plane;
    plane.centre = origin();
    plane.normal = r.col(2);
    plane.uAxis = r.col(0);
    plane.vAxis = r.col(1);
    const double scale = mContext.renderDocument && mContext.renderDocument->scene()
                             ? mContext.renderDocument->scene()->renderFrame().workspaceScale()
                             : 1.0;
    plane.width = plane.height = mGizmo && scale > 0 ? mGizmo->size().x() / scale : 15.0;
    plane.depth = 1.0;
    mGhost->setSections({plane});
    mGhost->setColour(Ogre::ColourValue(0.3f, 0.35f, 0.85f, 0.5f));
    mGhost->setShowDepth(false);
    mGhost->update(true);
    // Placing the gizmo signals as a drag does: not taken as one.
    if (mGizmo && !mApplying && mContext.renderDocument && mContext.renderDocument->scene()) {
        mApplying = true;
        mGizmo->setTargetPosition(origin() - mContext.renderDocument->scene()->renderFrame().origin());
        mGizmo->setTargetOrientation(Eigen::Matrix3d::Identity());
        mApplying = false;
    }
}

void SelectByPlaneDialog::onPlaneEdited()
{
    updateGhost();
    mTimer->start();
}

void SelectByPlaneDialog::applyGizmoTransform()
{
    if (!mGizmo || !mContext.renderDocument || !mContext.renderDocument->scene() || mApplying)
        return;
    mApplying = true;
    const Eigen::Matrix3d q = mGizmo->targetOrientation();
    const Eigen::Vector3d t = mContext.renderDocument->scene()->renderFrame().origin() + mGizmo->targetPosition();
    const Eigen::Matrix3d r = SelectionCriteria::planeRotation(mOrientation->value());
    mPosition->setValue(t);
    mOrientation->setValue(SelectionCriteria::planeAngles(q * r));
    mApplying = false;
    // The turn is in the angles now: the gizmo starts unturned again.
    updateGhost();
}

void SelectByPlaneDialog::updateSelection()
{
    if (!mContext.isComplete() || !mPlaced)
        return;
    mContext.selections->clearSelection();
    VeskCore::Pointer0<MultipleSelection> selection(new MultipleSelection);
    const Eigen::Vector3d p0 = origin(), n = normal();
    const auto shown = [this](const WorkspaceObject& element) {
        const AbstractRenderObject* object = mContext.renderDocument->renderObject(element);
        return object && mContext.renderDocument->isRenderObjectVisible(object);
    };
    using Part = VeskCore::Pointer0<Selection>;
    for (const auto& cloud : mContext.document->getStereoPointClouds(true)) {
        if (!cloud->getStereoPointCloud() || !shown(WorkspaceObject(cloud)))
            continue;
        const auto& engine = *cloud->getStereoPointCloud();
        auto mask = SelectionCriteria::abovePlane(engine.positions().data(), engine.positions().cols(), p0, n);
        const auto more = SelectionCriteria::abovePlane(engine.densificationPositions().data(),
                                                        engine.densificationPositions().cols(), p0, n);
        mask.insert(mask.end(), more.begin(), more.end());
        selection->add(Part(new StereoPointCloudSelection(cloud, mask)));
    }
    for (const auto& mesh : mContext.document->getStereoMeshes(true)) {
        if (!mesh->getStereoMesh() || !shown(WorkspaceObject(mesh)))
            continue;
        const auto& v = mesh->getStereoMesh()->vertices();
        selection->add(Part(new StereoMeshSelection(mesh, SelectionCriteria::abovePlane(v.data(), v.cols(), p0, n))));
    }
    for (const auto& mesh : mContext.document->stereoTexturedMeshes()) {
        if (!mesh->getStereoTexturedMesh() || !shown(WorkspaceObject(mesh)))
            continue;
        const Eigen::MatrixXd& v = mesh->getStereoTexturedMesh()->vertices();
        if (v.rows() != 3)
            continue;
        selection->add(
            Part(new StereoTexturedMeshSelection(mesh, SelectionCriteria::abovePlane(v.data(), v.cols(), p0, n))));
    }
    mContext.selections->setSelection(selection);
}

void SelectByPlaneDialog::setShellEnabled(bool enabled)
{
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    if (!window)
        return;
    if (window->menuBar())
        window->menuBar()->setEnabled(enabled);
    for (const char* name : {"FilesToolBar", "ProjectToolBar"})
        if (auto* bar = window->findChild<QToolBar*>(name))
            bar->setEnabled(enabled);
}

void SelectByPlaneDialog::releaseGizmo()
{
    if (!mRender) {
        // The view and its scene went first: nothing of theirs is touched.
        mGizmo = nullptr;
        mGizmoNode = nullptr;
        return;
    }
    if (mGizmo)
        mRender->releaseTransformsTool(mGizmo);
    delete mGizmo;
    mGizmo = nullptr;
    if (mGizmoNode) {
        mGizmoNode->getCreator()->destroySceneNode(mGizmoNode);
        mGizmoNode = nullptr;
    }
}

void SelectByPlaneDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RenderDocument* render = mContext.renderDocument;
    if (!render || !mContext.document)
        return;
    render->setShowMeshVolume(false);
    if (render->scene()) {
        if (mGhost)
            render->removeGhost(mGhost);
        mGhost = new SectionsRenderObject("StereoMeshPlaneEditGhost", render->scene()->renderFrame(), render->settings());
        render->addGhost(mGhost);
    }
    setShellEnabled(false);
    const VeskCore::AABB box = mContext.document->boundingBox();
    double e = 0;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    if (box.min.size() == 3 && box.max.size() == 3) {
        for (int axis = 0; axis < 3; ++axis)
            e = std::max(e, box.max(axis) - box.min(axis));
        centre = box.getCenter();
    }
    e = static_cast<float>(e);
    Ogre::SceneNode* parent = mGhost && mGhost->sceneNode() ? mGhost->sceneNode()->getParentSceneNode() : nullptr;
    if (parent && !mGizmo) {
        const double w = render->scene()->renderFrame().workspaceScale();
        mGizmoNode = parent->createChildSceneNode();
        mGizmo = new TransformsRenderTool(mGizmoNode, "DaGizmo", Eigen::Vector3d::Constant(std::max(e * w, 1e-6)),
                                          Eigen::Vector3d::Zero(), &render->scene()->renderFrame());
        mGizmo->setUniformScaling(true);
        connect(mGizmo, &TransformsRenderTool::translationFinished, this, &SelectByPlaneDialog::applyGizmoTransform);
        connect(mGizmo, &TransformsRenderTool::rotationFinished, this, &SelectByPlaneDialog::applyGizmoTransform);
        connect(mGizmo, &TransformsRenderTool::scalingFinished, this, &SelectByPlaneDialog::applyGizmoTransform);
        if (render->acquireTransformsTool(mGizmo)) {
            mGizmo->setEnabledTransforms(0xFFFF);
            mGizmo->setEnabledAxes(0xFFFF);
        } else {
            releaseGizmo();
        }
    }
    mPosition->setSingleStep(Eigen::Vector3d::Constant(static_cast<float>(e / 20.0)));
    mOrientation->setSingleStep(Eigen::Vector3d::Constant(5.0));
    mPlaced = true;
    mPosition->setValue(centre);
    mOrientation->setValue(0, 0, 0);
}

void SelectByPlaneDialog::hideEvent(QHideEvent* event)
{
    setShellEnabled(true);
    releaseGizmo();
    if (mRender && mGhost)
        mRender->removeGhost(mGhost);
    mGhost = nullptr;
    QDialog::hideEvent(event);
}
