#pragma once
// A zoom scale stepped up and down through a list of zoom factors (expected
// ascending). Every set of the scale emits changed, canZoomInChanged and
// canZoomOutChanged in that order, even when a value stays the same. It
// touches no view: the owner applies the scale.
#include <QObject>
#include <QVector>

class QAction;

class Zoomable : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canZoomIn READ canZoomIn NOTIFY canZoomInChanged)
    Q_PROPERTY(bool canZoomOut READ canZoomOut NOTIFY canZoomOutChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY changed)
public:
    // Scale 1, steps 0.33, 0.5, 0.75, 1.
    explicit Zoomable(QObject* parent = nullptr);

    double scale() const { return mScale; }
    // Not limited to the steps.
    void setScale(double scale);
    const QVector<double>& steps() const { return mSteps; }
    // Emits nothing.
    void setSteps(const QVector<double>& steps) { mSteps = steps; }

    // The last step is above the scale; the scale is above the first step.
    bool canZoomIn() const;
    bool canZoomOut() const;

    // "Zoom In" runs zoomIn; "Zoom Out" runs zoomOut and is enabled as
    // canZoomOutChanged says.
    QAction* createZoomInAction(QObject* parent);
    QAction* createZoomOutAction(QObject* parent);

    // ---- Aliases: other names of operations above ----
    void setZoomSteps(const QVector<double>& steps) { setSteps(steps); }
    // ---- end of aliases ----

public slots:
    // The first step above the scale (the last below it); nothing without.
    void zoomIn();
    void zoomOut();
    void reset() { setScale(1.0); }

signals:
    void changed(double scale);
    void canZoomInChanged(bool value);
    void canZoomOutChanged(bool value);

private:
    double mScale = 1.0;
    QVector<double> mSteps;
};
