// Trimming of long-edge triangles and compaction of unused vertices.
#include <gtest/gtest.h>

#include "VeskBramor/MeshTrimming.h"

using namespace VeskBramor;

namespace {

// A strip of unit right triangles along x, one long triangle reaching a far
// vertex, and one vertex no triangle uses (the last).
struct Strip {
    Eigen::MatrixXf vertices;
    Eigen::MatrixXi triangles;
    Strip()
    {
        vertices.resize(3, 9);
        vertices << 0, 1, 2, 3, 0, 1, 2, 3, 50, //
            0, 0, 0, 0, 1, 1, 1, 1, 0,          //
            0, 0, 0, 0, 0, 0, 0, 0, 0;
        vertices.conservativeResize(3, 10);
        vertices.col(9) << 7, 7, 7;
        triangles.resize(3, 4);
        triangles << 0, 1, 2, 3, //
            1, 2, 3, 8,          //
            4, 5, 6, 7;
    }
};

} // namespace

TEST(MeshTrimming, LongTrianglesAndTheirVerticesGo)
{
    Strip s;
    trimLongEdgeTriangles(s.triangles, s.vertices, 10.0f);
    ASSERT_EQ(s.triangles.cols(), 3);
    ASSERT_EQ(s.vertices.cols(), 7); // the far vertex and the unused one are gone
    EXPECT_EQ(s.vertices.col(6), Eigen::Vector3f(2, 1, 0));
    EXPECT_EQ(s.triangles.col(2), Eigen::Vector3i(2, 3, 6));
}

TEST(MeshTrimming, FactorsThatKeepOrRemoveEverything)
{
    for (float factor : {0.0f, 1000.0f, 5000.0f}) {
        Strip s;
        trimLongEdgeTriangles(s.triangles, s.vertices, factor);
        EXPECT_EQ(s.triangles.cols(), 4);
        EXPECT_EQ(s.vertices.cols(), 10);
    }
    Strip negative;
    trimLongEdgeTriangles(negative.triangles, negative.vertices, -1.0f);
    EXPECT_EQ(negative.triangles.cols(), 0);
    EXPECT_EQ(negative.vertices.cols(), 0);

    // Equal longest edges: kept for a factor of 1, removed below it.
    Eigen::MatrixXf v(3, 4);
    v << 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0;
    Eigen::MatrixXi same(3, 2);
    same << 0, 1, 1, 3, 2, 2;
    Eigen::MatrixXi copy = same;
    Eigen::MatrixXf vc = v;
    trimLongEdgeTriangles(copy, vc, 1.0f);
    EXPECT_EQ(copy.cols(), 2);
    trimLongEdgeTriangles(same, v, 0.99f);
    EXPECT_EQ(same.cols(), 0);
}

TEST(MeshTrimming, InvalidTrianglesAndTheListForm)
{
    Strip s;
    s.triangles(1, 0) = -1;
    removeInvalidTriangles(s.triangles, s.vertices);
    EXPECT_EQ(s.triangles.cols(), 3);
    EXPECT_EQ(s.vertices.cols(), 7); // vertices 0, 4 and the unused one go

    Strip list;
    Eigen::VectorXi flat = Eigen::Map<Eigen::VectorXi>(list.triangles.data(), 12);
    const Eigen::MatrixXd vertices = list.vertices.cast<double>();
    trimLongEdgeTriangleList(flat, vertices, 10.0f);
    ASSERT_EQ(flat.size(), 9);
    EXPECT_EQ(flat.tail<3>(), Eigen::Vector3i(2, 3, 6));
}
