/*
 * Draws histogram columns in a colour computed for each one. The setters store the colours, value
 * range and selection; drawColumn asks columnColor for the brush and leaves the drawing to Qwt.
 */
#include "Interface/Common/ConfidenceHistogram.h"

#include <QPainter>

#include <cmath>
#include <limits>

// The starting selection spans all finite floats, so columns are coloured until setSelection
// narrows it.
ConfidenceHistogram::ConfidenceHistogram(const QString& title)
    : QwtPlotHistogram(title), mSelectionMinimum(std::numeric_limits<float>::lowest()),
      mSelectionMaximum(std::numeric_limits<float>::max())
{
}

ConfidenceHistogram::~ConfidenceHistogram() = default;

void ConfidenceHistogram::setColors(const QColor& low, const QColor& high)
{
    mLow = low;
    mHigh = high;
}

void ConfidenceHistogram::setRange(float minimum, float maximum)
{
    mRangeMinimum = minimum;
    mRangeMaximum = maximum;
}

void ConfidenceHistogram::setSelection(float minimum, float maximum)
{
    mSelectionMinimum = minimum;
    mSelectionMaximum = maximum;
}

namespace {

int roundHalfAway(float v) { return int(v > 0.0f ? std::floor(v + 0.5f) : std::ceil(v - 0.5f)); }

} // namespace

QColor ConfidenceHistogram::columnColor(double a, double b) const
{
    if (!(a >= mSelectionMinimum && b <= mSelectionMaximum))
        return mOutside;
    const float middle = float((a + b) * 0.5);
    // For a column from 0.2 to 0.3 in the range 0 to 1, t is 0.25. From blue to red this gives red
    // 63.75, rounded to 64, and blue 191.25, rounded to 191.
    float t = (middle - mRangeMinimum) / (mRangeMaximum - mRangeMinimum);
    // An empty range (NaN) counts as its low end.
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const auto mix = [t](int high, int low) { return roundHalfAway(float(high) * t + float(low) * (1.0f - t)); };
    return QColor(mix(mHigh.red(), mLow.red()), mix(mHigh.green(), mLow.green()), mix(mHigh.blue(), mLow.blue()));
}

void ConfidenceHistogram::drawColumn(QPainter* painter, const QwtColumnRect& rect,
                                     const QwtIntervalSample& sample) const
{
    // Has to be set before the base class draws the column with this painter.
    painter->setBrush(QBrush(columnColor(sample.interval.minValue(), sample.interval.maxValue()), Qt::SolidPattern));
    QwtPlotHistogram::drawColumn(painter, rect, sample);
}
