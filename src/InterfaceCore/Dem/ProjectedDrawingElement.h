#pragma once
// A drawing element projected into an elevation model's image: its polyline
// in image pixels, its altitude and colour. Lists travel in a QVariant as
// QVector<ProjectedDrawingElement>.
#include <QColor>
#include <QMetaType>
#include <QPointF>
#include <QVector>

struct ProjectedDrawingElement {
    QVector<QPointF> polyline;
    double altitude = 0.0;
    QColor colour;
};

Q_DECLARE_METATYPE(ProjectedDrawingElement)
Q_DECLARE_METATYPE(QVector<ProjectedDrawingElement>)
