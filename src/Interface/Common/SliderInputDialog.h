#pragma once
// A value chosen on a slider: a label, the slider and a label showing the
// slider's value divided by 100 with two decimals, then OK and Cancel, in a
// grid (callers may add rows).
#include <QDialog>

class QGridLayout;
class QLabel;
class QSlider;

class SliderInputDialog : public QDialog {
    Q_OBJECT
public:
    SliderInputDialog(const QString& label, int minimum, int maximum, int value, QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    QSlider* slider() const { return mSlider; }
    QGridLayout* grid() const { return mGrid; }

private:
    void showValue(int value);

    QGridLayout* mGrid;
    QSlider* mSlider;
    QLabel* mValueLabel;
};
