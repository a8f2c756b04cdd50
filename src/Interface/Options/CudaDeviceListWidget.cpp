/*
 * Fills a list with one row widget per device and redraws the rows whenever the selection changes.
 * Row numbers are device indices, which is what selectedRows returns and selectRows expects.
 */
#include "Interface/Options/CudaDeviceListWidget.h"

#include <algorithm>

#include "Interface/Options/CudaDeviceItemWidget.h"
#include "MobCuda/MobCuda.h"

CudaDeviceListWidget::CudaDeviceListWidget(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::MultiSelection);
    populate();
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { updateItemLooks(); });
}

CudaDeviceListWidget::~CudaDeviceListWidget() = default;

// A negative count is treated as no devices, so the list stays empty.
int CudaDeviceListWidget::deviceCount() { return std::max(0, MobCuda::deviceCount()); }

void CudaDeviceListWidget::populate()
{
    clear();
    const int count = deviceCount();
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(this);
        auto* widget = new CudaDeviceItemWidget(i, this);
        // The item does not measure the widget placed on it, so it is given the widget's size.
        item->setSizeHint(widget->sizeHint());
        setItemWidget(item, widget);
    }
}

QVector<int> CudaDeviceListWidget::selectedRows() const
{
    QVector<int> rows;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            rows << i;
    return rows;
}

QList<QListWidgetItem*> CudaDeviceListWidget::selectedItemList() const
{
    QList<QListWidgetItem*> items;
    for (int row : selectedRows())
        items << item(row);
    return items;
}

// Adds to the current selection and skips rows outside the list: with two devices, {0, 5} selects
// only row 0.
void CudaDeviceListWidget::selectRows(const QVector<int>& rows)
{
    for (int row : rows)
        if (row >= 0 && row < count())
            item(row)->setSelected(true);
}

void CudaDeviceListWidget::updateItemLooks()
{
    for (int i = 0; i < count(); ++i)
        if (auto* widget = qobject_cast<CudaDeviceItemWidget*>(itemWidget(item(i))))
            widget->setSelectedLook(item(i)->isSelected());
}
