#pragma once
// The machine's GPU devices, one row each (row = device ordinal), several
// selectable; a selection change updates every row's look.
#include <QList>
#include <QListWidget>
#include <QVector>

class CudaDeviceListWidget : public QListWidget {
public:
    explicit CudaDeviceListWidget(QWidget* parent = nullptr);
    ~CudaDeviceListWidget() override;

    // The rows afresh from the device runtime.
    void populate();
    // 0 when the runtime reports an error or no device.
    static int deviceCount();
    QVector<int> selectedRows() const;
    QList<QListWidgetItem*> selectedItemList() const;
    // Selects each row below the row count; other values are ignored and
    // nothing is deselected.
    void selectRows(const QVector<int>& rows);
    void updateItemLooks();
};
