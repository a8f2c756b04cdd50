// The core triangle mesh: construction from matrices in both triangle
// shapes, refused and invalid triangles, orientation and read-back.
#include <gtest/gtest.h>

#include "VeskCore/DataTypes/Mesh.h"
#include "support/MeshShapes.h"

#include <algorithm>
#include <string>

using VeskCore::Mesh;

namespace {

// Unit square in the z = 0 plane with one vertex per column: (0,0), (1,0), (1,1), (0,1),
// counter-clockwise seen from +z. The initializer fills row by row, so the rows list x, y and z.
Eigen::MatrixXf squareVertices()
{
    Eigen::MatrixXf v(3, 4);
    v << 0, 1, 1, 0, //
        0, 0, 1, 1,  //
        0, 0, 0, 0;
    return v;
}

// Copies the values in storage order, column after column, so in a 3 x T matrix each group of
// three is one triangle. There must be no more values than rows * cols, since the copy does not
// check.
Mesh::IndexMatrix indices(int rows, int cols, std::initializer_list<std::uint32_t> values)
{
    Mesh::IndexMatrix m(rows, cols);
    std::copy(values.begin(), values.end(), m.data());
    return m;
}

} // namespace

TEST(MeshTest, ShapesOfTheInputMatrices)
{
    // One input pair with the counts it must produce. Vertices without exactly three rows give an
    // empty mesh, and an unusable triangle matrix keeps the vertices but no faces. A single bad
    // triangle is dropped while the others stay.
    struct Case {
        const char* what;
        Eigen::MatrixXf vertices;
        Mesh::IndexMatrix triangles;
        std::size_t vertexCount, faceCount;
    };
    const Eigen::MatrixXf four = squareVertices();
    const Case cases[] = {
        {"2-row vertices", Eigen::MatrixXf::Zero(2, 4), indices(3, 1, {0, 1, 2}), 0, 0},
        {"4-row vertices", Eigen::MatrixXf::Zero(4, 4), indices(3, 1, {0, 1, 2}), 0, 0},
        {"3 x 0 triangles", four, Mesh::IndexMatrix(3, 0), 4, 0},
        {"0-row triangles", four, Mesh::IndexMatrix(0, 5), 4, 0},
        {"3 x 2 triangles", four, indices(3, 2, {0, 1, 2, 0, 2, 3}), 4, 2},
        {"one column of 6", four, indices(6, 1, {0, 1, 2, 0, 2, 3}), 4, 2},
        {"one column of 4", four, indices(4, 1, {0, 1, 2, 3}), 4, 0},
        // Only the first column of the 3T form is read.
        {"6 x 2 triangles", four, indices(6, 2, {0, 1, 2, 0, 2, 3, 3, 2, 1, 3, 1, 0}), 4, 2},
        // Edge 2->0 traversed by both: OpenMesh refuses the second.
        {"same edge direction", four, indices(3, 2, {0, 1, 2, 0, 3, 2}), 4, 1},
        {"corner out of range", four, indices(3, 2, {0, 1, 4, 0, 2, 3}), 4, 1},
        {"repeated corner", four, indices(3, 2, {0, 1, 1, 0, 2, 3}), 4, 1},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, as all cases share the same two checks.
        SCOPED_TRACE(c.what);
        const Mesh mesh(c.vertices, c.triangles);
        EXPECT_EQ(mesh.n_vertices(), c.vertexCount);
        EXPECT_EQ(mesh.n_faces(), c.faceCount);
    }
}

TEST(MeshTest, KeepsVertexOrderAndCornerOrder)
{
    const VeskTest::Shape s = VeskTest::icosphere(2);
    const Mesh mesh(s.vertices, s.triangles);
    ASSERT_EQ(mesh.n_vertices(), static_cast<std::size_t>(s.vertices.cols()));
    ASSERT_EQ(mesh.n_faces(), static_cast<std::size_t>(s.triangles.cols()));
    // The comparison is exact: coordinates and vertex order must both come back unchanged.
    EXPECT_EQ(VeskCore::meshVertices(mesh), s.vertices);

    // Each face lists the input corners up to a rotation.
    const Mesh::IndexMatrix back = VeskCore::meshTriangles(mesh);
    for (Eigen::Index j = 0; j < back.cols(); ++j) {
        // Finds where the face's first corner sits in the input. Input (4,7,9) read back as
        // (7,9,4) gives shift 1, and the other corners must then follow cyclically; a reversed
        // face fails.
        int shift = 0;
        while (shift < 3 && back(0, j) != s.triangles(shift, j))
            ++shift;
        // A shift of 3 means the first corner is not in the input triangle at all.
        ASSERT_LT(shift, 3) << "face " << j;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(back(k, j), s.triangles((k + shift) % 3, j)) << "face " << j;
    }
}

TEST(MeshTest, NormalsFollowTheCornerOrderAndStandardPropertiesExist)
{
    // Both meshes cover the same square. The first lists its corners counter-clockwise, so its
    // normals point to +z; the second reverses each triangle and must point to -z.
    Mesh up(squareVertices(), indices(3, 2, {0, 1, 2, 0, 2, 3}));
    Mesh down(squareVertices(), indices(3, 2, {2, 1, 0, 3, 2, 0}));
    for (Mesh* m : {&up, &down}) {
        EXPECT_FALSE(m->has_face_normals());
        // Face normals are not stored by default, so they have to be requested before
        // update_face_normals() can fill them.
        m->request_face_normals();
        m->update_face_normals();
    }
    for (auto f : up.faces())
        EXPECT_FLOAT_EQ(up.normal(f)[2], 1.0f);
    for (auto f : down.faces())
        EXPECT_FLOAT_EQ(down.normal(f)[2], -1.0f);

    OpenMesh::VPropHandleT<Mesh::Point> points;
    OpenMesh::VPropHandleT<OpenMesh::Attributes::StatusInfo> vstatus;
    OpenMesh::EPropHandleT<OpenMesh::Attributes::StatusInfo> estatus;
    OpenMesh::FPropHandleT<OpenMesh::Attributes::StatusInfo> fstatus;
    const Mesh empty;
    // The lookup goes by name and value type. The default-constructed mesh is included because the
    // status properties must exist without input and without being requested.
    for (const Mesh* m : {static_cast<const Mesh*>(&up), &empty}) {
        EXPECT_TRUE(m->get_property_handle(points, "v:points"));
        EXPECT_TRUE(m->get_property_handle(vstatus, "v:status"));
        EXPECT_TRUE(m->get_property_handle(estatus, "e:status"));
        EXPECT_TRUE(m->get_property_handle(fstatus, "f:status"));
    }
}

TEST(MeshTest, SignedIndicesAndCopies)
{
    Eigen::MatrixXi signedTriangles(3, 2);
    // Filled row by row, so the columns read (0,1,2) and (0,2,-1), and only the first becomes a
    // face.
    signedTriangles << 0, 0, 1, 2, 2, -1; // second triangle has a negative corner
    const Mesh mesh(squareVertices(), signedTriangles);
    EXPECT_EQ(mesh.n_faces(), 1u);

    Mesh copy(mesh);
    // Moves vertex 0 in the copy only; the original must still have it at the origin.
    copy.set_point(Mesh::VertexHandle(0), Mesh::Point(5, 5, 5));
    EXPECT_EQ(mesh.point(Mesh::VertexHandle(0))[0], 0.0f) << "copies do not share storage";
    EXPECT_EQ(copy.n_faces(), 1u);
}
