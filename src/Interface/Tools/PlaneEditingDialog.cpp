/*
 * Keeps a plane as a position and three angles held in two coordinate fields, from which the axes,
 * normal and plane equation are computed on demand. A change to either field goes through
 * updatePlane, which redraws the ghost and then emits planeChanged. A finished gizmo drag takes
 * the other way round: applyGizmoTransform writes the fields, and their change signals place the
 * ghost again. The ghost lives from showEvent to hideEvent, while the object list is refilled
 * whenever the project changes.
 */
#include "Interface/Tools/PlaneEditingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <Eigen/Geometry>

#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Common/SelectionToolSnapshot.h"
#include "Interface/Tools/PlaneGhostGizmo.h"
#include "InterfaceCore/SelectionCriteria.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskCore/Math/AABB.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// mBefore is built in the initialiser list because fillObjects, at the end, already calls showOnly
// and so changes the visibility to be given back. The first objectChanged is emitted in here too,
// before a subclass or caller can connect, so they must read currentObject() for the starting
// object.
PlaneEditingDialog::PlaneEditingDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mBefore(new SelectionToolSnapshot(services, this))
{
    mPlaneView = new PlaneGhostGizmo(services.renderDocument(),
                                     "StereoMeshProjectionDialogGhost", this);
    mObjects = new QComboBox(this);
    mPosition = new CoordinatesWidget(this);
    mPosition->setRange(Eigen::Vector3d::Constant(-1e8), Eigen::Vector3d::Constant(1e8));
    mPosition->setDecimals(4);
    mOrientation = new CoordinatesWidget(this);
    mOrientation->setRange(Eigen::Vector3d::Constant(-1e8), Eigen::Vector3d::Constant(1e8));
    mOrientation->setDecimals(4);
    mOrientation->setLabels(QString("%1").arg(QChar(0x03B1)), QString("%1").arg(QChar(0x03B2)),
                            QString("%1").arg(QChar(0x03B3)));
    // Not in the layout: the ghost shows while the dialog does.
    mShowPlane = new QCheckBox(tr("Show plane"), this);
    mShowPlane->hide();
    mOptions = new QGridLayout;
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Object:"), this), 0, 0);
    layout->addWidget(mObjects, 0, 1);
    layout->addWidget(new QLabel(tr("Position:"), this), 1, 0);
    layout->addWidget(mPosition, 1, 1);
    layout->addWidget(new QLabel(tr("Orientation:"), this), 2, 0);
    layout->addWidget(mOrientation, 2, 1);
    layout->addLayout(mOptions, 3, 0, 1, 2);
    layout->addWidget(mButtons, 4, 0, 1, 2);

    connect(mObjects, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PlaneEditingDialog::onObjectChanged);
    connect(mPosition, &CoordinatesWidget::valueChanged, this, &PlaneEditingDialog::updatePlane);
    connect(mOrientation, &CoordinatesWidget::valueChanged, this, &PlaneEditingDialog::updatePlane);
    connect(mShowPlane, &QCheckBox::toggled, mPlaneView, &PlaneGhostGizmo::setGhostVisible);
    connect(mPlaneView, &PlaneGhostGizmo::moved, this, &PlaneEditingDialog::applyGizmoTransform);
    connect(mButtons, &QDialogButtonBox::accepted, this, &PlaneEditingDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &PlaneEditingDialog::reject);
    WorkspaceDocument* document = &mServices.workspaceDocument();
    connect(document, &WorkspaceDocument::changed, this, &PlaneEditingDialog::onWorkspaceChanged);
    // Closing a visible QDialog ends in reject(), so this path restores the snapshot as Cancel
    // does.
    connect(document, &WorkspaceDocument::aboutToBeCleaned, this, &QWidget::close);
    fillObjects();
}

PlaneEditingDialog::~PlaneEditingDialog() = default;

// OK goes to accept() instead, which this class does not override, so the view then stays as the
// dialog left it.
void PlaneEditingDialog::reject()
{
    mBefore->restore();
    QDialog::reject();
}

void PlaneEditingDialog::fillObjects()
{
    {
        // Clearing and adding the first item both move the current index; unblocked, they would
        // run onObjectChanged, and so showOnly, in the middle of the fill.
        const QSignalBlocker block(mObjects);
        mObjects->clear();
        const WorkspaceDocument& document = mServices.workspaceDocument();
        for (const auto& cloud : getStereoPointClouds(document, true))
            mObjects->addItem(QString::fromStdString(cloud->getName()), QVariant::fromValue(WorkspaceObject(cloud)));
        for (const auto& mesh : getStereoMeshes(document, true))
            mObjects->addItem(QString::fromStdString(mesh->getName()), QVariant::fromValue(WorkspaceObject(mesh)));
    }
    if (mObjects->count() > 0) {
        // The combo box selected its first item on insertion, so this call emits nothing and the
        // slot is called by hand. Each refill therefore returns to the first object, a cloud if
        // there is one.
        mObjects->setCurrentIndex(0);
        onObjectChanged();
    }
}

void PlaneEditingDialog::onWorkspaceChanged(bool)
{
    if (mObjects->count() == 0)
        close();
    fillObjects();
}

void PlaneEditingDialog::onObjectChanged()
{
    if (mObjects->count() == 0)
        return;
    const WorkspaceObject object = currentObject();
    mServices.context().viewport().showOnly(object);
    emit objectChanged(object);
}

WorkspaceObject PlaneEditingDialog::currentObject() const
{
    // With an empty list the data is an invalid QVariant, which yields a default-constructed
    // WorkspaceObject.
    return mObjects->currentData().value<WorkspaceObject>();
}

// The fields hold degrees. The product X * Y * Z turns a vector about Z first and X last: angles
// (90, 0, 0) keep the u axis at (1, 0, 0) and send the normal to (0, -1, 0).
Eigen::Matrix3d PlaneEditingDialog::rotation() const
{
    const Eigen::Vector3d a = mOrientation->value() * M_PI / 180.0;
    return (Eigen::AngleAxisd(a.x(), Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(a.y(), Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(a.z(), Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

double PlaneEditingDialog::planeWidth() const { return mPlaneView->gizmo() ? mPlaneView->side() : mSide; }

Eigen::Vector3d PlaneEditingDialog::position() const { return mPosition->value(); }
Eigen::Vector3d PlaneEditingDialog::normal() const { return rotation() * Eigen::Vector3d::UnitZ(); }
Eigen::Vector3d PlaneEditingDialog::uAxis() const { return rotation() * Eigen::Vector3d::UnitX(); }
Eigen::Vector3d PlaneEditingDialog::vAxis() const { return rotation() * Eigen::Vector3d::UnitY(); }

// The scale must not be zero. With normal (0, 0, 1), position z 10, centre z 4 and scale 2, q.z is
// 3 and the result is (0, 0, 1, -3); a point at z 14 is 5 in that frame, at distance 2.
Eigen::Vector4d PlaneEditingDialog::plane(const Eigen::Vector3d& centre, double scale) const
{
    const Eigen::Vector3d n = normal();
    const Eigen::Vector3d q = (position() - centre) / scale;
    return Eigen::Vector4d(n.x(), n.y(), n.z(), -n.dot(q));
}

void PlaneEditingDialog::updatePlane()
{
    mPlaneView->place(position(), rotation());
    emit planeChanged();
}

void PlaneEditingDialog::applyGizmoTransform(const Eigen::Vector3d& origin, const Eigen::Matrix3d& turn)
{
    // The gizmo's turn follows the plane's own rotation.
    const Eigen::Vector3d angles = SelectionCriteria::planeAngles(turn * rotation());
    // The angles are computed before either field is written, since rotation() reads the
    // orientation field.
    mPosition->setValue(origin);
    mOrientation->setValue(angles);
}

void PlaneEditingDialog::showEvent(QShowEvent* event)
{
    // The square spans the project's largest side, centred on its box.
    const VeskCore::AABB box = boundingBox(mServices.workspaceDocument());
    const Eigen::Vector3d low(box.min(0), box.min(1), box.min(2)), high(box.max(0), box.max(1), box.max(2));
    const float e = static_cast<float>((high - low).maxCoeff());
    mSide = e > 0 ? e : 15;
    // Must come before the fields are set: their signals lead to place(), which returns at once
    // without a ghost. A box from (0, 0, 0) to (4, 10, 2) gives side 10, step 0.5 and position (2,
    // 5, 1).
    mPlaneView->create(mSide);
    mPosition->setSingleStep(Eigen::Vector3d::Constant(static_cast<double>(e / 20.0f)));
    mOrientation->setSingleStep(Eigen::Vector3d::Constant(5));
    mPosition->setValue((low + high) / 2);
    mOrientation->setValue(0, 0, 0);
    QDialog::showEvent(event);
}

void PlaneEditingDialog::hideEvent(QHideEvent* event)
{
    // Without the gizmo planeWidth() falls back to mSide, the side at show time, so a side reached
    // by scaling has to be read before the dialog hides.
    mPlaneView->release();
    QDialog::hideEvent(event);
}
