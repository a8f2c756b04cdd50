/*
 * Sorts residuals into equal bins and paints each column by its position on a blue to red scale.
 * The constructor keeps the largest residual as colour reference and hands the result of bins() to
 * the plot item. drawColumn() later combines that reference with each bin's centre.
 */
#include "Interface/Common/ResidualsHistogram.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QPainter>
#include <QPen>

ResidualsHistogram::ResidualsHistogram() { setStyleOfItem(); }

ResidualsHistogram::ResidualsHistogram(const Eigen::VectorXd& residuals, int binCount)
{
    setStyleOfItem();
    // maxCoeff() needs at least one element; an empty list leaves the reference at 1.
    if (residuals.size() > 0)
        mColourReference = static_cast<float>(residuals.maxCoeff());
    setSamples(bins(residuals, binCount));
}

void ResidualsHistogram::setStyleOfItem()
{
    setBrush(QBrush(QColor("#fe9500")));
    setPen(QPen(Qt::black));
}

QVector<QwtIntervalSample> ResidualsHistogram::bins(const Eigen::VectorXd& residuals, int binCount)
{
    QVector<QwtIntervalSample> samples;
    if (residuals.size() == 0 || binCount < 1)
        return samples;
    const double largest = residuals.maxCoeff();
    // Dividing by one less than the count makes the last bin start at the largest residual: with 8
    // and 5 bins the width is 2, and 8 falls in bin 4, from 8 to 10.
    const double width = binCount > 1 ? largest / (binCount - 1) : largest;
    samples.reserve(binCount);
    for (int i = 0; i < binCount; ++i)
        samples.append(QwtIntervalSample(0.0, i * width, (i + 1) * width));
    for (Eigen::Index k = 0; k < residuals.size(); ++k) {
        // A zero width (every residual 0) puts them all in the first bin.
        const double q = width > 0 ? std::round(residuals(k) / width) : 0.0;
        // The clamp is done on the double, before the cast, so a huge quotient cannot overflow
        // int. Negative and NaN quotients fail the test and go to bin 0.
        const int bin = q > 0 ? static_cast<int>(std::min<double>(q, binCount - 1)) : 0;
        samples[bin].value += 1.0;
    }
    return samples;
}

QColor ResidualsHistogram::columnColor(double centre, float reference)
{
    float t = static_cast<float>(centre) / reference;
    if (!(t > 0.0f)) // below 0, and 0 / 0
        t = 0.0f;
    // The last bin's centre lies above the reference (9 against 8 in bins of width 2), so it is
    // cut to 1, full red.
    t = std::min(t, 1.0f);
    const auto channel = [t](float red, float blue) { return static_cast<int>(std::round(red * t + blue * (1 - t))); };
    return QColor(channel(255, 0), 0, channel(0, 255), 255);
}

void ResidualsHistogram::drawColumn(QPainter* painter, const QwtColumnRect& rect,
                                    const QwtIntervalSample& sample) const
{
    const double centre = (sample.interval.minValue() + sample.interval.maxValue()) / 2;
    // The base class fills with the painter's current brush, so setting it here overrides the
    // item's brush column by column.
    painter->setBrush(QBrush(columnColor(centre, mColourReference)));
    QwtPlotHistogram::drawColumn(painter, rect, sample);
}
