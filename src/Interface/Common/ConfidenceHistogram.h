#pragma once
// The histogram item of a dense cloud's confidences: each column inside the
// selection is coloured by where its centre lies in the value range, from
// the low colour to the high colour; every other column is grey. The
// setters do not replot.
#include <QColor>
#include <qwt_plot_histogram.h>

class ConfidenceHistogram : public QwtPlotHistogram {
public:
    explicit ConfidenceHistogram(const QString& title = QString());
    ~ConfidenceHistogram() override;

    void setColors(const QColor& low, const QColor& high);
    void setRange(float minimum, float maximum);
    void setSelection(float minimum, float maximum);
    float rangeMinimum() const { return mRangeMinimum; }
    float rangeMaximum() const { return mRangeMaximum; }

    // The colour of a column from a to b: the ramp at its centre when the
    // whole column is inside the selection (bounds included), else grey.
    QColor columnColor(double a, double b) const;

protected:
    void drawColumn(QPainter* painter, const QwtColumnRect& rect, const QwtIntervalSample& sample) const override;

private:
    QColor mLow{0, 0, 255};
    QColor mHigh{255, 0, 0};
    QColor mOutside{68, 68, 68};
    float mRangeMinimum = 0.0f;
    float mRangeMaximum = 1.0f;
    float mSelectionMinimum;
    float mSelectionMaximum;
};
