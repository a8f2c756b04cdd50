#pragma once
// A dragged rectangle in view-widget pixels: left and top are the press
// point, right and bottom the current point (not reordered), the four
// corner rays (left-top, right-top, right-bottom, left-bottom) and the
// selection mode (0 replace, 1 add, 2 subtract). The empty band is all
// zero with four default rays.
#include <vector>

#include <QMetaType>

#include "Rendering/PickingView.h"

struct RubberBand {
    double left = 0, top = 0, right = 0, bottom = 0;
    std::vector<PickingRay> rays = std::vector<PickingRay>(4);
    int mode = 0;

    bool hasArea() const { return left != right && top != bottom; }
};

Q_DECLARE_METATYPE(RubberBand)
