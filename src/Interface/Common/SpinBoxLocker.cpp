/*
 * Keeps two spin boxes in a fixed proportion while a lock is closed. Closing it, by the button or
 * by setLocked, takes the ratio once, and each later edit of one box computes the other from that
 * stored ratio, so truncation errors do not add up over many edits. Both ways of locking end in
 * lockedChanged, which also sets the button's checked state.
 */
#include "Interface/Common/SpinBoxLocker.h"

#include <cmath>
#include <limits>

#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The integer part, within int's range.
int truncatedToInt(double value)
{
    // The negated comparisons also catch NaN, which compares false with everything and so gives
    // the minimum. Casting NaN or a value outside int's range would be undefined behaviour. Inside
    // the range, -2.7 becomes -2.
    if (!(value > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(value < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(value));
}

} // namespace

SpinBoxLocker::SpinBoxLocker(QSpinBox* first, QSpinBox* second, QWidget* parent)
    : QWidget(parent), mFirst(first), mSecond(second)
{
    mLockButton = new QPushButton(this);
    mLockButton->setCheckable(true);
    mLockButton->setIcon(QIcon(":/Icons/Unlocked.png"));
    mLockButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mLockButton);
    connect(mFirst, QOverload<int>::of(&QSpinBox::valueChanged), this, &SpinBoxLocker::onFirstValueChanged);
    connect(mSecond, QOverload<int>::of(&QSpinBox::valueChanged), this, &SpinBoxLocker::onSecondValueChanged);
    connect(mLockButton, &QPushButton::toggled, this, &SpinBoxLocker::onLockButtonToggled);
    connect(this, &SpinBoxLocker::lockedChanged, mLockButton, &QPushButton::setChecked);
}

void SpinBoxLocker::takeRatio()
{
    // A negative second value also gives 1, not only 0. With 3 and 2 the ratio is 1.5.
    mRatio = mSecond->value() > 0 ? double(mFirst->value()) / double(mSecond->value()) : 1.0;
}

void SpinBoxLocker::onLockButtonToggled(bool checked)
{
    mLockButton->setIcon(QIcon(checked ? ":/Icons/Locked.png" : ":/Icons/Unlocked.png"));
    mLocked = checked;
    if (mLocked)
        takeRatio();
    // The button is itself connected to lockedChanged, so its signals are blocked while it is set;
    // otherwise toggled could lead back into onLockButtonToggled.
    const QSignalBlocker blocker(mLockButton);
    emit lockedChanged(mLocked);
}

void SpinBoxLocker::setLocked(bool value)
{
    mLocked = value;
    if (mLocked)
        takeRatio();
    const QSignalBlocker blocker(mLockButton);
    emit lockedChanged(mLocked);
}

void SpinBoxLocker::onFirstValueChanged(int value)
{
    // A ratio of 0 (the first box at 0) fixes no second value.
    if (!mLocked || mRatio == 0.0)
        return;
    // Without the blocker the second box would answer through onSecondValueChanged and overwrite
    // the user's edit. At ratio 1.5, a first value of 4 gives 2.67, cut to 2, and the echo would
    // set the first box back to 3.
    const QSignalBlocker blocker(mSecond);
    mSecond->setValue(truncatedToInt((1.0 / mRatio) * value));
}

void SpinBoxLocker::onSecondValueChanged(int value)
{
    if (!mLocked)
        return;
    const QSignalBlocker blocker(mFirst);
    mFirst->setValue(truncatedToInt(value * mRatio));
}
