/*
 * Steps the value by powers of the base, while its setters keep the range at 1 or above and never
 * inverted.
 */
#include "Interface/Common/ExponentialStepSpinBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

ExponentialStepSpinBox::ExponentialStepSpinBox(int base, QWidget* parent) : QSpinBox(parent)
{
    setBase(base);
    setMinimum(1);
    setMaximum(100);
    setSingleStep(1);
    setValue(1);
}

void ExponentialStepSpinBox::setBase(int base) { mBase = base < 1 ? 1 : base; }

void ExponentialStepSpinBox::setRange(int minimum, int maximum)
{
    if (minimum > maximum)
        maximum = minimum;
    // An inverted range collapses onto its minimum: (10, 5) becomes 10 to 10.
    QSpinBox::setRange(minimum <= 0 ? 1 : minimum, maximum <= 0 ? 1 : maximum);
}

void ExponentialStepSpinBox::setMinimum(int minimum)
{
    if (minimum <= 0)
        minimum = 1;
    QSpinBox::setRange(minimum, std::max(maximum(), minimum));
}

void ExponentialStepSpinBox::setMaximum(int maximum)
{
    if (maximum <= 0)
        maximum = 1;
    // Here the new maximum wins: a range of 10 to 50 given a maximum of 5 becomes 5 to 5.
    int lower = std::min(minimum(), maximum);
    if (lower <= 0)
        lower = 1;
    QSpinBox::setRange(lower, maximum);
}

void ExponentialStepSpinBox::stepBy(int steps)
{
    // Negative steps divide: with base 2, one step down takes 5 to 2, and 1 to 0, which setValue
    // raises to the minimum.
    const double wanted = std::trunc(static_cast<double>(value()) * std::pow(static_cast<double>(mBase), steps));
    // Beyond the int range the value clamps to the maximum like any other
    // value above it.
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    QSpinBox::setValue(static_cast<int>(std::min(wanted, limit)));
}
