/*
 * Puts a slider and a count label in front of a QualityIndexThreshold, which does the selecting.
 * Each added image and each slider move ends in the same slot, which keeps the label and the OK
 * button in step with the selection.
 */
#include "Interface/Inspection/QualityIndexThresholdDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

QualityIndexThresholdDialog::QualityIndexThresholdDialog(QWidget* parent)
    : QDialog(parent), mSlider(new QSlider(Qt::Horizontal)), mCountLabel(new QLabel),
      mButtonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel))
{
    setObjectName("QualityIndexThresholdDialog");
    setWindowTitle(tr("Set the quality index threshold"));
    mSlider->setRange(0, 100);
    mSlider->setSingleStep(1);
    mSlider->setPageStep(10);
    connect(mSlider, &QSlider::valueChanged, this, &QualityIndexThresholdDialog::onQualityIndexThresholdSliderValueChanged);
    mCountLabel->setAlignment(Qt::AlignHCenter);
    connect(mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Quality threshold:")), 100);
    row->addWidget(new QLabel(QString("%1%").arg(mSlider->minimum())), 10);
    row->addWidget(mSlider, 80);
    row->addWidget(new QLabel(QString("%1%").arg(mSlider->maximum())), 10);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(mCountLabel);
    layout->addWidget(mButtonBox);
    // Set last, after the connection: the change from 0 to 75 runs the slot, which gives the
    // threshold its first percentage and sets up the label and OK.
    mSlider->setValue(75);
}

void QualityIndexThresholdDialog::addImage(const QString& path, double score)
{
    if (path.isEmpty())
        return;
    mThreshold.addImage(path, score);
    // A new image can raise the best score and so change which earlier ones pass, even though the
    // slider has not moved.
    onQualityIndexThresholdSliderValueChanged(mSlider->value());
}

void QualityIndexThresholdDialog::onQualityIndexThresholdSliderValueChanged(int value)
{
    mThreshold.setPercent(value);
    mButtonBox->button(QDialogButtonBox::Ok)->setEnabled(mThreshold.canAccept());
    mCountLabel->setText(mThreshold.countText());
}
