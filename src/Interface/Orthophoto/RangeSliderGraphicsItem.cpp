/*
 * Keeps a numeric range, a selection inside it and two draggable handles in step. A selected value
 * set by code is clamped, stored, drawn as gradient, handle position and label, and then announced
 * by a signal. A drag runs the other way: the handle's height changes first and refreshes only the
 * labels, and the release feeds both heights back through the setters. yOf and valueOf convert
 * between the two directions.
 */
#include "Interface/Orthophoto/RangeSliderGraphicsItem.h"

#include <algorithm>

#include <QBrush>
#include <QFont>
#include <QLinearGradient>
#include <QPen>

#include "Interface/Orthophoto/RangeSliderHandleGraphicsItem.h"

RangeSliderGraphicsItem::RangeSliderGraphicsItem(const QRectF& track, QGraphicsItem* parent)
    : QObject(nullptr), QGraphicsRectItem(track, parent)
{
    const QRectF r = rect();
    // Both handles must exist before the apply calls below, since each of those moves the pair.
    // The bounds have zero width, which leaves a handle free to slide only along the track's right
    // edge.
    for (RangeSliderHandleGraphicsItem** handle : {&mLower, &mUpper}) {
        *handle = new RangeSliderHandleGraphicsItem(mHandleShape, QRectF(r.right(), r.top(), 0, r.height()), this);
        (*handle)->setLineLength(r.width());
        (*handle)->setFont(QFont(QStringLiteral("Verdana"), 12));
        const QColor colour = QColor::fromHsvF(handle == &mLower ? mLowerHue : mUpperHue, 1.0, 1.0, 1.0);
        (*handle)->setPen(QPen(colour));
        (*handle)->setBrush(QBrush(colour));
        (*handle)->setPositionChangedCallback([this](const QPointF&) { updateLabels(); });
        (*handle)->setReleasedCallback([this] { applyHandlePositions(); });
    }
    // The defaults already equal these values, so without the forced flag both calls would return
    // early and leave gradient, handles and labels unset.
    applyMinimumValue(mMinimum, true);
    applyMaximumValue(mMaximum, true);
}

RangeSliderGraphicsItem::RangeSliderGraphicsItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem* parent)
    : RangeSliderGraphicsItem(QRectF(x, y, width, height), parent)
{
}

RangeSliderGraphicsItem::RangeSliderGraphicsItem(QGraphicsItem* parent) : RangeSliderGraphicsItem(QRectF(), parent) {}

double RangeSliderGraphicsItem::yOf(double value) const
{
    const QRectF r = rect();
    if (!(mMaximum > mMinimum))
        return r.bottom();
    // Item heights grow downwards, so the minimum lies at the bottom edge. With a track from 0 to
    // 200 and a range of 0 to 10, the value 2.5 gives 200 + 2.5 * (-200) / 10 = 150, and
    // valueOf(150) returns 2.5.
    return r.bottom() + (value - mMinimum) * (r.top() - r.bottom()) / (mMaximum - mMinimum);
}

double RangeSliderGraphicsItem::valueOf(double y) const
{
    const QRectF r = rect();
    // Either an empty range or a track without height would make the conversion meaningless or
    // divide by zero.
    if (!(mMaximum > mMinimum) || r.top() == r.bottom())
        return mMinimum;
    return mMinimum + (mMaximum - mMinimum) * (y - r.bottom()) / (r.top() - r.bottom());
}

void RangeSliderGraphicsItem::setMinimumValue(double x) { applyMinimumValue(x, false); }
void RangeSliderGraphicsItem::setMaximumValue(double x) { applyMaximumValue(x, false); }

void RangeSliderGraphicsItem::applyMinimumValue(double x, bool always)
{
    const double v = std::max(mMinimum, std::min(x, mMaximum));
    if (!always && v == mMinimumValue)
        return;
    mMinimumValue = v;
    // A minimum raised past the selected maximum takes the maximum along: with 2 to 5 selected in
    // 0 to 10, a minimum of 7 selects 7 to 7.
    mMaximumValue = std::max(v, mMaximumValue);
    updateGradient();
    updateHandlePositions();
    updateLabels();
    emit minimumValueChanged(mMinimumValue);
}

void RangeSliderGraphicsItem::applyMaximumValue(double x, bool always)
{
    const double v = std::max(mMinimum, std::min(x, mMaximum));
    if (!always && v == mMaximumValue)
        return;
    mMaximumValue = v;
    mMinimumValue = std::min(v, mMinimumValue);
    updateGradient();
    updateHandlePositions();
    updateLabels();
    emit maximumValueChanged(mMaximumValue);
}

void RangeSliderGraphicsItem::setRange(double a, double b)
{
    mMinimum = mMinimumValue = a;
    mMaximum = mMaximumValue = std::max(b, a);
    updateGradient();
    updateHandlePositions();
    updateLabels();
    updateHandleBounds();
}

// The upper limit moves only when the new minimum passes it: from 0 to 10, a minimum of 4 gives 4
// to 10 and a minimum of 12 gives 12 to 12. The selection becomes the whole range.
void RangeSliderGraphicsItem::setMinimum(double x)
{
    mMinimum = mMinimumValue = x;
    mMaximum = mMaximumValue = std::max(mMaximum, x);
    updateGradient();
    updateHandlePositions();
    updateLabels();
    updateHandleBounds();
}

void RangeSliderGraphicsItem::setMaximum(double x)
{
    mMinimum = mMinimumValue = std::min(mMinimum, x);
    mMaximum = mMaximumValue = x;
    updateGradient();
    updateHandlePositions();
    updateLabels();
    updateHandleBounds();
}

void RangeSliderGraphicsItem::updateGradient()
{
    QLinearGradient gradient(QPointF(0, yOf(mMinimumValue)), QPointF(0, yOf(mMaximumValue)));
    // Ten additions of 0.1 end just below 1.0, so the loop places eleven stops, the last almost at
    // the upper hue. Beyond the selection the default spread extends the end colours.
    for (double t = 0.0; t <= 1.0; t += mGradientStep)
        gradient.setColorAt(t, QColor::fromHsvF(mLowerHue + (mUpperHue - mLowerHue) * t, 1.0, 1.0, 1.0));
    setBrush(QBrush(gradient));
    update();
}

void RangeSliderGraphicsItem::updateHandlePositions()
{
    const double right = rect().right();
    mLower->setPosClamped(QPointF(right, yOf(mMinimumValue)));
    mUpper->setPosClamped(QPointF(right, yOf(mMaximumValue)));
}

// The text comes from the handles' positions and not from the stored selection, so it follows a
// drag before the release commits it.
void RangeSliderGraphicsItem::updateLabels()
{
    for (RangeSliderHandleGraphicsItem* handle : {mLower, mUpper})
        if (handle)
            handle->setText(QString::number(valueOf(handle->pos().y()), 'f', 4));
}

// Each handle stops at the other one's selected value. Because heights grow downwards, the maximum
// limits the lower handle's top and the minimum limits the upper handle's bottom.
void RangeSliderGraphicsItem::updateHandleBounds()
{
    QRectF lower = mLower->bounds(), upper = mUpper->bounds();
    lower.setTop(yOf(mMaximumValue));
    upper.setBottom(yOf(mMinimumValue));
    mLower->setBounds(lower);
    mUpper->setBounds(upper);
}

void RangeSliderGraphicsItem::applyHandlePositions()
{
    setMinimumValue(valueOf(mLower->pos().y()));
    setMaximumValue(valueOf(mUpper->pos().y()));
    // Comes last because the bounds are computed from the values the setters have just stored.
    updateHandleBounds();
}
