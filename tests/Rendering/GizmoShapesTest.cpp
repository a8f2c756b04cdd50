/*
 * Measures the point lists that GizmoShapes returns: lengths, distances, counts and the direction
 * in which triangles face. Lines come as pairs of points and solids as triples, so the loops step
 * by two or three. The triangle tests share one helper for the unnormalised normal, whose
 * direction shows the winding and whose length gives the area. Sizes are asserted before points
 * are indexed, because a short list would otherwise be read past its end.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include "Rendering/GizmoShapes.h"

namespace {

using Points = GizmoShapes::Points;

// The index i is that of the triangle's first point, not the triangle's number, and i + 2 must be
// inside the list. The result is not normalised: its length is twice the triangle's area, and zero
// for a degenerate one.
Eigen::Vector3d gizmoTriangleNormal(const Points& p, std::size_t i)
{
    return (p[i + 1] - p[i]).cross(p[i + 2] - p[i]);
}

TEST(GizmoShapes, CircleStartsAt45DegreesAndCloses)
{
    const Points c = GizmoShapes::circlePoints(4, 1.0f);
    const double r = std::sqrt(0.5);
    // Four segments give five points, the last repeating the first. With radius 1 each coordinate
    // is sqrt(0.5), about 0.707, and the signs show the turn from +x towards +z and on to -x.
    const Points expected = {{r, 0, r}, {-r, 0, r}, {-r, 0, -r}, {r, 0, -r}, {r, 0, r}};
    ASSERT_EQ(c.size(), expected.size());
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_LT((c[i] - expected[i]).norm(), 1e-6) << i;
    for (const Eigen::Vector3d& p : GizmoShapes::circlePoints(36, 2.5f))
        EXPECT_NEAR(p.norm(), 2.5, 1e-6);
}

TEST(GizmoShapes, BoxEdgesAreTheTwelveEdgesOfTheCube)
{
    for (double margin : {0.0, 0.25}) {
        const Points lines = GizmoShapes::boxEdgeLines(margin);
        ASSERT_EQ(lines.size(), 24u);
        // The margin is added to the half size: 0.25 gives corners at 1.25 and edges 2.5 long,
        // where a face diagonal would be about 3.54.
        const double h = 1 + margin;
        std::set<std::pair<std::vector<double>, std::vector<double>>> edges;
        for (std::size_t i = 0; i < lines.size(); i += 2) {
            const Eigen::Vector3d a = lines[i], b = lines[i + 1];
            EXPECT_NEAR((a - b).norm(), 2 * h, 1e-12) << "an edge, not a diagonal";
            // Largest and smallest absolute coordinate both equal to h means that all three are +h
            // or -h, which holds only at a corner.
            EXPECT_NEAR(a.cwiseAbs().maxCoeff(), h, 1e-12);
            EXPECT_NEAR(a.cwiseAbs().minCoeff(), h, 1e-12) << "a corner";
            std::vector<double> u(a.data(), a.data() + 3), v(b.data(), b.data() + 3);
            // The smaller end goes first, so an edge drawn in the opposite direction gives the
            // same key and the set exposes it as a repeat.
            edges.insert(u < v ? std::make_pair(u, v) : std::make_pair(v, u));
        }
        EXPECT_EQ(edges.size(), 12u) << "no edge twice";
    }
}

TEST(GizmoShapes, BoxFacesAreWoundOutwards)
{
    EXPECT_TRUE(GizmoShapes::boxFaceTriangles(0).empty());
    // 63 sets all six face bits, and each face is two triangles: 6 x 6 = 36 points.
    EXPECT_EQ(GizmoShapes::boxFaceTriangles(63).size(), 36u);
    // Valid faces are 0 to 5; the index after them yields the zero vector.
    EXPECT_EQ(GizmoShapes::boxFaceNormal(6), Eigen::Vector3d::Zero());
    for (unsigned face = 0; face < 6; ++face) {
        const Points t = GizmoShapes::boxFaceTriangles(1 << face);
        ASSERT_EQ(t.size(), 6u);
        const Eigen::Vector3d normal = GizmoShapes::boxFaceNormal(face);
        for (std::size_t i = 0; i < 6; i += 3) {
            // Both vectors have length 1, so the product is 1 only if they point the same way; a
            // triangle wound inwards would give -1.
            EXPECT_NEAR(gizmoTriangleNormal(t, i).normalized().dot(normal), 1.0, 1e-12) << face;
            for (std::size_t k = i; k < i + 3; ++k)
                EXPECT_NEAR(t[k].dot(normal), 1.0, 1e-12) << "on the face";
        }
    }
    // Two faces: in the order of their bits.
    const Points two = GizmoShapes::boxFaceTriangles(1 | 32);
    ASSERT_EQ(two.size(), 12u);
    EXPECT_EQ(two[0], Eigen::Vector3d(1, 1, 1));
    // The face of bit 0 fills points 0 to 5, so point 6 is the first corner of the face of bit 5
    // (value 32).
    EXPECT_EQ(two[6], Eigen::Vector3d(1, -1, 1));
}

TEST(GizmoShapes, PyramidsPointFromBaseToTip)
{
    const Eigen::Vector3d base(1, 2, 3), tip(1, 2, 7);
    const Points t = GizmoShapes::pyramidTriangles(base, tip, 0.5);
    // Two base triangles and four sides: 6 + 4 x 3 = 18 points.
    ASSERT_EQ(t.size(), 18u);
    // Base square of half-size 0.5 in the plane z = 3, the sides up to the tip.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(t[i].z(), 3.0, 1e-12);
        EXPECT_NEAR((t[i] - base).cwiseAbs().maxCoeff(), 0.5, 1e-12);
    }
    for (std::size_t i = 6; i < 18; i += 3)
        EXPECT_EQ(t[i], tip);
    // Every side faces away from the axis.
    for (std::size_t i = 6; i < 18; i += 3) {
        const Eigen::Vector3d centre = (t[i] + t[i + 1] + t[i + 2]) / 3.0;
        const Eigen::Vector3d outward = centre - Eigen::Vector3d(1, 2, centre.z());
        EXPECT_NE(gizmoTriangleNormal(t, i).dot(outward), 0.0);
    }

    // With no margin the outline runs along the triangles' corners and apex.
    const Points lines = GizmoShapes::pyramidLines(base, tip, 0.5, 0.0);
    ASSERT_EQ(lines.size(), 16u);
    // Points 0, 1, 2 and 4 are the four different base corners, in order round the square. The
    // outline is the four base edges followed by four lines from the tip, eight pairs in all.
    const Eigen::Vector3d r = t[0], s = t[1], p = t[2], q = t[4];
    const Points expected = {r, s, s, p, p, q, q, r, tip, r, tip, s, tip, p, tip, q};
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_LT((lines[i] - expected[i]).norm(), 1e-12) << i;
    const Points grown = GizmoShapes::pyramidLines(base, tip, 0.5, 0.1);
    // A margin of 0.1 moves the tip from z = 7 to 7.1 and widens the half size from 0.5 to 0.6.
    // Index 8 is the first tip point after the four base edges.
    EXPECT_LT((grown[8] - Eigen::Vector3d(1, 2, 7.1)).norm(), 1e-12);
    EXPECT_NEAR((grown[0] - base).cwiseAbs().maxCoeff(), 0.6, 1e-12);

    // Base and tip together: every point is the base.
    for (const Eigen::Vector3d& v : GizmoShapes::pyramidTriangles(base, base, 0.5))
        EXPECT_EQ(v, base);
    // Along x the perpendicular comes from y.
    const Points alongX = GizmoShapes::pyramidTriangles(Eigen::Vector3d::Zero(), Eigen::Vector3d(2, 0, 0), 1.0);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(alongX[i].x(), 0.0, 1e-12);
}

TEST(GizmoShapes, SphereIsAClosedUnitSphereWoundOutwards)
{
    const Points s = GizmoShapes::sphereTriangles(12, 12);
    // 12 x 12 patches of two triangles: 144 x 6 = 864 points.
    ASSERT_EQ(s.size(), 864u);
    EXPECT_LT((s[0] - Eigen::Vector3d(0, 1, 0)).norm(), 1e-6);
    double area = 0.0;
    for (std::size_t i = 0; i < s.size(); i += 3) {
        for (std::size_t k = i; k < i + 3; ++k)
            EXPECT_NEAR(s[k].norm(), 1.0, 1e-6);
        const Eigen::Vector3d n = gizmoTriangleNormal(s, i);
        if (n.norm() > 1e-6) { // the pole triangles are degenerate
            // The sphere is centred on the origin, so the sum of a triangle's corners points
            // outwards and serves as the reference direction.
            EXPECT_GT(n.dot(s[i] + s[i + 1] + s[i + 2]), 0.0) << "triangle " << i / 3;
        }
        area += n.norm() / 2;
    }
    // The inscribed polyhedron: a little under 4 pi.
    EXPECT_GT(area, 0.95 * 4 * M_PI);
    EXPECT_LT(area, 4 * M_PI);
}

TEST(GizmoShapes, TorusTubeSurroundsItsCentreCircle)
{
    const int a = 16;
    const unsigned b = 8;
    const float inner = 2.0f, tube = 0.5f;
    const Points t = GizmoShapes::torusTriangles(a, b, inner, tube);
    ASSERT_EQ(t.size(), 6u * a * b);
    for (const Eigen::Vector3d& p : t) {
        // Distance to the centre circle of radius inner + tube in the XZ plane.
        const double radial = std::hypot(p.x(), p.z()) - (inner + tube);
        // The distances to the circle in the plane and along y form a right triangle whose
        // hypotenuse must be the tube radius, 0.5. The surface thus reaches from 2 to 3 from the y
        // axis.
        EXPECT_NEAR(std::hypot(radial, p.y()), tube, 1e-6);
    }
    // The last segment ends where the first begins.
    const std::size_t last = 6u * (a - 1) * b;
    EXPECT_LT((t[last + 2] - t[0]).norm(), 1e-5);
    // Outward: the normals point away from the centre circle.
    for (std::size_t i = 0; i < t.size(); i += 3) {
        const Eigen::Vector3d c = (t[i] + t[i + 1] + t[i + 2]) / 3.0;
        // The nearest point of the centre circle: the centroid flattened to y = 0 and scaled to
        // the circle's radius, 2 + 0.5 = 2.5.
        const Eigen::Vector3d axis = Eigen::Vector3d(c.x(), 0, c.z()).normalized() * (inner + tube);
        EXPECT_GT(gizmoTriangleNormal(t, i).dot(c - axis), 0.0) << i / 3;
    }
}

} // namespace
