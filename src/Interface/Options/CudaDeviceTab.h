#pragma once
// The options dialog's "Cuda" tab: GPU computing on or off and the devices
// the engines may use, stored at once in Cuda/DeviceList as the selected
// ordinals ascending ("0 2"), or "-1" when off. Without a device only a
// note is shown and the setting becomes "-1".
#include <QFrame>

class CudaDeviceListWidget;
class QCheckBox;
class QLabel;
class SettingsQt;

class CudaDeviceTab : public QFrame {
    Q_OBJECT
public:
    explicit CudaDeviceTab(SettingsQt& store, QWidget* parent = nullptr);

    QCheckBox* enableCudaCheckBox() const { return mEnableCuda; }
    CudaDeviceListWidget* deviceList() const { return mDeviceList; }
    QLabel* noDeviceNote() const { return mNote; }

private:
    void onEnableCudaCheckBoxToggled(bool on);
    void onDeviceListWidgetSelectionChanged();

    SettingsQt& mStore;
    QCheckBox* mEnableCuda;
    CudaDeviceListWidget* mDeviceList;
    QLabel* mNote;
};
