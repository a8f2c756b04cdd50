#pragma once
// Values and derivatives of the degree-2 functions of one depth at fixed
// positions around them, over the 3 offset classes:
//   Center:      centres of cells o-1 .. o+1,             look-up by cell c
//   ChildCenter: centres of child cells 2o-2 .. 2o+3,      look-up by child cell
//   Corner:      corners o and o+1,                        look-up by corner
//   ChildCorner: child corners 2o-1 .. 2o+3,               look-up by child corner
namespace Poisson {

class BasisValueTable {
public:
    enum Kind { Center, ChildCenter, Corner, ChildCorner };

    BasisValueTable() = default;
    BasisValueTable(Kind kind, int depth, bool dirichlet);

    Kind kind = Center;
    int depth = 0;
    int resolution = 1;
    double values[3][6][2] = {};

    // Value (derivative 0) or derivative (1) of function o at position c.
    double operator()(int o, int c, int derivative) const
    {
        if (o < 0 || o >= resolution)
            return 0.0;
        int j;
        switch (kind) {
        case Center:
            if (c < 0 || c >= resolution)
                return 0.0;
            j = c - o + 1;
            if (j < 0 || j > 2)
                return 0.0;
            break;
        case ChildCenter:
            if (c < 0 || c >= 2 * resolution)
                return 0.0;
            j = c - 2 * o + 2;
            if (j < 0 || j > 5)
                return 0.0;
            break;
        case Corner:
            if (c < 0 || c > resolution)
                return 0.0;
            j = c - o;
            if (j < 0 || j > 1)
                return 0.0;
            break;
        default:
            if (c < 0 || c > 2 * resolution)
                return 0.0;
            j = c - 2 * o + 1;
            if (j < 0 || j > 4)
                return 0.0;
            break;
        }
        const int cls = o == 0 ? 0 : (o == resolution - 1 ? 2 : 1);
        return values[cls][j][derivative];
    }
};

} // namespace Poisson
