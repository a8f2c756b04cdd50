/*
 * Lets the user pick two ends, each a control point or a camera, and shows how far apart they are
 * now. Both lists are filled from mEnds in the same order, so a list index is also an index into
 * mEnds. updateLength follows each change of choice and enables Ok for two different ends; accept
 * then builds the distance object and keeps it in mDistance.
 */
#include "Interface/ControlPoints/ControlPointsDistanceDialog.h"

#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Expects a control point or a camera; whatever is not a control point is read as a camera. A
// position without exactly 3 entries yields NaN in all axes, so the length becomes NaN instead of
// a fixed-size vector being built from data of the wrong size.
Eigen::Vector3d positionOf(const WorkspaceObject& end)
{
    if (end.getType() == WorkspaceObject::ControlPoint) {
        const Eigen::VectorXd& p = end.toControlPoint()->position();
        return p.size() == 3 ? Eigen::Vector3d(p) : Eigen::Vector3d::Constant(std::nan(""));
    }
    const Eigen::VectorXd c = end.toCamera()->getCamera()->getCenter();
    return c.size() == 3 ? Eigen::Vector3d(c) : Eigen::Vector3d::Constant(std::nan(""));
}

} // namespace

ControlPointsDistanceDialog::ControlPointsDistanceDialog(const WorkspaceDocument& document, QWidget* parent)
    : QDialog(parent), mFirst(new QComboBox(this)), mSecond(new QComboBox(this)), mLength(new QLabel(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ControlPointsDistanceDialog"));
    setWindowTitle(tr("Add Control Distance"));
    // Points go first, then cameras: with 3 points and 2 cameras, index 3 is the first camera.
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        mEnds.push_back(WorkspaceObject(point));
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        mEnds.push_back(WorkspaceObject(camera));
    for (QComboBox* list : {mFirst, mSecond})
        for (const WorkspaceObject& end : mEnds)
            list->addItem(end.getType() == WorkspaceObject::ControlPoint
                              ? QString::fromStdString(end.toControlPoint()->getName())
                              : tr("Camera %1").arg(QString::fromStdString(end.toCamera()->getName())));
    mFirst->setObjectName(QStringLiteral("ControlPoint1"));
    mSecond->setObjectName(QStringLiteral("ControlPoint2"));
    // Preselects two different ends, so Ok is usable from the start. With a single end both lists
    // stay on index 0, and with none on -1; Ok is disabled in both cases.
    if (mEnds.size() > 1)
        mSecond->setCurrentIndex(1);
    auto* form = new QFormLayout;
    form->addRow(tr("Control Point #1"), mFirst);
    form->addRow(tr("Control Point #2"), mSecond);
    form->addRow(tr("Current length"), mLength);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &ControlPointsDistanceDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QComboBox* list : {mFirst, mSecond})
        connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ControlPointsDistanceDialog::updateLength);
    // The lists were filled before the connections were made, so the first length has to be
    // computed here.
    updateLength();
}

// Ends at (0,0,0) and (3,4,0) show "5.0000". The positions are looked up just for a valid pair,
// which keeps an index of -1 away from mEnds.
void ControlPointsDistanceDialog::updateLength()
{
    const int a = mFirst->currentIndex();
    const int b = mSecond->currentIndex();
    const bool valid = a >= 0 && b >= 0 && a != b;
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    mLength->setText(valid ? QString::number((positionOf(mEnds[a]) - positionOf(mEnds[b])).norm(), 'f', 4)
                           : tr("Choose two different ends"));
}

void ControlPointsDistanceDialog::accept()
{
    const int a = mFirst->currentIndex();
    const int b = mSecond->currentIndex();
    // Tested again because accept can also be called without the Ok button; an unusable pair
    // leaves the dialog open and mDistance as it was.
    if (a < 0 || b < 0 || a == b)
        return;
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    const WorkspaceObject& first = mEnds[a];
    const WorkspaceObject& second = mEnds[b];
    // Each end is stored through the setter for its type, so the four mixes of points and cameras
    // all work.
    if (first.getType() == WorkspaceObject::ControlPoint)
        distance->setFirstControlPoint(first.toControlPoint());
    else
        distance->setFirstCamera(first.toCamera());
    if (second.getType() == WorkspaceObject::ControlPoint)
        distance->setSecondControlPoint(second.toControlPoint());
    else
        distance->setSecondCamera(second.toCamera());
    // Set before the base class closes the dialog, so the result is ready for whoever reacts to
    // the acceptance.
    mDistance = distance;
    QDialog::accept();
}
