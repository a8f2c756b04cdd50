/*
 * Shows an integer slider as a number in hundredths. Slider changes reach the label through
 * valueChanged, while value() and setValue() work in whole slider units.
 */
#include "Interface/Common/SliderInputDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

SliderInputDialog::SliderInputDialog(const QString& label, int minimum, int maximum, int value, QWidget* parent)
    : QDialog(parent), mGrid(new QGridLayout), mSlider(new QSlider(Qt::Horizontal)), mValueLabel(new QLabel)
{
    // The range comes before the value, which would otherwise be clamped to the slider's default 0
    // to 99.
    mSlider->setRange(minimum, maximum);
    mGrid->addWidget(new QLabel(label), 0, 0);
    mGrid->addWidget(mSlider, 0, 1);
    mGrid->addWidget(mValueLabel, 0, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(mGrid);
    layout->addWidget(buttons);
    connect(mSlider, &QSlider::valueChanged, this, &SliderInputDialog::showValue);
    mSlider->setValue(value);
    // setValue() emits nothing when the value stays the same, such as 0 on a slider from 0, so the
    // label is filled by hand. Reading the slider shows the clamped value.
    showValue(mSlider->value());
}

int SliderInputDialog::value() const { return mSlider->value(); }
void SliderInputDialog::setValue(int value) { mSlider->setValue(value); }

void SliderInputDialog::showValue(int value) { mValueLabel->setText(QString::number(value / 100.0, 'f', 2)); }
