#pragma once
// One drawing element as lines of a constant screen width on top of the
// scene (never hidden by the model): every polyline in the element's colour
// at alpha 0.2, the selected one in orange. Points are written in the
// normalised frame of all the element's points, the node placed through the
// render frame.
//
// Keeps a plain pointer to the element: the owner deletes the render object
// before the element goes.
#include <QColor>

#include "Rendering/NormalisedFrame.h"
#include "Rendering/SingleManualObject.h"
#include "VeskCore/memory/Pointer0.h"

class RenderFrame;
class WorkspaceDrawingElement;
namespace Drawing {
class Polyline;
}

class DrawingElementRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    // Named prefix + "_" + the element's name. The frame (the scene's)
    // must outlive the object.
    DrawingElementRenderObject(WorkspaceDrawingElement* element, const std::string& prefix,
                               const RenderFrame& frame);
    ~DrawingElementRenderObject() override;

    // These store and redraw.
    void setLineWidth(double width);
    void setSelectedPolyline(const VeskCore::Pointer0<Drawing::Polyline>& polyline);
    void setDrawingElement(WorkspaceDrawingElement* element);
    // True whitens the element's colour, false gives it back.
    void setHighlighted(bool highlighted);

    double lineWidth() const { return mLineWidth; }
    WorkspaceDrawingElement* drawingElement() const { return mElement; }
    const NormalisedFrame& localFrame() const { return mLocal; }

    // Redraws with true; false does nothing.
    void update(bool redrawManualObject) override;

    static constexpr double kDefaultLineWidth = 0.3;

private:
    WorkspaceDrawingElement* mElement;
    const RenderFrame& mFrame;
    QColor mSavedColour;
    double mLineWidth = kDefaultLineWidth;
    VeskCore::Pointer0<Drawing::Polyline> mSelected;
    NormalisedFrame mLocal;
};
