/*
 * Turns a wheel event over the watched view into one scale step and consumes it, so the view does
 * not scroll as well. The current scale is read from the view's transform each time, so a scale
 * set elsewhere is the next starting point.
 */
#include "Interface/Common/GraphicsViewZoomBehavior.h"

#include <algorithm>

#include <QGraphicsView>
#include <QWheelEvent>

#include "Interface/Common/GraphicsViewBehaviorSupport.h"

GraphicsViewZoomBehavior::GraphicsViewZoomBehavior(QObject* parent) : QObject(parent) {}

void GraphicsViewZoomBehavior::setScaleRange(double minimumScale, double maximumScale)
{
    mMinimumScale = minimumScale;
    mMaximumScale = maximumScale;
}

void GraphicsViewZoomBehavior::attachTo(QGraphicsView* view) { GraphicsViewBehaviorSupport::attach(this, view); }

void GraphicsViewZoomBehavior::detachFrom(QGraphicsView* view) { GraphicsViewBehaviorSupport::detach(this, view); }

bool GraphicsViewZoomBehavior::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    QGraphicsView* view = GraphicsViewBehaviorSupport::viewOf(watched);
    if (!view)
        return false;
    const double s = view->transform().m22();
    const double f = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120 > 0 ? 1.25 : 0.8;
    // At scale 9 a step in gives 11.25, cut to 10 by the default range; the view is then scaled by
    // 10 / 9.
    double t = std::max(s * f, mMinimumScale);
    t = std::min(t, mMaximumScale);
    const QGraphicsView::ViewportAnchor anchor = view->transformationAnchor();
    // scale() reads the anchor, so it is switched only for this call.
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    view->scale(t / s, t / s);
    view->setTransformationAnchor(anchor);
    return true;
}
