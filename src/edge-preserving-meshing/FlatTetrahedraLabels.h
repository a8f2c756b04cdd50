#pragma once
// Moves outside tetrahedra that are flat in the caller's coordinates
// (their corners coplanar; only the joggle gave them volume) inside where
// that gives the inside region's boundary the least area, the other
// labels fixed. The enclosed volume stays; the surface loses the cracks
// and folds that lie flat on themselves, and keeps its flat sheets.
#include <vector>

#include <Eigen/Core>

namespace VeskQuillon {

class Triangulation;

class FlatTetrahedraLabels {
public:
    // A tetrahedron is flat when its volume is at most relativeVolume times
    // the cube of its longest edge.
    static constexpr double kRelativeVolume = 1e-6;

    // inside: one label per tetrahedron of the triangulation (infinite ones
    // count as outside). Returns the number of tetrahedra moved inside.
    static int apply(const Triangulation& triangulation, const Eigen::MatrixXd& positions, std::vector<bool>& inside,
                     double relativeVolume = kRelativeVolume);
};

} // namespace VeskQuillon
