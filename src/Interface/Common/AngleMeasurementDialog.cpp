/*
 * Lets the user pick three control points and shows the angle at the second one. The constructor
 * sends combo and checkbox changes to updateAngle, showEvent refills the combos from the document,
 * and updateAngle reads the current positions and passes them to the stateless angleAt. A combo's
 * index is used directly as an index into the document's control point list, so the combos must be
 * filled in that list's order.
 */
#include "Interface/Common/AngleMeasurementDialog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AngleMeasurementDialog::AngleMeasurementDialog(WorkspaceDocument& document, QWidget* parent)
    : QDialog(parent), mDocument(document)
{
    setObjectName("AngleMeasurementDialog");
    setWindowTitle(tr("Measure angles"));
    auto* layout = new QGridLayout(this);
    // The window follows its contents and can't be resized by hand, so a longer result text widens
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* intro = new QLabel(tr("Select 3 different points. Angle is computed between vectors BA and BC."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro, 0, 0, 1, 3);
    const QString names[3] = {tr("Point A:"), tr("Point B:"), tr("Point C:")};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(names[i], this), 1, i);
        mPoints[i] = new QComboBox(this);
        layout->addWidget(mPoints[i], 2, i);
        connect(mPoints[i], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &AngleMeasurementDialog::updateAngle);
    }
    mResult = new QLabel(this);
    layout->addWidget(mResult, 3, 0, 1, 2);
    mDegrees = new QCheckBox(tr("Degrees"), this);
    layout->addWidget(mDegrees, 3, 2);
    mClose = new QPushButton(tr("Close"), this);
    layout->addWidget(mClose, 4, 2);
    connect(mDegrees, &QCheckBox::stateChanged, this, &AngleMeasurementDialog::updateAngle);
    connect(mClose, &QPushButton::clicked, this, &QWidget::close);
}

double AngleMeasurementDialog::angleAt(const double a[3], const double b[3], const double c[3])
{
    // Both vectors start at b, and their dot product divided by their lengths is the cosine. With
    // a = (1,0,0), b = (0,0,0) and c = (0,2,0), dot is 0, lengths is 1 * 2 = 2, and acos(0) gives
    // about 1.5708.
    double ba[3], bc[3], dot = 0, na = 0, nc = 0;
    for (int i = 0; i < 3; ++i) {
        ba[i] = a[i] - b[i];
        bc[i] = c[i] - b[i];
        dot += ba[i] * bc[i];
        na += ba[i] * ba[i];
        nc += bc[i] * bc[i];
    }
    const double lengths = std::sqrt(na) * std::sqrt(nc);
    // Written as a negated test so that a NaN length is caught too; "lengths <= 0" would let it
    // through.
    if (!(lengths > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // Rounding may put the cosine just outside [-1, 1].
    return std::acos(std::max(-1.0, std::min(1.0, dot / lengths)));
}

void AngleMeasurementDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Refilling then would throw away the user's choice of points.
    if (event->spontaneous())
        return;
    for (QComboBox* combo : mPoints) {
        // Clearing and filling move the current index, which would run updateAngle on half-filled
        // combos.
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
    if (getNumberOfControlPoints(mDocument) <= 2) {
        for (QComboBox* combo : mPoints)
            combo->setEnabled(false);
        return;
    }
    for (QComboBox* combo : mPoints) {
        const QSignalBlocker blocker(combo);
        combo->setEnabled(true);
        for (const WorkspaceControlPointPtr& point : mDocument.controlPoints())
            combo->addItem(QString::fromStdString(point->getName()));
    }
    // Starts with three different points. Signals stay blocked so that the angle is computed once,
    // by the call below, and not after each step.
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker blocker(mPoints[i]);
        mPoints[i]->setCurrentIndex(i);
    }
    updateAngle();
}

void AngleMeasurementDialog::updateAngle()
{
    const int a = mPoints[0]->currentIndex(), b = mPoints[1]->currentIndex(), c = mPoints[2]->currentIndex();
    // Fetched again on each update: the list may have shrunk since the combos were filled, which
    // the size check below catches. An empty combo gives index -1 and is caught there as well.
    const QVector<WorkspaceControlPointPtr> points = mDocument.controlPoints();
    // One point twice: the last angle stays, greyed (the dialog's heading
    // asks for 3 different points).
    if (a == b || b == c || a == c || a < 0 || b < 0 || c < 0 || std::max({a, b, c}) >= points.size()) {
        mResult->setEnabled(false);
        return;
    }
    double p[3][3];
    const int index[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const Eigen::VectorXd& position = points[index[k]]->position();
        // The size test must come first, because head<3>() needs at least three entries.
        if (position.size() < 3 || !position.head<3>().allFinite()) {
            // Marked on fewer than two photos: not triangulated yet.
            mResult->setText(tr("Angle: undefined (%1 has no 3-D position)")
                                 .arg(QString::fromStdString(points[index[k]]->getName())));
            mResult->setEnabled(true);
            return;
        }
        for (int i = 0; i < 3; ++i)
            p[k][i] = position(i);
    }
    const double angle = angleAt(p[0], p[1], p[2]);
    if (std::isnan(angle)) {
        // Two of the points at one place: no direction to measure from.
        mResult->setText(tr("Angle: undefined (two points at the same position)"));
        mResult->setEnabled(true);
        return;
    }
    const bool degrees = mDegrees->isChecked();
    // The angle arrives in radians: 1.5708 is shown as about 90 with the box checked. The text
    // keeps six significant digits.
    const double value = degrees ? angle * 180.0 / 3.14159265359 : angle;
    mResult->setText(tr("Angle: %1 %2").arg(QString::number(value, 'g', 6), degrees ? tr("Degrees") : tr("Radians")));
    mResult->setEnabled(true);
}
