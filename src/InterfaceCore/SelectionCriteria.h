#pragma once
// The tests behind the select-by-colour and select-by-triangle dialogs,
// without widgets. Colours are RGB bytes; a colour is within tolerance t
// (0 to 1) of the reference when t exceeds its RGB distance divided by the
// largest one, 255 * sqrt(3) (strictly). A triangle's criterion is its area
// or the squared length of its longest edge.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

class SelectionCriteria {
public:
    enum Method { LongestEdge = 0, Area = 1 };
    using Colours = Eigen::Matrix<std::uint8_t, 3, Eigen::Dynamic>;
    using Vertices = Eigen::Matrix<double, 3, Eigen::Dynamic>;
    using Indices = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;

    static bool colourWithin(const std::uint8_t* colour, const std::uint8_t* reference, double tolerance);
    static std::vector<std::uint8_t> colourMask(const Colours& colours, const std::uint8_t* reference,
                                                double tolerance);

    // Method 1 the area, any other the squared longest edge.
    static double triangleCriterion(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                                    int method);
    // The criteria's sum over the triangles divided by the number of
    // indices (3 per triangle); 0 without triangles. Triangles with an
    // index outside the vertices are left out.
    static double meanCriterion(const Vertices& vertices, const Indices& triangles, int method);
    // The vertices of the triangles whose criterion exceeds the threshold,
    // and every vertex of no triangle.
    static std::vector<std::uint8_t> triangleMask(const Vertices& vertices, const Indices& triangles, int method,
                                                  double threshold);

    // 1 for the positions strictly on the normal's side of the plane
    // through origin.
    static std::vector<std::uint8_t> abovePlane(const double* positions, std::int64_t n, const Eigen::Vector3d& origin,
                                                const Eigen::Vector3d& normal);
    // The plane's rotation from angles in degrees: Rx(a) Ry(b) Rz(c),
    // exact at right angles.
    static Eigen::Matrix3d planeRotation(const Eigen::Vector3d& degrees);
    // The angles in degrees of a rotation, the inverse of planeRotation.
    static Eigen::Vector3d planeAngles(const Eigen::Matrix3d& rotation);

    // The threshold box's set-up for the mean criterion m: as many decimals
    // as the zeros after the point plus one, a step of 10^-zeros (m / 100
    // when there are none), and the value 10 m.
    struct Threshold {
        int decimals = 0;
        double step = 0;
        double value = 0;
    };
    static Threshold threshold(double mean);
};
