#pragma once
// Face-connected components of a set of tetrahedra. Components are labelled
// 2, 3, ... in the order in which their first member appears in the index
// list; tetrahedra outside the list are never entered.
#include "edge-preserving-meshing/TriangulationHelper.h"

#include <Eigen/Core>

#include <vector>

namespace VeskQuillon {

class Triangulation;

class TriangulationComponents {
public:
    // The triangulation must outlive this object and stay unchanged.
    TriangulationComponents(const Triangulation& triangulation, const Eigen::Matrix3Xd& positions);

    // Number of components among the given tetrahedra (0, logged, for an
    // empty list or a triangulation without faces); labels per list entry.
    int compute(const std::vector<int>& indices);
    // compute over every tetrahedron, infinite ones included.
    int computeAll();
    const std::vector<int>& getLabels() const { return mLabels; }
    // The label with the most members, the smaller one on ties; 0 when no
    // label is above 1.
    int getLargestComponent() const;

private:
    const Triangulation& mTriangulation;
    TriangulationHelper mHelper;
    std::vector<int> mLabels;
    std::vector<int> mMarks;
    std::vector<int> mQueue;
};

} // namespace VeskQuillon
