#pragma once
// The marker of one measured point in one camera's photo: a filled circle
// of constant screen size with a label box (the point's name and its
// residual). Dragged with the left button, it stays inside its scene's
// rectangle (the photo) and reports presses, moves, releases, double clicks
// and its new position, each with its camera. A disabled marker is half
// the size, three times darker, without label, and takes no mouse input.
#include <QBrush>
#include <QColor>
#include <QGraphicsEllipseItem>
#include <QObject>
#include <QPointF>
#include <QString>

#include "Workspace/WorkspaceCamera.h"

class GraphicsSimpleTextBoxItem;

class GraphicsCameraPointItem : public QObject, public QGraphicsEllipseItem {
    Q_OBJECT
public:
    enum { Type = UserType + 70 };

    GraphicsCameraPointItem(const WorkspaceCameraPtr& camera, const QPointF& position, const QString& text,
                            double radius, const QColor& color, QGraphicsItem* parent = nullptr);
    GraphicsCameraPointItem(const WorkspaceCameraPtr& camera, double x, double y, const QString& text, double radius,
                            const QColor& color, QGraphicsItem* parent = nullptr);
    explicit GraphicsCameraPointItem(const WorkspaceCameraPtr& camera, QGraphicsItem* parent = nullptr);
    explicit GraphicsCameraPointItem(QGraphicsItem* parent = nullptr);

    WorkspaceCameraPtr camera() const { return mCamera; }
    void setCamera(const WorkspaceCameraPtr& camera) { mCamera = camera; }

    // The marker's position in scene coordinates (photo pixels); the
    // setters also move the item there.
    QPointF position() const { return mPosition; }
    void setPosition(const QPointF& position);
    void setPosition(double x, double y) { setPosition(QPointF(x, y)); }
    bool hasValidPosition() const;

    QString text() const { return mText; }
    void setText(const QString& text);
    double residual() const { return mResidual; }
    // NaN: no residual ("undefined" in the label).
    void setResidual(double residual);

    // Radius in screen pixels while enabled (half of it while disabled).
    double radius() const { return mRadius; }
    void setRadius(double radius);
    QColor color() const { return mColor; }
    void setColor(const QColor& color);
    void setItemEnabled(bool enabled);
    bool labelVisible() const { return mLabelVisible; }
    void setLabelVisible(bool visible);
    // Fills the circle with the colour, without storing it.
    void setBrushColor(const QColor& color);

    GraphicsSimpleTextBoxItem* label() const { return mLabel; }
    int type() const override { return Type; }

signals:
    void mouseDoubleClicked(WorkspaceCameraPtr camera, QPointF scenePosition, Qt::KeyboardModifiers modifiers);
    void mouseMoved(WorkspaceCameraPtr camera, QPointF scenePosition, Qt::KeyboardModifiers modifiers);
    void mousePressed(WorkspaceCameraPtr camera, QPointF scenePosition, Qt::KeyboardModifiers modifiers);
    void mouseReleased(WorkspaceCameraPtr camera, QPointF scenePosition, Qt::KeyboardModifiers modifiers);
    void positionChanged(WorkspaceCameraPtr camera, QPointF scenePosition);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setUpAppearance();
    void updateLabel();
    void placeAtPosition();

    QBrush mLabelTextBrush;
    QBrush mLabelBoxBrush;
    WorkspaceCameraPtr mCamera;
    QPointF mPosition;
    QString mText;
    double mRadius = 0.0;
    QColor mColor;
    double mResidual;
    bool mLabelVisible = true;
    GraphicsSimpleTextBoxItem* mLabel = nullptr;
};
