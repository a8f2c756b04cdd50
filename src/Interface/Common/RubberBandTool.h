#pragma once
// Drags a rectangle over the 3-D view. Each release (of any button while
// dragging) emits the band; in selection mode it also selects what lies
// inside, as the polygon tool does, combined by the modifiers of the
// release (Control adds, else Shift removes). Disabling the tool finishes
// with the empty band. Delete deletes the current selection.
#include <QPointF>

#include "Interface/Common/RubberBand.h"
#include "Interface/Common/SelectionToolContext.h"
#include "Rendering/Tool.h"

class RubberBandTool : public Tool {
    Q_OBJECT
public:
    RubberBandTool(const SelectionToolContext& context, bool selectItems);

    bool isDragging() const { return mDragging; }
    RubberBand makeBand(const QPointF& start, const QPointF& current, int mode) const;

signals:
    void motionFinished(const RubberBand& band);

protected:
    void onDisabled() override;
    bool mousePressEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseReleaseEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseMoveEvent(QWidget* view, QMouseEvent* event) override;
    bool mouseDoubleClickEvent(QWidget*, QMouseEvent*) override { return false; }
    bool keyPressEvent(QWidget* view, QKeyEvent* event) override;

private:
    void drawBand(const RubberBand& band);
    void finishBand(const RubberBand& band);

    SelectionToolContext mContext;
    QPointF mStart;
    bool mDragging = false;
    bool mSelectItems;
};
