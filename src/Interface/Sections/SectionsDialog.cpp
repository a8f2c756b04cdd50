/*
 * Edits a stack of section planes through spin boxes, a gizmo and control points, and keeps all of
 * them in step with a ghost in the view. The spin boxes hold the state: stack() reads them,
 * updateTrack() derives the orientation and the preview planes, and worldPlanes() combines these
 * for the ghost, for OK and for Export. Edits flow from the fields to the gizmo through
 * placeGizmo() and back through applyGizmoChange(), with mPlacingGizmo breaking the circle. Signal
 * blockers do the same between fields that set each other. Ghost and gizmo live only while the
 * dialog is shown.
 */
#include "Interface/Sections/SectionsDialog.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include "Interface/Common/SelectionToolSnapshot.h"
#include "Interface/Common/SectionTargets.h"
#include "Interface/Common/VectorWidget.h"
#include "Interface/Sections/SectionsTarget.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/SectionsRenderObject.h"
#include "Rendering/TransformsGizmo.h"
#include "Rendering/TransformsRenderTool.h"
#include "VeskCore/Math/AABB.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The range is given before the decimals; Qt rounds the limits again when the decimals change, so
// a minimum of 0.000001 becomes 0 at three decimals and the step box can take the 0 that
// showEvent() sets.
QDoubleSpinBox* coordinateBox(double minimum)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(minimum, 100000000);
    box->setSingleStep(0.1);
    box->setDecimals(3);
    return box;
}

} // namespace

SectionsDialog::SectionsDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mBefore(new SelectionToolSnapshot(services, this))
{
    setWindowTitle(tr("Sections"));
    // A render document without an Ogre scene is treated like none at all: the fields still work,
    // while ghost and gizmo stay away.
    mRender = services.renderDocument();
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    mTarget = new QComboBox;
    grid->addWidget(new QLabel(tr("Target Object:")), 0, 0, 1, 3);
    grid->addWidget(mTarget, 0, 3, 1, 3);
    const char* lowNames[] = {"X0:", "Y0:", "Z0:"};
    const char* highNames[] = {"X1:", "Y1:", "Z1:"};
    const QString angleNames[] = {QString(QChar(0x03B1)), QString(QChar(0x03B2)), QString(QChar(0x03B3))};
    for (int axis = 0; axis < 3; ++axis) {
        mLow[axis] = coordinateBox(-100000000);
        mHigh[axis] = coordinateBox(-100000000);
        mAngles[axis] = coordinateBox(-100000000);
        grid->addWidget(new QLabel(tr(lowNames[axis])), 1, 2 * axis);
        grid->addWidget(mLow[axis], 1, 2 * axis + 1);
        grid->addWidget(new QLabel(tr(highNames[axis])), 2, 2 * axis);
        grid->addWidget(mHigh[axis], 2, 2 * axis + 1);
        grid->addWidget(new QLabel(angleNames[axis] + ":"), 3, 2 * axis);
        grid->addWidget(mAngles[axis], 3, 2 * axis + 1);
    }
    mCount = new QSpinBox;
    mCount->setRange(1, 1000);
    mCount->setValue(1);
    mDepth = coordinateBox(0.000001);
    mStep = coordinateBox(0.000001);
    grid->addWidget(new QLabel(tr("Sections:")), 4, 0);
    grid->addWidget(mCount, 4, 1);
    grid->addWidget(new QLabel(tr("Depth:")), 4, 2);
    grid->addWidget(mDepth, 4, 3);
    grid->addWidget(new QLabel(tr("Step:")), 4, 4);
    grid->addWidget(mStep, 4, 5);
    mPickFirst = new QPushButton(tr("Pick First Point"));
    mPickSecond = new QPushButton(tr("Pick Second Point"));
    mPickSecond->setEnabled(false);
    grid->addWidget(new QLabel(tr("Select plane by control points:")), 5, 0, 1, 2);
    grid->addWidget(mPickFirst, 5, 2, 1, 2);
    grid->addWidget(mPickSecond, 5, 4, 1, 2);
    mAxes = new VectorWidget;
    mAxes->addAxisButton(tr("X"), Eigen::Vector3d::UnitX());
    mAxes->addAxisButton(tr("Y"), Eigen::Vector3d::UnitY());
    mAxes->addAxisButton(tr("Z"), Eigen::Vector3d::UnitZ());
    grid->addWidget(new QLabel(tr("Select plane by axis:")), 6, 0, 1, 2);
    grid->addWidget(mAxes, 6, 2, 1, 4);
    mOk = new QPushButton(tr("OK"));
    mOk->setDefault(true);
    mCancel = new QPushButton(tr("Cancel"));
    mExport = new QPushButton(tr("Export..."));
    mExport->setObjectName("SectionsDialog/Export");
    mExport->setToolTip(tr("Write the mesh's sections to a DXF or text file"));
    grid->addWidget(mExport, 7, 3);
    grid->addWidget(mOk, 7, 4);
    grid->addWidget(mCancel, 7, 5);
    for (int column : {0, 2})
        grid->setColumnStretch(column, 30);
    for (int column : {1, 3})
        grid->setColumnStretch(column, 70);

    connect(mTarget, qOverload<int>(&QComboBox::currentIndexChanged), this, &SectionsDialog::onTargetObjectChanged);
    for (QDoubleSpinBox* box : {mAngles[0], mAngles[1], mAngles[2], mLow[0], mLow[1], mHigh[0], mHigh[1], mDepth})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SectionsDialog::onValueChanged);
    // The two z limits also decide the count. Qt calls slots in the order of their connection, so
    // the count is up to date before onValueChanged() reads the stack.
    for (QDoubleSpinBox* box : {mLow[2], mHigh[2]}) {
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SectionsDialog::updateSectionsCount);
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SectionsDialog::onValueChanged);
    }
    connect(mStep, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SectionsDialog::onStepChanged);
    connect(mCount, qOverload<int>(&QSpinBox::valueChanged), this, &SectionsDialog::onSectionCountChanged);
    connect(mPickFirst, &QPushButton::clicked, this, &SectionsDialog::onPickFirstPointButtonClicked);
    connect(mPickSecond, &QPushButton::clicked, this, &SectionsDialog::onPickSecondPointButtonClicked);
    connect(mAxes, &VectorWidget::triggered, this, &SectionsDialog::vectorWidgetTriggered);
    connect(mOk, &QPushButton::clicked, this, &SectionsDialog::accept);
    connect(mCancel, &QPushButton::clicked, this, &SectionsDialog::reject);
    // Target and planes are read at the click, so the export takes the fields as they stand then.
    connect(mExport, &QPushButton::clicked, this,
            [this] { exportMeshSections(mServices, mTarget->currentText(), worldPlanes(), this); });
    connect(&services.workspaceDocument(), &WorkspaceDocument::changed, this, &SectionsDialog::onWorkspaceChanged);
    // Sets the first state of the pick button, which otherwise changes only when the workspace
    // does.
    onWorkspaceChanged(false);
}

// Repeats the release of hideEvent(), because a dialog destroyed while visible no longer reaches
// this class's override from the base destructor. After an ordinary hide both calls run a second
// time.
SectionsDialog::~SectionsDialog()
{
    releaseGizmo();
    mGhost.remove();
}

SectionStack SectionsDialog::stack() const
{
    SectionStack s;
    s.x0 = mLow[0]->value();
    s.y0 = mLow[1]->value();
    s.z0 = mLow[2]->value();
    s.x1 = mHigh[0]->value();
    s.y1 = mHigh[1]->value();
    s.z1 = mHigh[2]->value();
    s.alpha = mAngles[0]->value();
    s.beta = mAngles[1]->value();
    s.gamma = mAngles[2]->value();
    s.count = mCount->value();
    s.depth = mDepth->value();
    s.step = mStep->value();
    return s;
}

// The centroid of the preview planes, hence valid only after updateTrack() has brought them in
// line with the fields.
Eigen::Vector3d SectionsDialog::pivot() const { return stackCentroid(mPreviewSections); }

std::vector<SectionPlane> SectionsDialog::worldPlanes() const
{
    return stackWorldPlanes(stack(), mOrientation, pivot());
}

void SectionsDialog::onWorkspaceChanged(bool)
{
    mPickFirst->setEnabled(getNumberOfControlPoints(mServices.workspaceDocument()) > 0);
}

// Derives the orientation from the angle boxes and so replaces an exact one with their three
// decimals; callers that hold the exact matrix assign it again afterwards.
void SectionsDialog::updateTrack()
{
    const SectionStack s = stack();
    mOrientation = stackRotation(s.alpha, s.beta, s.gamma);
    mPreviewSections = stackPreviewPlanes(s);
}

void SectionsDialog::updateGhost()
{
    if (!mGhost || !mRender)
        return;
    mGhost->setSections(worldPlanes());
    mGhost->setColour(Ogre::ColourValue(0.2f, 0.4f, 0.9f, 0.6f));
    mGhost->update(true);
}

// The order matters: placeGizmo() and updateGhost() both use the orientation and pivot that
// updateTrack() has just computed.
void SectionsDialog::onValueChanged()
{
    updateTrack();
    placeGizmo();
    updateGhost();
}

// The factor from workspace lengths to view lengths; 1 without a view or for a factor that is not
// positive, so that applyGizmoChange() can divide by it.
double SectionsDialog::worldScale() const
{
    const double s = mRender ? mRender->ogreScene()->renderFrame().workspaceScale() : 1.0;
    return s > 0 ? s : 1.0;
}

void SectionsDialog::createGizmo()
{
    // The gizmo hangs beside the ghost, on the parent of the ghost's node, so the ghost has to be
    // added first.
    Ogre::SceneNode* parent = mGhost && mGhost->sceneNode() ? mGhost->sceneNode()->getParentSceneNode() : nullptr;
    if (!mRender || !parent)
        return;
    mGizmo.installOnChild(mRender, parent, ViewGizmo::Shape(), this, [this] { applyGizmoChange(); });
}

void SectionsDialog::releaseGizmo() { mGizmo.release(); }

void SectionsDialog::placeGizmo()
{
    // Also returns while applyGizmoChange() writes the fields, whose signals would otherwise move
    // the gizmo in the middle of the user's drag.
    if (!mGizmo || !mRender || mPlacingGizmo)
        return;
    mPlacingGizmo = true;
    const SectionStack s = stack();
    const double scale = worldScale();
    // The box's edge lengths in view units, whichever limit is the larger. With x from 2 to 6 and
    // a scale of 0.5 the gizmo is 2 wide; a flat side is kept at 1e-6 instead of 0.
    mGizmo->setSize(Eigen::Vector3d(scale * std::abs(s.x1 - s.x0), scale * std::abs(s.y1 - s.y0),
                                    scale * std::abs(s.z1 - s.z0))
                        .cwiseMax(1e-6));
    // The view draws relative to the frame's origin, so it is subtracted here and added again in
    // applyGizmoChange().
    mGizmo->setTargetPosition(pivot() - mRender->ogreScene()->renderFrame().origin());
    mGizmo->setTargetOrientation(mOrientation);
    mPlacingGizmo = false;
}

void SectionsDialog::applyGizmoChange()
{
    if (!mGizmo || !mRender || mPlacingGizmo)
        return;
    mPlacingGizmo = true;
    const Eigen::Vector3d position = mRender->ogreScene()->renderFrame().origin() + mGizmo->targetPosition();
    // Half the edge lengths, back in workspace units: the width of 2 at a scale of 0.5 gives 2 /
    // (2 * 0.5) = 2, half of the 4 between x limits 2 and 6.
    const Eigen::Vector3d half = mGizmo->size() / (2.0 * worldScale());
    SectionStack s = stack();
    applyStackPlacement(s, position, mGizmo->targetOrientation(), half);
    writePlacement(s);
    // Has to follow writePlacement(), whose updateTrack() sets the orientation from the rounded
    // angle boxes.
    mOrientation = mGizmo->targetOrientation();
    mPlacingGizmo = false;
    updateGhost();
}

void SectionsDialog::updateSectionsCount()
{
    // Without the blocker the new count would reach onSectionCountChanged(), which would write the
    // step that this count was derived from.
    const QSignalBlocker blocker(mCount);
    mCount->setValue(stackCountForStep(mLow[2]->value(), mHigh[2]->value(), mStep->value()));
}

// The step follows the count. If that changes the step box, onStepChanged() runs within setValue()
// and adjusts depth and count; the explicit refresh below also covers a step that stays the same.
void SectionsDialog::onSectionCountChanged(int value)
{
    mStep->setValue(stackStepForCount(mLow[2]->value(), mHigh[2]->value(), value));
    onValueChanged();
}

// Depth and count both follow the step and the z limits. They are set before the final refresh, so
// that the preview is built from matching values.
void SectionsDialog::onStepChanged(double value)
{
    mDepth->setValue(stackDepthForStep(mLow[2]->value(), mHigh[2]->value(), value));
    updateSectionsCount();
    onValueChanged();
}

void SectionsDialog::writePlacement(const SectionStack& s)
{
    {
        // The fields are written as one group with their signals held back; otherwise each box
        // would trigger a refresh from a half-written placement.
        const QSignalBlocker a(mAngles[0]), b(mAngles[1]), c(mAngles[2]);
        mAngles[0]->setValue(s.alpha);
        mAngles[1]->setValue(s.beta);
        mAngles[2]->setValue(s.gamma);
    }
    {
        const QSignalBlocker a(mLow[0]), b(mLow[1]), c(mLow[2]), d(mHigh[0]), e(mHigh[1]), f(mHigh[2]);
        mLow[0]->setValue(s.x0);
        mHigh[0]->setValue(s.x1);
        mLow[1]->setValue(s.y0);
        mHigh[1]->setValue(s.y1);
        mLow[2]->setValue(s.z0);
        mHigh[2]->setValue(s.z1);
    }
    // Spreads the sections over the new height with a tenth to spare: z from 0 to 10 with 5
    // sections gives 10 / 5 * 1.1 = 2.2. The step box is not blocked, so a changed step updates
    // depth and count through onStepChanged(). A step of 0 stays 0.
    if (mStep->value() > 0)
        mStep->setValue(std::abs(mHigh[2]->value() - mLow[2]->value()) / mCount->value() * 1.1);
    updateTrack();
}

void SectionsDialog::applyPlacement(const Eigen::Vector3d& position, const Eigen::Matrix3d& orientation)
{
    SectionStack s = stack();
    // The extent is kept: only the middle and the orientation of the box change. Limits 2 and 6
    // give a half width of 2, also when they are entered in reverse.
    const Eigen::Vector3d half(std::abs(s.x1 - s.x0) / 2, std::abs(s.y1 - s.y0) / 2, std::abs(s.z1 - s.z0) / 2);
    applyStackPlacement(s, position, orientation, half);
    writePlacement(s);
    // The spin boxes keep three decimals: the exact orientation stays.
    mOrientation = orientation;
    placeGizmo();
    updateGhost();
}

// Leaves position and name untouched when it returns false, so a cancelled choice keeps the point
// picked before.
bool SectionsDialog::askControlPoint(Eigen::Vector3d& position, QString& name)
{
    const QVector<WorkspaceControlPointPtr> points = mServices.workspaceDocument().controlPoints();
    QStringList names;
    for (const WorkspaceControlPointPtr& point : points)
        names << QString::fromStdString(point->getName());
    const QString chosen =
        mServices.context().prompts().chooseItem(tr("Select a control point"), tr("Control point:"), names);
    if (chosen.isEmpty())
        return false;
    // Names and points run in parallel, so the index of the name is that of the point; among equal
    // names the first one counts. The position needs at least three coordinates.
    const int index = names.indexOf(chosen);
    if (index < 0)
        return false;
    const Eigen::VectorXd& p = points[index]->position();
    position = Eigen::Vector3d(p(0), p(1), p(2));
    name = chosen;
    return true;
}

// The button toggles. Pressing it with a point picked drops both points, since the second is only
// offered together with a first; otherwise it asks for a point and enables the second button.
void SectionsDialog::onPickFirstPointButtonClicked()
{
    if (mFirstPointPicked) {
        mFirstPointPicked = mSecondPointPicked = false;
        mPickFirst->setText(tr("Pick First Point"));
        mPickSecond->setText(tr("Pick Second Point"));
        mPickSecond->setEnabled(false);
    } else {
        QString name;
        if (askControlPoint(mFirstPoint, name)) {
            mFirstPointPicked = true;
            mPickFirst->setText(name);
            mPickSecond->setEnabled(true);
        }
    }
    placeFromPoints();
}

// Toggles like the first button, but dropping the second point keeps the first, and
// placeFromPoints() then moves the stack back onto that one.
void SectionsDialog::onPickSecondPointButtonClicked()
{
    if (mSecondPointPicked) {
        mSecondPointPicked = false;
        mPickSecond->setText(tr("Pick Second Point"));
    } else {
        QString name;
        if (askControlPoint(mSecondPoint, name)) {
            mSecondPointPicked = true;
            mPickSecond->setText(name);
        }
    }
    placeFromPoints();
}

void SectionsDialog::placeFromPoints()
{
    if (mGizmo) {
        // Two points: the rotation about the line and the scaling only.
        const bool both = mFirstPointPicked && mSecondPointPicked;
        mGizmo->setEnabledTransforms(both ? TransformsGizmo::Rotation | TransformsGizmo::Scale : 0xFFFF);
        mGizmo->setEnabledAxes(both ? 0x1D0 : 0xFFFF);
    }
    // Two points put the middle of the stack halfway between them, (0, 0, 0) and (4, 2, 0) giving
    // (2, 1, 0), and the rotation comes from their line. One point moves the stack and keeps its
    // orientation. With none the placement stays as it is.
    if (mFirstPointPicked && mSecondPointPicked)
        applyPlacement((mFirstPoint + mSecondPoint) / 2, stackRotationThroughPoints(mFirstPoint, mSecondPoint));
    else if (mFirstPointPicked)
        applyPlacement(mFirstPoint, mOrientation);
    updateGhost();
}

void SectionsDialog::vectorWidgetTriggered(const Eigen::Vector3d& v)
{
    // An axis fixes the normal, which a line through two points would contradict, so the second
    // point is given up; the first may stay.
    if (mSecondPointPicked) {
        mSecondPointPicked = false;
        mPickSecond->setText(tr("Pick Second Point"));
    }
    // Run first, because it frees the gizmo from the two-point limits and may move the stack onto
    // the first point; pivot() on the next line reads the result.
    placeFromPoints();
    applyPlacement(pivot(), stackRotationForNormal(v));
}

void SectionsDialog::onTargetObjectChanged(int)
{
    // Works on the box's current entry and not on the index, so showEvent() can call it directly
    // after filling the box.
    SectionTargets::showOnlyCurrent(mServices, *mTarget);
    mExport->setEnabled(isMeshSectionsTarget(mServices.workspaceDocument(), mTarget->currentText()));
}

void SectionsDialog::reject()
{
    // The snapshot dates from the constructor, before showOnlyCurrent() first changed what is
    // visible.
    mBefore->restore();
    QDialog::reject();
}

void SectionsDialog::accept()
{
    // Does not close the dialog here: acceptSections() receives the dialog and its OK button along
    // with the planes.
    acceptSections(mServices, *this, mOk, mTarget->currentText(), worldPlanes(), SectionSliceKind::LevelCurves);
}

void SectionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    {
        // Filling the box would report a new index while the list is still incomplete; the handler
        // is called once afterwards instead.
        const QSignalBlocker blocker(mTarget);
        fillSectionsTargets(*mTarget, mServices.workspaceDocument());
    }
    onTargetObjectChanged(mTarget->currentIndex());
    // Ghost and gizmo are made before the limits are set, so that the refreshes these cause
    // already place them.
    mGhost.add(mRender);
    createGizmo();
    mServices.setShellEnabled(false);

    const VeskCore::AABB box = boundingBox(mServices.workspaceDocument());
    Eigen::Vector3d low, high;
    stackLimitsFromBounds(Eigen::Vector3d(box.min(0), box.min(1), box.min(2)),
                          Eigen::Vector3d(box.max(0), box.max(1), box.max(2)), low, high);
    for (int axis = 0; axis < 3; ++axis) {
        mLow[axis]->setValue(low(axis));
        mHigh[axis]->setValue(high(axis));
    }
    mStep->setValue(0);
    mCount->setValue(1);
    // Called explicitly because setValue() sends no signal for an unchanged value, for instance
    // when the dialog is shown again with the same bounds; depth, count and preview would then not
    // be refreshed.
    onStepChanged(0);
}

void SectionsDialog::hideEvent(QHideEvent* event)
{
    // Undoes showEvent(): the shell is enabled again, and the gizmo goes before the ghost, in the
    // reverse order of their making.
    mServices.setShellEnabled(true);
    releaseGizmo();
    mGhost.remove();
    QDialog::hideEvent(event);
}

void SectionsDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    // The factory holds its own copy of the services and does not depend on the caller's
    // reference.
    services.openToolWindow<SectionsDialog>([services] { return new SectionsDialog(services, services.window()); }, true, false,
                                   closeOnWorkspaceChange);
}
