/*
 * Reads one device's properties, shows them beside a card picture and switches that picture
 * between a full and a faded look. If the properties cannot be read, no label is created, and
 * setSelectedLook then only records the flag.
 */
#include "Interface/Options/CudaDeviceItemWidget.h"

#include <QGraphicsBlurEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "Platform/Device/DeviceRuntime.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initOptionsGraphics() { Q_INIT_RESOURCE(OptionsGraphics); }

CudaDeviceItemWidget::CudaDeviceItemWidget(int deviceIndex, QWidget* parent) : QWidget(parent)
{
    Platform::Device::DeviceProperties properties;
    if (Platform::Device::getDeviceProperties(&properties, deviceIndex) != Platform::Device::Success)
        return;
    // The name is read as a terminated string below, so the last byte of the array is forced to
    // zero in case the name fills it.
    properties.name[sizeof properties.name - 1] = '\0';
    // Shifting by 20 turns bytes into units of 1048576 bytes: 8589934592 becomes 8192.
    setupUi(QString::fromLocal8Bit(properties.name), QString::number(quint64(properties.totalGlobalMem) >> 20),
            QString::number(properties.clockRate), QString::number(properties.multiProcessorCount));
}

QPixmap CudaDeviceItemWidget::cardPixmap(const QString& name)
{
    // The static's initializer registers the pictures once, on the first call, and must come
    // before the first pixmap is loaded from them.
    static const bool registered = (initOptionsGraphics(), true);
    (void)registered;
    return QPixmap(name.contains(QLatin1String("Quadro")) ? QStringLiteral(":/Graphics/QuadroCard.png")
                                                          : QStringLiteral(":/Graphics/GeforceCard.png"));
}

void CudaDeviceItemWidget::setupUi(const QString& name, const QString& memory, const QString& frequency,
                                   const QString& processors)
{
    mDeviceName = name;
    mImageLabel = new QLabel;
    mImageLabel->setPixmap(cardPixmap(name));
    // An empty value gives an empty label, without a stray prefix or unit.
    const auto value = [](const QString& prefix, const QString& text, const QString& suffix) {
        return new QLabel(text.isEmpty() ? QString() : prefix + text + suffix);
    };
    auto* grid = new QGridLayout(this);
    grid->addWidget(mImageLabel, 0, 0, 4, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(name), 0, 1, 1, 2, Qt::AlignHCenter);
    grid->addWidget(value(tr("Memory: "), memory, tr(" Mb")), 1, 1, Qt::AlignLeft);
    grid->addWidget(value(tr("Frequency: "), frequency, tr(" Khz")), 2, 1, Qt::AlignLeft);
    grid->addWidget(value(tr("Processors: "), processors, QString()), 3, 1, Qt::AlignLeft);
    setStyleSheet("color: gray;");
}

void CudaDeviceItemWidget::setSelectedLook(bool selected)
{
    mSelectedLook = selected;
    if (!mImageLabel)
        return;
    // Starts from the original picture each time, so repeated calls do not fade it further.
    const QPixmap picture = cardPixmap(mDeviceName);
    if (selected) {
        mImageLabel->setGraphicsEffect(nullptr);
        mImageLabel->setPixmap(picture);
        return;
    }
    QPixmap faded(picture.size());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(0.2);
        painter.drawPixmap(0, 0, picture);
    }
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(10);
    // The label takes ownership of the effect and deletes the one it had.
    mImageLabel->setGraphicsEffect(blur);
    mImageLabel->setPixmap(faded);
}
