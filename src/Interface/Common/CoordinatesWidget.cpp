/*
 * Puts three spin boxes in a row and presents them as one vector. The boxes themselves hold the
 * values: value() reads them back each time, so what callers get has been through each box's range
 * and rounding.
 */
#include "Interface/Common/CoordinatesWidget.h"

#include "Interface/Common/SpinBoxDragBehavior.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

CoordinatesWidget::CoordinatesWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const char* names[] = {"X", "Y", "Z"};
    for (std::size_t i = 0; i < 3; ++i) {
        mLabels[i] = new QLabel(QString::fromLatin1(names[i]), this);
        mBoxes[i] = new QDoubleSpinBox(this);
        mLabels[i]->setBuddy(mBoxes[i]);
        // Each box gets its own drag filter, so setSpinBoxDraggable can switch dragging by
        // enabling the filters and leave the boxes alone.
        mDrags[i] = new SpinBoxDragBehavior(this);
        mBoxes[i]->installEventFilter(mDrags[i]);
        layout->addWidget(mLabels[i]);
        layout->addWidget(mBoxes[i], 1);
        connect(mBoxes[i], qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this](double) { emit valueChanged(value()); });
    }
}

Eigen::Vector3d CoordinatesWidget::value() const
{
    return {mBoxes[0]->value(), mBoxes[1]->value(), mBoxes[2]->value()};
}

void CoordinatesWidget::setValue(const Eigen::Vector3d& coordinates)
{
    for (std::size_t i = 0; i < 3; ++i) {
        // Without the blocker each box would emit a half-updated vector, such as the new x with
        // the old y and z.
        const QSignalBlocker blocker(mBoxes[i]);
        mBoxes[i]->setValue(coordinates[static_cast<Eigen::Index>(i)]);
    }
    // Reads the boxes again instead of passing on the argument. With Qt's default range of 0 to
    // 99.99 and two decimals, (1.236, -5, 200) is emitted as (1.24, 0, 99.99), so set range and
    // decimals first.
    emit valueChanged(value());
}

void CoordinatesWidget::setValue(double x, double y, double z) { setValue(Eigen::Vector3d(x, y, z)); }

void CoordinatesWidget::setRange(const Eigen::Vector3d& min, const Eigen::Vector3d& max)
{
    // Signals are not blocked here: a value outside the new range is clamped and emits
    // valueChanged from its box.
    for (std::size_t i = 0; i < 3; ++i)
        mBoxes[i]->setRange(min[static_cast<Eigen::Index>(i)], max[static_cast<Eigen::Index>(i)]);
}

void CoordinatesWidget::setSingleStep(const Eigen::Vector3d& step)
{
    for (std::size_t i = 0; i < 3; ++i)
        mBoxes[i]->setSingleStep(step[static_cast<Eigen::Index>(i)]);
}

void CoordinatesWidget::setDecimals(int precision)
{
    for (QDoubleSpinBox* box : mBoxes)
        box->setDecimals(precision);
}

void CoordinatesWidget::setLabels(const QString& x, const QString& y, const QString& z)
{
    mLabels[0]->setText(x);
    mLabels[1]->setText(y);
    mLabels[2]->setText(z);
}

void CoordinatesWidget::setSpinBoxDraggable(bool draggable)
{
    for (SpinBoxDragBehavior* drag : mDrags)
        drag->setEnabled(draggable);
}
