#pragma once
// An integer spin box whose steps multiply or divide the value by a base
// (value × base^steps, truncated, then clamped) instead of adding a step.
// Base and bounds are never below 1.
#include <QSpinBox>

class ExponentialStepSpinBox : public QSpinBox {
    Q_OBJECT
public:
    ExponentialStepSpinBox(int base, QWidget* parent = nullptr);

    int base() const { return mBase; }
    void setBase(int base);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);

    void stepBy(int steps) override;

private:
    int mBase = 1;
};
