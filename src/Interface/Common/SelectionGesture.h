#pragma once
// What the polygon and rubber-band tools share: the mode the keyboard
// modifiers give (Control adds, else Shift subtracts, else replace), the
// overlay of the active viewport, and the selection of the visible
// elements inside ray triangles combined with the current one.
#include <vector>

#include <QPointF>
#include <Qt>

#include "Interface/Common/SelectionToolContext.h"
#include "Rendering/PickingView.h"

class DisplayOverlay;
class RayTriangles;

class SelectionGesture {
public:
    static int modeOf(Qt::KeyboardModifiers modifiers);
    static DisplayOverlay* overlay(const SelectionToolContext& context);
    static void select(const SelectionToolContext& context, const RayTriangles& region, int mode);
    static std::vector<PickingRay> rays(const SelectionToolContext& context, const std::vector<QPointF>& pixels);
};
