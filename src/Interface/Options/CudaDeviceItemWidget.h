#pragma once
// One row of the device list: the card picture, name, memory, clock and
// multiprocessor count of one device. A device whose properties cannot be
// read gives an empty widget. Unselected devices show the picture faded and
// blurred.
#include <QWidget>

class QLabel;
class QPixmap;

class CudaDeviceItemWidget : public QWidget {
    Q_OBJECT
public:
    CudaDeviceItemWidget(int deviceIndex, QWidget* parent = nullptr);

    const QString& deviceName() const { return mDeviceName; }
    // ":/Graphics/QuadroCard.png" when the name contains "Quadro", else
    // ":/Graphics/GeforceCard.png".
    static QPixmap cardPixmap(const QString& name);
    void setSelectedLook(bool selected);
    bool hasSelectedLook() const { return mSelectedLook; }

private:
    void setupUi(const QString& name, const QString& memory, const QString& frequency, const QString& processors);

    QString mDeviceName;
    QLabel* mImageLabel = nullptr;
    bool mSelectedLook = true;
};
