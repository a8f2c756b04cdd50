/*
 * Moves a zoom scale along a list of steps. zoomIn and zoomOut pick the nearest step beyond the
 * scale and hand it to setScale, which stores it and emits the signals.
 */
#include "Interface/Common/Zoomable.h"

#include <QAction>

Zoomable::Zoomable(QObject* parent) : QObject(parent), mSteps({0.33, 0.5, 0.75, 1.0}) {}

void Zoomable::setScale(double scale)
{
    // Stored before the signals, since canZoomIn and canZoomOut compare against it.
    mScale = scale;
    emit changed(mScale);
    emit canZoomInChanged(canZoomIn());
    emit canZoomOutChanged(canZoomOut());
}

bool Zoomable::canZoomIn() const { return !mSteps.isEmpty() && mSteps.last() > mScale; }

bool Zoomable::canZoomOut() const { return !mSteps.isEmpty() && mScale > mSteps.first(); }

void Zoomable::zoomIn()
{
    for (double step : mSteps)
        if (step > mScale) {
            setScale(step);
            return;
        }
}

void Zoomable::zoomOut()
{
    // Searched from the end, so the first hit is the largest step below: with the default steps
    // 0.6 goes to 0.5, not to 0.33.
    for (int i = mSteps.size() - 1; i >= 0; --i)
        if (mSteps[i] < mScale) {
            setScale(mSteps[i]);
            return;
        }
}

QAction* Zoomable::createZoomInAction(QObject* parent)
{
    auto* action = new QAction(tr("Zoom In"), parent);
    connect(action, &QAction::triggered, this, &Zoomable::zoomIn);
    return action;
}

QAction* Zoomable::createZoomOutAction(QObject* parent)
{
    auto* action = new QAction(tr("Zoom Out"), parent);
    connect(action, &QAction::triggered, this, &Zoomable::zoomOut);
    connect(this, &Zoomable::canZoomOutChanged, action, &QAction::setEnabled);
    return action;
}
