#pragma once
// The volume between an object's points and a reference plane: the points
// on the normal's side and their projections onto the plane form one set,
// 25 virtual cameras above and 25 below the plane give it visibility, and
// the edge-preserving reconstructor closes the surface and measures it.
// Qt-free; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

class PlaneVolume {
public:
    struct Input {
        Eigen::MatrixXd points;  // 3 x N
        Eigen::Vector4d plane{0, 0, 1, 0};  // n . x + d, unit n
        Eigen::Vector3d origin{0, 0, 0}, normal{0, 0, 1}, uAxis{1, 0, 0}, vAxis{0, 1, 0};
        double width = 1, height = 1;
        int gridCount = 4;
    };

    // Marks a point of the plane in vertexMap.
    static constexpr std::int32_t kPlanePoint = 2147483647;
    static constexpr std::uint32_t kPointBudget = 100000;

    struct Result {
        // Above 0 on success; -1 when nothing lies above the plane or the
        // reconstruction threw; 0 when it enclosed nothing.
        double volume = -1;
        std::string message;
        Eigen::MatrixXd vertices;            // 3 x V of the closed surface
        std::vector<std::int32_t> triangles; // 3 per triangle
        // For each good point of the reconstruction: the column of
        // Input::points behind it, kPlanePoint for a projection, or the
        // reconstructor's own index for a split copy.
        std::vector<std::int32_t> vertexMap;
        std::size_t pointsAbove = 0;
        bool succeeded() const { return volume > 0; }
    };

    static Result compute(const Input& input);

    // The preview of the measured region: the convex hull, in the plane, of
    // the points strictly on the normal's side (top, at the points) and its
    // footprint on the plane (base), corner i of one under corner i of the
    // other. Both are stored as (x - centre) / scale, the centre being the
    // mean of all points and the scale their largest coordinate distance
    // from it. Empty with fewer than 3 points above the plane.
    struct Outline {
        std::vector<Eigen::Vector3d> top, base;
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        double scale = 1;
    };
    static Outline outline(const Eigen::MatrixXd& points, const Eigen::Vector4d& plane);
};
