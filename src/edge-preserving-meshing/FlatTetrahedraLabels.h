#pragma once
// Relabels the tetrahedra that are flat in the caller's coordinates (their
// corners coplanar; only the joggle gave them volume): one whose faces on
// the inside region's boundary outweigh in area its other faces changes
// side, until none does. The enclosed volume stays; the surface loses the
// folds that lie flat on themselves.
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
    // count as outside). Returns the number of labels changed.
    static int apply(const Triangulation& triangulation, const Eigen::MatrixXd& positions, std::vector<bool>& inside,
                     double relativeVolume = kRelativeVolume);
};

} // namespace VeskQuillon
