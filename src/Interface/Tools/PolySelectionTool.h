#pragma once
// Draws a lasso over the 3-D view and selects every point and vertex of
// the visible elements whose image falls inside it, hidden ones included.
// Left presses place vertices; a press near the first vertex, a double
// click or Return (with three or more placed) closes it. While it is drawn
// the right button neither moves the camera nor opens the view's menu.
// Control at closing adds to the current selection, else Shift removes,
// else it replaces. Delete deletes the current selection; turning the tool
// off clears it. The middle button still drives the camera.
#include <QPolygonF>

#include "Interface/Common/SelectionToolContext.h"
#include "Rendering/Tool.h"

class PolySelectionTool : public Tool {
    Q_OBJECT
public:
    explicit PolySelectionTool(const SelectionToolContext& context);

    const QPolygonF& polygon() const { return mPolygon; }
    bool isDrawing() const { return mDrawing; }
    bool isClosing() const { return mClosing; }

    // Selects what lies inside the polygon (widget pixels) and combines it
    // with the current selection by mode (0 replace, 1 add, 2 subtract).
    void selectInsidePolygon(const QPolygonF& polygon, int mode);

protected:
    void onDisabled() override;
    bool mousePressEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseReleaseEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseMoveEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseDoubleClickEvent(QWidget* view, QMouseEvent* event) override;
    bool keyPressEvent(QWidget* view, QKeyEvent* event) override;
    bool contextMenuEvent(QWidget* view) override;

private:
    void addVertex(const QPointF& point);
    void finishPolygon();
    // The polygon's edges, and the rubber edge to end when given.
    void drawOverlay(const QPointF* end);

    SelectionToolContext mContext;
    QPolygonF mPolygon;
    bool mDrawing = false;
    bool mClosing = false;
};
