/*
 * Uses the header button's checked state as the only record of being expanded; the content's
 * visibility and the layout follow from its toggled signal.
 */
#include "Interface/Common/ExpandWidgetItem.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/ExpandWidget.h"

ExpandWidgetItem::ExpandWidgetItem(QWidget* widget, const QString& title, const QIcon& icon, ExpandWidget* parent)
    : QWidget(parent), mWidget(widget)
{
    mHeaderButton = new QPushButton(icon, title, this);
    mHeaderButton->setCheckable(true);
    // Checked before anything is connected, so no signal goes out during construction.
    mHeaderButton->setChecked(true);
    mHeaderButton->setFlat(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mHeaderButton);
    if (mWidget) {
        connect(mHeaderButton, &QPushButton::toggled, mWidget, &QWidget::setVisible);
        layout->addWidget(mWidget);
    }
    layout->addStretch(0);
    // Connected after the content's setVisible, and slots run in connection order, so the content
    // is already shown or hidden when the geometry is updated.
    connect(mHeaderButton, &QPushButton::toggled, this, &ExpandWidgetItem::onHeaderButtonToggled);
}

bool ExpandWidgetItem::isExpanded() const { return mHeaderButton->isChecked(); }

void ExpandWidgetItem::setExpanded(bool value) { mHeaderButton->setChecked(value); }

void ExpandWidgetItem::onHeaderButtonToggled(bool)
{
    // The column shrinks with a collapsed section instead of keeping its
    // height.
    updateGeometry();
}
