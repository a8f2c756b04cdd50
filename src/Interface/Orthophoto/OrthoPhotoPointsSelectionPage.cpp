/*
 * Collects the choice of reference plane and previews two of its three forms in the 3-D view. The
 * three checkable group boxes hold the mode: every toggle passes through checkOnly(), which leaves
 * one of them checked, and referenceMode() reads the boxes back. Control points are kept only as
 * names in the list widget and are looked up in the workspace document when their positions are
 * asked for. The axis and current-view choices move the camera at once, while the control-point
 * choice leaves it alone and decides only whether the page is complete.
 */
#include "Interface/Orthophoto/OrthoPhotoPointsSelectionPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Interface/Common/SingleControlPointSelectionDialog.h"
#include "Interface/Orthophoto/OrthoPhotoWizard.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {


} // namespace

OrthoPhotoPointsSelectionPage::OrthoPhotoPointsSelectionPage(OrthoPhotoWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard)
{
    setObjectName("Interface/OrthoPhotoPointsSelectionPage");
    mCurrentViewLabel = new QLabel(tr("Generate with the current view."), this);
    mHintLabel = new QLabel(tr("Select at least 3 control points to define a reference plane."), this);
    mList = new QListWidget(this);
    mList->setMaximumHeight(250);
    mAdd = new QPushButton(tr("Add"), this);
    mAddAll = new QPushButton(tr("Add All Points"), this);
    mRemove = new QPushButton(tr("Remove"), this);
    mAxisCombo = new QComboBox(this);
    // The entries keep the order of the table and are not translated, since selectedAxis() and
    // onCurrentAxisChanged() find the axis by comparing these texts.
    for (const char* text : kOrthoPhotoAxisTexts)
        mAxisCombo->addItem(text);
    mCurrentViewGroup = new QGroupBox(tr("Current View"), this);
    mAxisGroup = new QGroupBox(tr("Use Axis"), this);
    mControlPointsGroup = new QGroupBox(tr("Use Control Points"), this);
    // A checkable group starts checked, so all three are checked until initializePage() settles on
    // one. The toggled signals are connected further down and do not see this.
    for (QGroupBox* group : {mCurrentViewGroup, mAxisGroup, mControlPointsGroup})
        group->setCheckable(true);

    auto* points = new QVBoxLayout(mControlPointsGroup);
    points->addWidget(mHintLabel);
    points->addWidget(mList);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAdd);
    buttons->addWidget(mAddAll);
    buttons->addWidget(mRemove);
    points->addLayout(buttons);
    auto* axis = new QHBoxLayout(mAxisGroup);
    axis->addWidget(new QLabel(tr("Select reference plane by Axis: "), mAxisGroup));
    axis->addWidget(mAxisCombo);
    auto* view = new QVBoxLayout(mCurrentViewGroup);
    view->addWidget(mCurrentViewLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mControlPointsGroup);
    layout->addWidget(mAxisGroup);
    layout->addWidget(mCurrentViewGroup);
    layout->addStretch(100);

    connect(mAdd, &QPushButton::clicked, this, &OrthoPhotoPointsSelectionPage::addPoint);
    connect(mAddAll, &QPushButton::clicked, this, &OrthoPhotoPointsSelectionPage::addAllPoints);
    connect(mRemove, &QPushButton::clicked, this, &OrthoPhotoPointsSelectionPage::removeSelectedPoint);
    // Connected after the combo is filled: the first item added changes the current text, and
    // would otherwise move the camera while the page is being built.
    connect(mAxisCombo, &QComboBox::currentTextChanged, this, &OrthoPhotoPointsSelectionPage::onCurrentAxisChanged);
    connect(mControlPointsGroup, &QGroupBox::toggled, this,
            &OrthoPhotoPointsSelectionPage::onControlPointsModeGroupBoxToggled);
    connect(mAxisGroup, &QGroupBox::toggled, this, &OrthoPhotoPointsSelectionPage::onAxisModeGroupBoxToggled);
    connect(mCurrentViewGroup, &QGroupBox::toggled, this,
            &OrthoPhotoPointsSelectionPage::onCurrentViewModeGroupBoxToggled);
}

// The order of the tests matters only while more than one group is checked, as before
// initializePage(); the current view wins then.
OrthoPhotoReferenceMode OrthoPhotoPointsSelectionPage::referenceMode() const
{
    if (mCurrentViewGroup->isChecked())
        return OrthoPhotoReferenceMode::CurrentView;
    if (mAxisGroup->isChecked())
        return OrthoPhotoReferenceMode::Axis;
    if (mControlPointsGroup->isChecked())
        return OrthoPhotoReferenceMode::ControlPoints;
    return OrthoPhotoReferenceMode::CurrentView;
}

OrthoPhotoAxis OrthoPhotoPointsSelectionPage::selectedAxis() const
{
    const QString text = mAxisCombo->currentText();
    // The position in the text table is the value of the enumerator, so both must keep the same
    // order.
    for (int i = 0; i < 6; ++i)
        if (text == kOrthoPhotoAxisTexts[i])
            return static_cast<OrthoPhotoAxis>(i);
    VESK_FAIL("Wrong Axis Selected in OrthoPhotoPointsSelectionPage");
    return OrthoPhotoAxis::PlusZ;
}

// Resolves the names afresh on each call, so a point renamed or removed since it was listed is
// dropped. The first point with a matching name and at least three coordinates is taken, which
// gives at most one column per listed name.
Eigen::MatrixXd OrthoPhotoPointsSelectionPage::controlPointPositions() const
{
    const QVector<WorkspaceControlPointPtr> points = mWizard->services().workspaceDocument().controlPoints();
    std::vector<Eigen::Vector3d> found;
    for (const QString& name : listedNames()) {
        const std::string wanted = name.toStdString();
        for (const WorkspaceControlPointPtr& point : points)
            if (point && point->getName() == wanted && point->position().size() >= 3) {
                found.push_back(point->position().head<3>());
                break;
            }
    }
    // isComplete() counts rows of the list, whereas this counts points really found, so three rows
    // can still end up here.
    if (found.size() < 3) {
        VeskCore::logLine("Points are less then 3.");
        return Eigen::MatrixXd::Zero(3, 3);
    }
    Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        positions.col(static_cast<Eigen::Index>(i)) = found[i];
    return positions;
}

std::vector<std::string> OrthoPhotoPointsSelectionPage::listedControlPointNames() const
{
    std::vector<std::string> names;
    for (const QString& name : listedNames())
        names.push_back(name.toStdString());
    return names;
}

QStringList OrthoPhotoPointsSelectionPage::listedNames() const
{
    QStringList names;
    for (int i = 0; i < mList->count(); ++i)
        names << mList->item(i)->text();
    return names;
}

// Each entry to the page starts in control-point mode. The list is not cleared; names already in
// it stay, and the missing ones are added.
void OrthoPhotoPointsSelectionPage::initializePage()
{
    if (QAbstractButton* cancel = wizard() ? wizard()->button(QWizard::CancelButton) : nullptr)
        cancel->show();
    {
        // Without the blockers the toggled slots would run in the middle of the change, and
        // checkOnly() would work against these three calls.
        const QSignalBlocker a(mControlPointsGroup), b(mAxisGroup), c(mCurrentViewGroup);
        mControlPointsGroup->setChecked(true);
        mAxisGroup->setChecked(false);
        mCurrentViewGroup->setChecked(false);
    }
    updateButtons();
    emit completeChanged();
    // Comes after the control-point group is checked, because updateButtons() returns early in the
    // other two modes.
    addAllPoints();
}

// Three points are the fewest that fix a plane; the axis and current-view modes need no list and
// are complete at once.
bool OrthoPhotoPointsSelectionPage::isComplete() const
{
    return !mControlPointsGroup->isChecked() || mList->count() >= 3;
}

void OrthoPhotoPointsSelectionPage::addAllPoints()
{
    const QStringList listed = listedNames();
    for (const WorkspaceControlPointPtr& point : mWizard->services().workspaceDocument().controlPoints()) {
        const QString name = QString::fromStdString(point->getName());
        // The snapshot covers names listed before the loop, findItems() also those added during
        // it, so two points sharing a name give a single row.
        if (point && !listed.contains(name) && mList->findItems(name, Qt::MatchExactly).isEmpty())
            mList->addItem(name);
    }
    updateButtons();
}

void OrthoPhotoPointsSelectionPage::addPoint()
{
    // Names already listed are handed to the dialog as excluded, to keep the list free of repeats.
    std::vector<std::string> listed;
    for (const QString& name : listedNames())
        listed.push_back(name.toStdString());
    SingleControlPointSelectionDialog dialog(mWizard->services().workspaceDocument(), this);
    dialog.setExcludedNames(listed);
    if (dialog.exec() == QDialog::Accepted) {
        const std::string chosen = dialog.selectedName();
        if (!chosen.empty())
            mList->addItem(QString::fromStdString(chosen));
    }
    updateButtons();
}

void OrthoPhotoPointsSelectionPage::removeSelectedPoint()
{
    // takeItem() passes ownership to the caller, so the item is deleted here. The current row is
    // -1 when nothing is current.
    if (mList->currentRow() >= 0)
        delete mList->takeItem(mList->currentRow());
    updateButtons();
}

void OrthoPhotoPointsSelectionPage::updateButtons()
{
    // In the other modes the button states are left as they are; the toggled slots emit
    // completeChanged() themselves, and checking the control-point group brings the buttons up to
    // date.
    if (mAxisGroup->isChecked() || mCurrentViewGroup->isChecked())
        return;
    // With five points in the project and three listed both add buttons are enabled; with five
    // listed they are disabled.
    const bool more = mList->count() < mWizard->services().workspaceDocument().controlPoints().size();
    mAdd->setEnabled(more);
    mAddAll->setEnabled(more);
    mRemove->setEnabled(mList->count() > 0);
    emit completeChanged();
}

// The signals are blocked because setChecked() would emit toggled(), whose slot calls this method
// again for another group.
void OrthoPhotoPointsSelectionPage::checkOnly(QGroupBox* group)
{
    for (QGroupBox* other : {mControlPointsGroup, mAxisGroup, mCurrentViewGroup}) {
        const QSignalBlocker blocker(other);
        other->setChecked(other == group);
    }
}

// Also runs with false when the user clicks the checked group. checkOnly() then checks it again,
// so a click can never leave the page without a mode.
void OrthoPhotoPointsSelectionPage::onControlPointsModeGroupBoxToggled(bool on)
{
    checkOnly(mControlPointsGroup);
    if (on)
        updateButtons();
    emit completeChanged();
}

void OrthoPhotoPointsSelectionPage::onAxisModeGroupBoxToggled(bool on)
{
    checkOnly(mAxisGroup);
    if (on)
        onCurrentAxisChanged(mAxisCombo->currentText());
    emit completeChanged();
}

void OrthoPhotoPointsSelectionPage::onCurrentViewModeGroupBoxToggled(bool on)
{
    checkOnly(mCurrentViewGroup);
    if (on) {
        // Goes back to the view recorded at opening, undoing any axis preview. That view may have
        // been a perspective one, so the orthographic projection is set afterwards.
        mWizard->restoreViewState();
        if (Viewport* viewport = mWizard->render().viewport().activeViewport())
            viewport->setOrthographicProjection();
    }
    emit completeChanged();
}

// Aims the orthographic camera along the chosen axis at the centre of the document's bounding box,
// far enough back and with a window sized from the box. It runs on a change of the combo and when
// the axis group becomes checked.
void OrthoPhotoPointsSelectionPage::onCurrentAxisChanged(const QString& text)
{
    RenderDocument& render = mWizard->render();
    OgreCameraController* controller = render.viewport().cameraController();
    OgreScene* scene = render.ogreScene();
    if (!controller || !scene || !render.viewport().activeViewport())
        return;
    render.viewport().activeViewport()->setOrthographicProjection();
    controller->setCameraStyle(0);

    OrthoPhotoAxis axis = OrthoPhotoAxis::PlusZ;
    for (int i = 0; i < 6; ++i)
        if (text == kOrthoPhotoAxisTexts[i])
            axis = static_cast<OrthoPhotoAxis>(i);
    const Eigen::Quaterniond q = scene->worldOrientation();
    const OrthoCameraPlacement::Frame frame = OrthoCameraPlacement::axisFrame(axis, q);
    const Eigen::Vector3d D = frame.n, U = frame.v;
    // U x D makes R, U, D a right-handed set: U = (0, 1, 0) and D = (0, 0, 1) give R = (1, 0, 0).
    // The quaternion below needs a proper rotation, which the opposite order of the product would
    // not give.
    Eigen::Vector3d R = U.cross(D);
    if (R.norm() > 0)
        R.normalize();

    const VeskCore::AABB box = boundingBox(mWizard->services().workspaceDocument());
    const Eigen::Vector3d min = box.min.col(0).head<3>(), max = box.max.col(0).head<3>();
    const Eigen::Vector3d c = (min + max) / 2, h = ((max - min) / 2).cwiseAbs();
    // e is the longer side of the box across the viewing axis, so the side along that axis is left
    // out. A box of 10 x 4 x 2 gives 10 for the Z axes, 4 for the X axes and 10 for the Y axes.
    double e = 2 * std::max(h.x(), h.y());
    if (axis == OrthoPhotoAxis::PlusX || axis == OrthoPhotoAxis::MinusX)
        e = 2 * std::max(h.y(), h.z());
    else if (axis == OrthoPhotoAxis::PlusY || axis == OrthoPhotoAxis::MinusY)
        e = 2 * std::max(h.x(), h.z());
    // The box is in workspace units and the camera in scene units. The x factor serves for all
    // directions, so this relies on a uniform scale.
    e *= scene->worldScale().x();
    const Eigen::Vector4d Mc = scene->worldTransform() * c.homogeneous();
    // The centre is taken through the world transform with its homogeneous divide, then the camera
    // is set back from it by e along D. D therefore points from the scene to the camera, which is
    // why it is the third column of the axes.
    const Eigen::Vector3d P = Mc.head<3>() / Mc(3) + e * D;
    Eigen::Matrix3d axes;
    axes << R, U, D;
    controller->setCameraPose(P, Eigen::Quaterniond(axes).normalized());
    // One value for width and height: the window is square, whatever the proportions of the box.
    const double w = OrthoCameraPlacement::orthoWindow(e);
    controller->setOrthoWindowWidth(w);
    controller->setOrthoWindowHeight(w);
    render.viewport().requestFrame();
}
