#pragma once
// The smoothing of a drawn section line: near-duplicate points dropped, then
// a cubic interpolating B-spline through the rest sampled twice as densely.
#include <QPointF>
#include <QRectF>
#include <QVector>

// Indices of the points kept when each point whose squared distance to the
// point kept before it is below 0.001 is dropped (the first of a run stays).
QVector<int> distinctPointIndices(const QVector<QPointF>& points);

// Whether a line of n distinct points is smoothed: 4 to 512 points.
bool isSmoothable(int distinctPoints);

// The 2n + 1 values at k / (2n), k = 0 .. 2n, of the cubic B-spline that
// passes through the n points in order (chord-length parameters, averaged
// knots), each clamped into bounds. Expects a smoothable count.
QVector<QPointF> smoothedPoints(const QVector<QPointF>& points, const QRectF& bounds);

// A drawn line as the Smooth action leaves it: its distinct points, through
// smoothedPoints when there are a smoothable number of them.
QVector<QPointF> smoothedLine(const QVector<QPointF>& line, const QRectF& bounds);
