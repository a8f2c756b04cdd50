/*
 * Keeps the sections in a column inside the scroll area and finds them again by id through a map.
 * The id is only a key: a new section goes to the bottom of the column whatever its id, so
 * insertItem(0, ...) after two sections shows it third.
 */
#include "Interface/Common/ExpandWidget.h"

#include <QFrame>
#include <QVBoxLayout>

#include "Interface/Common/ExpandWidgetItem.h"

ExpandWidget::ExpandWidget(QWidget* parent) : QScrollArea(parent)
{
    mContentLayout = new QVBoxLayout;
    mContentLayout->addStretch(100);
    mContent = new QWidget;
    mContent->setContentsMargins(0, 0, 0, 0);
    mContent->setLayout(mContentLayout);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(true);
    // The scroll area takes ownership of the content, whose layout must already be set.
    setWidget(mContent);
}

int ExpandWidget::addItem(QWidget* widget, const QString& title, const QIcon& icon)
{
    const int id = mItems.size();
    insertItem(id, widget, title, icon);
    return id;
}

void ExpandWidget::insertItem(int id, QWidget* widget, const QString& title, const QIcon& icon)
{
    auto* item = new ExpandWidgetItem(widget, title, icon, this);
    mItems.insert(id, item);
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto* layout = new QVBoxLayout(frame);
    // Moves the item from this widget to its frame, which the column's layout then places in
    // mContent.
    layout->addWidget(item);
    // Just above the closing stretch.
    mContentLayout->insertWidget(mContentLayout->count() - 1, frame);
    item->setExpanded(true);
}

void ExpandWidget::setItemExpanded(int id, bool expanded)
{
    if (id < 0 || id >= mItems.size() || !mItems.contains(id))
        return;
    mItems.value(id)->setExpanded(expanded);
}
