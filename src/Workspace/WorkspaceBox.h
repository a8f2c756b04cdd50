#pragma once
// The workspace box of the 3-D view (the region the dense stages work in):
// its centre, its half-extents along its own axes (the box spans -size to
// +size, as the drivers' regions do) and its orientation, a unit quaternion
// in the order w, x, y, z. One value in one order wherever the box travels: the
// project file, the viewport, the bounding-box command and the drivers.
#include <vector>

struct WorkspaceBox {
    std::vector<double> position{0.0, 0.0, 0.0};
    std::vector<double> size{1.0, 1.0, 1.0};
    std::vector<double> orientation{1.0, 0.0, 0.0, 0.0};

    // Three, three and four entries.
    bool isWellFormed() const { return position.size() == 3 && size.size() == 3 && orientation.size() == 4; }
    bool operator==(const WorkspaceBox& o) const
    {
        return position == o.position && size == o.size && orientation == o.orientation;
    }
    bool operator!=(const WorkspaceBox& o) const { return !(*this == o); }
};
