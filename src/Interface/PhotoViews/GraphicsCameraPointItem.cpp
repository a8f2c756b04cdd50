/*
 * Draws a draggable disc with a text label at a photo position and reports mouse actions together
 * with its camera. The wanted position, radius and colour are stored apart from what is shown,
 * since a disabled marker is drawn smaller and darker and a NaN position is not applied. A drag
 * runs through mouseMoveEvent, which limits the cursor to the scene, moves the marker there and
 * then emits positionChanged; setPosition itself emits nothing.
 */
#include "Interface/PhotoViews/GraphicsCameraPointItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPen>

#include "Interface/PhotoViews/GraphicsSimpleTextBoxItem.h"

namespace {
constexpr double markerNaN = std::numeric_limits<double>::quiet_NaN();
}

GraphicsCameraPointItem::GraphicsCameraPointItem(const WorkspaceCameraPtr& camera, const QPointF& position,
                                                 const QString& text, double radius, const QColor& color,
                                                 QGraphicsItem* parent)
    : QGraphicsEllipseItem(parent), mCamera(camera), mPosition(position), mText(text), mResidual(markerNaN)
{
    // Must come first: it creates mLabel, which updateLabel and setRadius use.
    setUpAppearance();
    placeAtPosition();
    updateLabel();
    setRadius(radius);
    setColor(color);
}

GraphicsCameraPointItem::GraphicsCameraPointItem(const WorkspaceCameraPtr& camera, double x, double y,
                                                 const QString& text, double radius, const QColor& color,
                                                 QGraphicsItem* parent)
    : GraphicsCameraPointItem(camera, QPointF(x, y), text, radius, color, parent)
{
}

GraphicsCameraPointItem::GraphicsCameraPointItem(const WorkspaceCameraPtr& camera, QGraphicsItem* parent)
    : QGraphicsEllipseItem(parent), mCamera(camera), mPosition(markerNaN, markerNaN), mResidual(markerNaN)
{
    setUpAppearance();
}

GraphicsCameraPointItem::GraphicsCameraPointItem(QGraphicsItem* parent)
    : GraphicsCameraPointItem(WorkspaceCameraPtr(), parent)
{
}

void GraphicsCameraPointItem::setUpAppearance()
{
    // The signals' argument types, for queued connections and spies.
    static const bool registered = [] {
        qRegisterMetaType<WorkspaceCameraPtr>("WorkspaceCameraPtr");
        qRegisterMetaType<Qt::KeyboardModifiers>("Qt::KeyboardModifiers");
        return true;
    }();
    (void)registered;
    mLabelTextBrush = QBrush(QColor("#ffffffff"));
    mLabelBoxBrush = QBrush(QColor("#7f000000"));
    setPen(QPen(Qt::SolidLine));
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::OpenHandCursor);
    // Ignoring transformations keeps the disc and label the same size on screen at any zoom, while
    // the item's position still follows the photo.
    setFlags(ItemIsMovable | ItemIgnoresTransformations);
    mLabel = new GraphicsSimpleTextBoxItem(this);
    mLabel->setBrush(mLabelTextBrush);
    mLabel->setBoxBrush(mLabelBoxBrush);
}

void GraphicsCameraPointItem::placeAtPosition()
{
    // A NaN position would poison the scene's index: the item stays where
    // it is until it has a position.
    if (hasValidPosition())
        setPos(mPosition);
}

void GraphicsCameraPointItem::setPosition(const QPointF& position)
{
    mPosition = position;
    placeAtPosition();
}

bool GraphicsCameraPointItem::hasValidPosition() const
{
    return !std::isnan(mPosition.x()) && !std::isnan(mPosition.y());
}

void GraphicsCameraPointItem::setText(const QString& text)
{
    mText = text;
    updateLabel();
}

void GraphicsCameraPointItem::setResidual(double residual)
{
    mResidual = residual;
    updateLabel();
}

void GraphicsCameraPointItem::updateLabel()
{
    QString label;
    // The text takes a line of its own and is left out when empty: "P1" with residual 0.12345
    // gives "P1", then "Residual: 0.123".
    if (!mText.isEmpty())
        label = QString("%1\n").arg(mText);
    label += tr("Residual: ");
    label += std::isnan(mResidual) ? tr("undefined") : QString::number(mResidual, 'f', 3);
    mLabel->setText(label);
}

void GraphicsCameraPointItem::setRadius(double radius)
{
    prepareGeometryChange();
    // Only the drawn size is halved; mRadius keeps the full value. Radius 6 on a disabled marker
    // draws from -3 to 3 and puts the label at (3, 3), and enabling it later brings back 6.
    const double s = isEnabled() ? radius : radius * 0.5;
    setRect(-s, -s, 2 * s, 2 * s);
    placeAtPosition();
    mLabel->setPos(rect().bottomRight());
    mRadius = radius;
}

void GraphicsCameraPointItem::setColor(const QColor& color)
{
    // The disabled shade has a third of the colour's brightness. mColor keeps the original, so
    // repeated toggling does not darken it further.
    setBrush(QBrush(isEnabled() ? color : color.darker(300)));
    mColor = color;
}

void GraphicsCameraPointItem::setItemEnabled(bool enabled)
{
    if (enabled == isEnabled())
        return;
    // Has to precede setRadius and setColor, which read isEnabled() to choose between the full and
    // the reduced look.
    setEnabled(enabled);
    mLabel->setVisible(enabled && mLabelVisible);
    setRadius(mRadius);
    setColor(mColor);
}

void GraphicsCameraPointItem::setLabelVisible(bool visible)
{
    if (visible == mLabelVisible)
        return;
    mLabelVisible = visible;
    // The wish is remembered even while disabled, when the label stays hidden; setItemEnabled
    // applies it later.
    mLabel->setVisible(visible && isEnabled());
}

// Changes the fill without touching mColor, so the next setColor or change of the enabled state
// replaces it.
void GraphicsCameraPointItem::setBrushColor(const QColor& color) { setBrush(QBrush(color)); }

void GraphicsCameraPointItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsEllipseItem::mousePressEvent(event);
    setCursor(Qt::ClosedHandCursor);
    emit mousePressed(mCamera, event->scenePos(), event->modifiers());
}

void GraphicsCameraPointItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsEllipseItem::mouseMoveEvent(event);
    setCursor(Qt::CrossCursor);
    emit mouseMoved(mCamera, event->scenePos(), event->modifiers());
    // The base class has just dragged the item by its grab offset; this puts its centre under the
    // cursor instead, limited to the scene. In a scene from 0 to 4000, x = -12 becomes 0.
    // mouseMoved carries the unlimited position, positionChanged the limited one. Without a scene
    // there are no bounds, and the position is reported as it is.
    QPointF position = event->scenePos();
    if (QGraphicsScene* s = scene()) {
        const QRectF bounds = s->sceneRect();
        position.setX(std::min(bounds.right(), std::max(bounds.left(), position.x())));
        position.setY(std::min(bounds.bottom(), std::max(bounds.top(), position.y())));
        setPosition(position);
    }
    emit positionChanged(mCamera, position);
}

void GraphicsCameraPointItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsEllipseItem::mouseReleaseEvent(event);
    setCursor(Qt::OpenHandCursor);
    // Emitted last, so this handler uses no member after the slots have run.
    emit mouseReleased(mCamera, event->scenePos(), event->modifiers());
}

void GraphicsCameraPointItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The base implementation calls mousePressEvent, so mousePressed is emitted before
    // mouseDoubleClicked.
    QGraphicsEllipseItem::mouseDoubleClickEvent(event);
    emit mouseDoubleClicked(mCamera, event->scenePos(), event->modifiers());
}
