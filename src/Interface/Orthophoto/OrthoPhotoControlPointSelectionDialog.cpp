/*
 * Lets the user pick two control points and reduces their positions to one axis-aligned box. The
 * constructor fills both combos with the same names in the same order, so a combo index is also an
 * index into the stored control points. Each combo change goes through its slot, which empties the
 * other combo on a clash, stores the new index and refreshes the Ok button. The corner getters
 * work from the two stored indices, not from the combos.
 */
#include "Interface/Orthophoto/OrthoPhotoControlPointSelectionDialog.h"

#include <limits>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Workspace/WorkspaceControlPoint.h"

namespace {

// A point not yet triangulated sits at the origin.
Eigen::Vector3d positionOf(const WorkspaceControlPoint& point)
{
    // The size is tested first because head<3>() needs at least three components.
    return point.position().size() >= 3 ? Eigen::Vector3d(point.position().head<3>()) : Eigen::Vector3d::Zero();
}

} // namespace

OrthoPhotoControlPointSelectionDialog::OrthoPhotoControlPointSelectionDialog(
    const QVector<WorkspaceControlPointPtr>& controlPoints, QWidget* parent)
    : QDialog(parent),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this)),
      mControlPoints(controlPoints), mFirstCombo(new QComboBox(this)), mSecondCombo(new QComboBox(this))
{
    setObjectName(QStringLiteral("OrthoPhotoControlPointSelectionDialog"));
    setWindowTitle(tr("Control Points Selection"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select two Control Points to delimit the Orthophoto Area:"), this));
    layout->addWidget(mFirstCombo);
    layout->addWidget(mSecondCombo);
    layout->addWidget(mButtons);

    for (const WorkspaceControlPointPtr& point : mControlPoints) {
        const QString name = QString::fromStdString(point->getName());
        mFirstCombo->addItem(name);
        mSecondCombo->addItem(name);
    }
    connect(mFirstCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OrthoPhotoControlPointSelectionDialog::onControlPointChanged1);
    connect(mSecondCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OrthoPhotoControlPointSelectionDialog::onControlPointChanged2);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Filling made item 0 current in both; start from nothing, then the first two.
    {
        // The blockers keep the slots quiet during the reset. The reset itself matters:
        // setCurrentIndex() signals only on a change, so setting item 0 over item 0 would leave
        // mFirstIndex at -1 and Ok disabled.
        const QSignalBlocker a(mFirstCombo), b(mSecondCombo);
        mFirstCombo->setCurrentIndex(-1);
        mSecondCombo->setCurrentIndex(-1);
    }
    // With a single control point the first combo shows it, the second stays empty and Ok stays
    // disabled.
    mFirstCombo->setCurrentIndex(mControlPoints.size() >= 1 ? 0 : -1);
    mSecondCombo->setCurrentIndex(mControlPoints.size() >= 2 ? 1 : -1);
    updateOkButton();
}

OrthoPhotoControlPointSelectionDialog::~OrthoPhotoControlPointSelectionDialog() = default;

Eigen::Vector3d OrthoPhotoControlPointSelectionDialog::minCorner() const
{
    // Starts at the largest double so that the first valid point replaces every component. Points
    // (1, 5, 2) and (3, 4, 0) give (1, 4, 0) here and (3, 5, 2) from maxCorner(). With no valid
    // index the start value itself is returned, hence the need for an accepted dialog.
    Eigen::Vector3d corner = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    for (int index : {mFirstIndex, mSecondIndex})
        if (isValid(index))
            corner = corner.cwiseMin(positionOf(*mControlPoints[index]));
    return corner;
}

Eigen::Vector3d OrthoPhotoControlPointSelectionDialog::maxCorner() const
{
    // lowest() is the most negative double; min() would be the smallest positive one and would win
    // over negative coordinates.
    Eigen::Vector3d corner = Eigen::Vector3d::Constant(std::numeric_limits<double>::lowest());
    for (int index : {mFirstIndex, mSecondIndex})
        if (isValid(index))
            corner = corner.cwiseMax(positionOf(*mControlPoints[index]));
    return corner;
}

void OrthoPhotoControlPointSelectionDialog::updateOkButton()
{
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(isValid(mFirstIndex) && isValid(mSecondIndex));
}

void OrthoPhotoControlPointSelectionDialog::onControlPointChanged1(int index)
{
    // Emptying the other combo runs its slot at once with -1, which resets mSecondIndex; the test
    // for -1 ends the exchange there. With 0 and 1 shown, choosing 1 in the first combo leaves
    // indices 1 and -1, so Ok is disabled until the second combo is set again.
    if (index != -1 && index == mSecondIndex)
        mSecondCombo->setCurrentIndex(-1);
    mFirstIndex = index;
    updateOkButton();
}

void OrthoPhotoControlPointSelectionDialog::onControlPointChanged2(int index)
{
    if (index != -1 && index == mFirstIndex)
        mFirstCombo->setCurrentIndex(-1);
    mSecondIndex = index;
    updateOkButton();
}
