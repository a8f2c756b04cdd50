#pragma once
// The histogram plot item of residuals (distances between two clouds or
// between registered models): equal bins from 0, the largest residual in
// the last one, columns coloured from blue (small) to red (the largest).
#include <Eigen/Core>
#include <QColor>
#include <QVector>
#include <qwt_plot_histogram.h>
#include <qwt_samples.h>

class ResidualsHistogram : public QwtPlotHistogram {
public:
    // No samples; colour reference 1.
    ResidualsHistogram();
    // bins of width largest / (bins - 1) (the largest residual when bins is
    // 1); each residual counts in the bin whose lower bound is nearest
    // (halves away from zero), clamped to the first and last. An empty list
    // gives no samples.
    ResidualsHistogram(const Eigen::VectorXd& residuals, int bins);

    // The samples of the given residuals as the constructor makes them.
    static QVector<QwtIntervalSample> bins(const Eigen::VectorXd& residuals, int bins);
    // The column colour of a bin centred at centre for the largest residual
    // reference: blue at 0, red at the reference, clamped.
    static QColor columnColor(double centre, float reference);

    float colourReference() const { return mColourReference; }

protected:
    void drawColumn(QPainter* painter, const QwtColumnRect& rect, const QwtIntervalSample& sample) const override;

private:
    void setStyleOfItem();

    float mColourReference = 1.0f;
};
