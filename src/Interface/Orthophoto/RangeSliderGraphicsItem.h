#pragma once
// A vertical slider of two handles drawn in a graphics scene, selecting
// [minimumValue, maximumValue] within [minimum, maximum]. The track shows a
// hue ramp from blue at the lower selected value to red at the upper one;
// the handles sit on its right edge with their values beside them. Dragging
// moves a handle between the other one and the track's end; the values and
// their signals change on release. A range of one value puts both handles
// at the bottom.
#include <QGraphicsRectItem>
#include <QObject>

class RangeSliderHandleGraphicsItem;

class RangeSliderGraphicsItem : public QObject, public QGraphicsRectItem {
    Q_OBJECT
public:
    RangeSliderGraphicsItem(const QRectF& track, QGraphicsItem* parent = nullptr);
    RangeSliderGraphicsItem(qreal x, qreal y, qreal width, qreal height, QGraphicsItem* parent = nullptr);
    explicit RangeSliderGraphicsItem(QGraphicsItem* parent = nullptr);

    // The range, with the selection reset to all of it; no signal.
    void setRange(double a, double b);
    void setMinimum(double x);
    void setMaximum(double x);
    // The selection, clamped into the range; a signal when it changed.
    void setMinimumValue(double x);
    void setMaximumValue(double x);

    double minimum() const { return mMinimum; }
    double maximum() const { return mMaximum; }
    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }

    RangeSliderHandleGraphicsItem* lowerHandle() const { return mLower; }
    RangeSliderHandleGraphicsItem* upperHandle() const { return mUpper; }
    // The track's height of a value and the value of a height.
    double yOf(double value) const;
    double valueOf(double y) const;

signals:
    void minimumValueChanged(double minValue);
    void maximumValueChanged(double maxValue);

private:
    void applyMinimumValue(double x, bool always);
    void applyMaximumValue(double x, bool always);
    void updateGradient();
    void updateHandlePositions();
    void updateLabels();
    void updateHandleBounds();
    void applyHandlePositions();

    double mUpperHue = 0.0;
    double mLowerHue = 0.667;
    double mGradientStep = 0.1;
    QRectF mHandleShape{0, -5, 15, 10};
    RangeSliderHandleGraphicsItem* mLower = nullptr;
    RangeSliderHandleGraphicsItem* mUpper = nullptr;
    double mMinimum = 0.0;
    double mMaximum = 1.0;
    double mMinimumValue = 0.0;
    double mMaximumValue = 1.0;
};
