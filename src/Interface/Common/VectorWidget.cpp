/*
 * Adds buttons to a row, each of which emits its own stored direction when clicked.
 */
#include "Interface/Common/VectorWidget.h"

#include <QHBoxLayout>
#include <QPushButton>

VectorWidget::VectorWidget(QWidget* parent) : QWidget(parent), mLayout(new QHBoxLayout(this)) {}

void VectorWidget::addAxisButton(const QString& text, const Eigen::Vector3d& axis)
{
    auto* button = new QPushButton(text, this);
    mLayout->addWidget(button);
    // The caller's reference may be gone by the time of a click, so the lambda holds a copy.
    const Eigen::Vector3d copy = axis;
    connect(button, &QAbstractButton::clicked, this, [this, copy]() { emit triggered(copy); });
}
