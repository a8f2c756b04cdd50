/*
 * Restores the device selection from the settings, then keeps check box, list and stored text in
 * step through two slots that can trigger each other. Ticking the box selects every row and the
 * selection slot stores them; deselecting the last row unticks the box, and that slot stores "-1".
 * The constructor connects both before it reads the stored text, so restoring runs through the
 * same slots.
 */
#include "Interface/Options/CudaDeviceTab.h"

#include <QCheckBox>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "Interface/Options/CudaDeviceListWidget.h"
#include "InterfaceSettings/SettingsQt.h"

CudaDeviceTab::CudaDeviceTab(SettingsQt& store, QWidget* parent)
    : QFrame(parent), mStore(store), mEnableCuda(new QCheckBox(tr("Enable CUDA"))),
      mDeviceList(new CudaDeviceListWidget), mNote(new QLabel(tr("No CUDA devices found on this system")))
{
    mDeviceList->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mEnableCuda);
    layout->addWidget(mDeviceList);
    layout->addWidget(mNote);
    mEnableCuda->setChecked(true);
    mDeviceList->setEnabled(true);
    setMinimumSize(sizeHint());

    connect(mEnableCuda, &QCheckBox::toggled, this, &CudaDeviceTab::onEnableCudaCheckBoxToggled);
    connect(mDeviceList, &QListWidget::itemSelectionChanged, this,
            &CudaDeviceTab::onDeviceListWidgetSelectionChanged);

    // The stored ordinals below the row count, in the text's order; a part
    // that is not a number counts as 0.
    QVector<int> rows;
    const QString stored = QString::fromStdString(mStore.getString("Cuda", "DeviceList"));
    for (const QString& part : stored.split(' ')) {
        // Two spaces in a row give an empty part, which would otherwise convert to 0 and select
        // device 0.
        if (part.isEmpty())
            continue;
        const int row = part.toInt(nullptr, 10);
        if (row >= 0 && row < mDeviceList->count())
            rows << row;
    }
    // With "-1" or only ordinals past the last row nothing is left, so the box goes off and its
    // slot stores "-1" over the old text.
    if (rows.isEmpty()) {
        mEnableCuda->setChecked(false);
        mDeviceList->setEnabled(false);
    }
    mDeviceList->selectRows(rows);

    const bool devices = CudaDeviceListWidget::deviceCount() > 0;
    mEnableCuda->setVisible(devices);
    mDeviceList->setVisible(devices);
    mNote->setVisible(!devices);
}

void CudaDeviceTab::onDeviceListWidgetSelectionChanged()
{
    const QVector<int> rows = mDeviceList->selectedRows();
    if (rows.isEmpty()) {
        mEnableCuda->setChecked(false);
        return;
    }
    QStringList parts;
    for (int row : rows)
        parts << QString::number(row);
    mStore.setQString("Cuda", "DeviceList", parts.join(' '));
}

void CudaDeviceTab::onEnableCudaCheckBoxToggled(bool on)
{
    if (on) {
        mDeviceList->populate();
        mDeviceList->selectAll();
        mDeviceList->setEnabled(true);
        return;
    }
    // Clearing a selection calls the selection slot, which finds no rows and unticks a box that is
    // already off, so nothing loops.
    mDeviceList->clearSelection();
    mDeviceList->setEnabled(false);
    mStore.setQString("Cuda", "DeviceList", QStringLiteral("-1"));
}
