#pragma once
// The fixed shapes of the 3-D view's gizmos and markers as vertex lists in
// local coordinates, fed in order to a manual object as a line list (pairs)
// or a triangle list (triples); the caller places, scales and colours them.
// Angles are computed in single precision.
#include <vector>

#include <Eigen/Core>

class GizmoShapes {
public:
    using Points = std::vector<Eigen::Vector3d>;

    // n + 1 points of a closed circle in the XZ plane, starting at 45 degrees.
    static Points circlePoints(unsigned n, float radius);
    // The twelve edges of the cube with half-size 1 + margin: 24 points.
    static Points boxEdgeLines(double margin);
    // Outward normal of face 0 (+z), 1 (-z), 2 (-x), 3 (+x), 4 (+y), 5 (-y);
    // zero for any other number.
    static Eigen::Vector3d boxFaceNormal(unsigned face);
    // Two triangles (counter-clockwise from outside) of each face of
    // [-1, 1]^3 whose bit is set in the mask (bit f for face f).
    static Points boxFaceTriangles(int faceMask);
    // A square pyramid from the base centre to the tip, half-size s at the
    // base: the base square, then the four sides (18 points).
    static Points pyramidTriangles(const Eigen::Vector3d& base, const Eigen::Vector3d& tip, double size);
    // The outline of that pyramid grown by the margin (16 points).
    static Points pyramidLines(const Eigen::Vector3d& base, const Eigen::Vector3d& tip, double size,
                               double margin);
    // The unit sphere with its poles on the y axis: 6 rings segments points.
    static Points sphereTriangles(unsigned rings, unsigned segments);
    // A ring around the y axis with a hole of the inner radius and a tube
    // of the tube radius: 6 majorSegments minorSegments points.
    static Points torusTriangles(int majorSegments, unsigned minorSegments, float innerRadius, float tubeRadius);
};
