#include <gtest/gtest.h>

#include "VeskCore/DataTypes/Mesh.h"
#include "photoconsistency/UmbrellaOperator.h"

TEST(UmbrellaOperator, UmbrellasOfAGridWithOneRaisedVertex)
{
    // A 9 x 9 grid in z = 0 with vertex (6, 6) raised to z = 1.
    const int n = 9;
    Eigen::MatrixXf V(3, n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            V.col(y * n + x) = Eigen::Vector3f(float(x), float(y), x == 6 && y == 6 ? 1.0f : 0.0f);
    VeskCore::Mesh::IndexMatrix T(3, 2 * (n - 1) * (n - 1));
    int t = 0;
    for (int y = 0; y < n - 1; ++y)
        for (int x = 0; x < n - 1; ++x) {
            const std::uint32_t a = y * n + x, b = a + 1, c = a + n, d = a + n + 1;
            T.col(t++) << a, b, d;
            T.col(t++) << a, d, c;
        }
    VeskCore::Mesh mesh(V, T);
    UmbrellaOperator op(mesh);
    op.compute("prop_gradient_1", "prop_gradient_2");
    OpenMesh::VPropHandleT<OpenMesh::Vec3f> u1, u2;
    OpenMesh::VPropHandleT<int> cardinality;
    ASSERT_TRUE(mesh.get_property_handle(u1, "prop_gradient_1"));
    ASSERT_TRUE(mesh.get_property_handle(u2, "prop_gradient_2"));
    EXPECT_FALSE(mesh.get_property_handle(cardinality, "prop_cardinality"));
    const auto raised = mesh.vertex_handle(6 * n + 6), flat = mesh.vertex_handle(2 * n + 2);
    // The raised vertex has six neighbours, all at z = 0: U = (0, 0, -1);
    // each neighbour sees it as one of six: U = (0, 0, 1/6).
    EXPECT_NEAR(mesh.property(u1, raised)[2], -1.0f, 1e-6);
    EXPECT_NEAR(mesh.property(u1, raised)[0], 0.0f, 1e-6);
    EXPECT_NEAR(mesh.property(u1, mesh.vertex_handle(6 * n + 5))[2], 1.0f / 6, 1e-6);
    // Far from it, where the vertex and its ring are flat and symmetric: both zero.
    EXPECT_NEAR(mesh.property(u1, flat).norm(), 0.0f, 1e-6);
    EXPECT_NEAR(mesh.property(u2, flat).norm(), 0.0f, 1e-6);
    EXPECT_GT(mesh.property(u2, raised)[2], 0.0f); // the second umbrella points back up
    EXPECT_GT(op.getTotalLength(), 1.0f);
    // A second run reuses the properties and starts the length anew.
    const float first = op.getTotalLength();
    op.compute("prop_gradient_1", "prop_gradient_2");
    EXPECT_FLOAT_EQ(op.getTotalLength(), first);
}
