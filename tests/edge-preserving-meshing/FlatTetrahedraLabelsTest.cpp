// Flat tetrahedra outside join the inside where that leaves less boundary.
#include "edge-preserving-meshing/FlatTetrahedraLabels.h"

#include "edge-preserving-meshing/Triangulation.h"

#include <gtest/gtest.h>

using namespace VeskQuillon;

// A flat tetrahedron on the unit square between two pyramids, the upper
// split along one diagonal, the lower along the other: the flat one's
// upper faces touch the upper pyramid only, its lower faces the lower.
TEST(FlatTetrahedraLabels, AFlatTetrahedronBetweenTwoSheetsJoinsThem)
{
    Eigen::MatrixXd points(3, 6);
    points << 0, 1, 1, 0, 0.5, 0.5, //
        0, 0, 1, 1, 0.5, 0.5,       //
        0, 0, 0, 0, 1, -1;
    Triangulation triangulation;
    triangulation.setTetrahedra({Tetrahedron(0, 1, 2, 3), Tetrahedron(0, 1, 2, 4), Tetrahedron(0, 2, 3, 4),
                                 Tetrahedron(0, 1, 3, 5), Tetrahedron(1, 2, 3, 5)});
    triangulation.updateConnectivity(false);
    const struct {
        const char* name;
        std::vector<bool> inside, expected;
    } cases[] = {
        // Outside between two inside pyramids: all its four faces bound the
        // inside region, which folds onto itself; inside, none does.
        {"a crack between two solids", {false, true, true, true, true}, {true, true, true, true, true}},
        // Inside on top of nothing: its lower faces bound it as much as its
        // upper ones; a tie stays.
        {"a flat piece on an inside pyramid", {true, true, true, false, false}, {true, true, true, false, false}},
        {"the upper pyramid alone", {false, true, true, false, false}, {false, true, true, false, false}},
        // Inside with nothing inside around it: a sheet of no volume, which
        // the surface keeps.
        {"a flat sheet alone", {true, false, false, false, false}, {true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> inside = c.inside;
        const int changed = FlatTetrahedraLabels::apply(triangulation, points, inside);
        EXPECT_EQ(inside, c.expected);
        EXPECT_EQ(changed, inside[0] != c.inside[0] ? 1 : 0);
    }
}
