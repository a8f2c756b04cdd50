/*
 * Keeps a list widget's view mode, icon size, grid and item texts in step with three buttons. A
 * click reaches one of three mode slots, which turns the usable width into an icon width and
 * leaves the rest to applyMode. setImageSize and setListWidth supply the shape and width behind
 * those sums; setImageSize also clicks the medium button, while a new width reaches the icons at
 * the next mode change.
 */
#include "Interface/Common/ListWidgetScaleController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "Interface/Common/DialogIcons.h"

namespace {

QPushButton* makeScaleButton(QWidget* parent, const char* icon, const QString& toolTip)
{
    auto* button = new QPushButton(parent);
    button->setCheckable(true);
    button->setIcon(QIcon(QPixmap(icon)));
    button->setToolTip(toolTip);
    button->setContentsMargins(0, 0, 0, 0);
    return button;
}

} // namespace

ListWidgetScaleController::ListWidgetScaleController(QListWidget* list, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mList(list)
{
    initDialogIcons();
    // mListWidth already holds its default from the class definition here, so the list and
    // availableWidth agree from the start.
    mList->setFixedWidth(mListWidth);
    mList->setResizeMode(QListView::Fixed);
    mList->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);

    mSmall = makeScaleButton(this, ":/Icons/ListSmall.png", tr("List"));
    mMedium = makeScaleButton(this, ":/Icons/ListMedium.png", tr("Thumbnails"));
    mLarge = makeScaleButton(this, ":/Icons/ListLarge.png", tr("Art"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(mSmall);
    group->addButton(mMedium);
    group->addButton(mLarge);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(100);
    layout->addWidget(mSmall);
    layout->addWidget(mMedium);
    layout->addWidget(mLarge);
    layout->addStretch(100);
    setContentsMargins(0, 0, 0, 0);

    connect(mSmall, &QPushButton::clicked, this, &ListWidgetScaleController::setSmallMode);
    connect(mMedium, &QPushButton::clicked, this, &ListWidgetScaleController::setMediumMode);
    connect(mLarge, &QPushButton::clicked, this, &ListWidgetScaleController::setLargeMode);
}

void ListWidgetScaleController::setImageSize(const QSize& size)
{
    mImageSize = size;
    for (int row = 0; row < mList->count(); ++row) {
        QListWidgetItem* item = mList->item(row);
        // A text the large mode blanked keeps the name already kept.
        if (!item->text().isEmpty())
            item->setData(Qt::ToolTipRole, item->text());
    }
    // click() emits clicked even when the button is already checked, so the icons are resized for
    // the new aspect ratio each time.
    mMedium->click();
}

void ListWidgetScaleController::setListWidth(int width)
{
    mListWidth = width;
    mList->setFixedWidth(width);
}

int ListWidgetScaleController::availableWidth() const
{
    return mListWidth - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

double ListWidgetScaleController::aspectRatio() const
{
    // isValid accepts a width of 0, so the second test is what keeps the division below from
    // dividing by zero. An image of 4000 x 3000 gives 0.75.
    if (!mImageSize.isValid() || mImageSize.width() <= 0)
        return 1.0;
    return static_cast<double>(mImageSize.height()) / mImageSize.width();
}

void ListWidgetScaleController::setSmallMode()
{
    applyMode(QListView::ListMode, static_cast<int>(availableWidth() * 0.25) - 30, -1, true,
              Qt::AlignLeft | Qt::AlignVCenter);
}

void ListWidgetScaleController::setMediumMode()
{
    // With a list width of 400 and a scroll bar of 16, 384 is usable: icons are 162 wide and cells
    // 188, so two cells (376) fit side by side.
    applyMode(QListView::IconMode, static_cast<int>(availableWidth() * 0.5) - 30, 26, true, Qt::AlignCenter);
}

void ListWidgetScaleController::setLargeMode()
{
    // For the same 384 the icon is 354 wide and its cell 382, which leaves room for one cell per
    // row.
    applyMode(QListView::IconMode, availableWidth() - 30, 28, false, Qt::AlignCenter);
}

void ListWidgetScaleController::applyMode(int viewMode, int iconWidth, int gridGrowth, bool withTexts,
                                          int alignment)
{
    const QSize icon(iconWidth, static_cast<int>(iconWidth * aspectRatio()));
    mList->setViewMode(static_cast<QListView::ViewMode>(viewMode));
    mList->setIconSize(icon);
    // An empty grid size turns the grid off, so in list mode the rows are sized by their content.
    mList->setGridSize(gridGrowth < 0 ? QSize() : icon + QSize(gridGrowth, gridGrowth));
    for (int row = 0; row < mList->count(); ++row) {
        QListWidgetItem* item = mList->item(row);
        // A mode chosen before setImageSize keeps the names too.
        if (item->toolTip().isEmpty())
            item->setData(Qt::ToolTipRole, item->text());
        item->setText(withTexts ? item->toolTip() : QString());
        item->setTextAlignment(alignment);
    }
}
