#pragma once
// Automatic tracing of section lines: an unordered set of 2-D points turned
// into ordered polylines by stepping from neighbourhood to neighbourhood.
//
// The search radius is r = diagonal of the points' box x 0.125 x factor
// (factor clamped to 0.01 .. 1). From the unconsumed point nearest the box's
// minimum corner, each step consumes every point within r of the line's end
// and appends the input point nearest their centroid; a line whose end comes
// back within 2r of its start is closed, otherwise it is reversed once and
// grown from its other end (the first search there with 2r). At most 50,000
// points are traced, sampled evenly from the distance-sorted list. A seed
// inside a curve stalls (its neighbourhood is consumed on both sides); the
// line started next to it then begins with it, so a ring closes and an arc
// seeded inside runs from end to end without a gap.
//
// Pure function; any thread.
#include <QPointF>
#include <QVector>

using SectionPolylines = QVector<QVector<QPointF>>;

// Every line has at least two points; a closed one repeats its first point.
SectionPolylines traceSectionPolylines(QVector<QPointF> points, float factor);
