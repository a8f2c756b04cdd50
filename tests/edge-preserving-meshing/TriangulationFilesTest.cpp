/*
 * Writes triangulations to disk and checks what comes back: the binary cache through a round trip
 * and through deliberately damaged copies, the PLY exports through a PLY reader and, where it is
 * installed, Open3D. The cache tests start from closed tetrahedra, so that the files hold faces
 * and sides as well as corners. A refused read must leave its target empty, and a failed write
 * must leave no file behind. Every test works in a temporary folder of its own.
 */
#include "edge-preserving-meshing/Triangulation.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "VeskCore/Utils/PlyFileReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace VeskQuillon;

namespace {

// One point per column, although the comma initializer fills row by row: the origin, the unit
// points on the three axes, and (1, 1, 1) as point 4. The tetrahedron (0, 1, 2, 3) leaves point 4
// unused, which shows whether an export keeps unused points.
Eigen::Matrix3Xd fivePoints()
{
    Eigen::Matrix3Xd p(3, 5);
    p << 0, 1, 0, 0, 1, //
        0, 0, 1, 0, 1,  //
        0, 0, 0, 1, 1;
    return p;
}

// The two tetrahedra share the face (1, 2, 3), so they have 4 + 4 - 1 = 7 faces. Closing adds one
// infinite tetrahedron behind each of the 6 outer faces, which makes 8 tetrahedra and 14 face
// sides.
Triangulation twoClosedTetrahedra()
{
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.addTetrahedron(Tetrahedron(1, 4, 2, 3));
    t.updateConnectivity(true);
    return t;
}

// Overwrites bytes in place, so the string keeps its length and at + sizeof v must not pass its
// end. The copy goes through memcpy because offsets such as faces + 5 are not aligned for an
// int32.
template <class T>
void poke(std::string& bytes, std::size_t at, T v)
{
    std::memcpy(&bytes[at], &v, sizeof v);
}

} // namespace

TEST(TriangulationCache, RoundTripKeepsTetrahedraFacesAndSideOrder)
{
    VeskTest::TempFolder dir("epm_cache");
    const Triangulation t = twoClosedTetrahedra();
    ASSERT_TRUE(t.write(dir.path("tri"), 77));
    Triangulation back;
    // A leftover tetrahedron: the counts below differ if read appends to the old contents instead
    // of replacing them.
    back.addTetrahedron(Tetrahedron(9, 9, 9, 9));
    ASSERT_TRUE(back.read(dir.path("tri"), 77, 5));
    ASSERT_EQ(back.getTetrahedraCount(), t.getTetrahedraCount());
    ASSERT_EQ(back.getFacesCount(), t.getFacesCount());
    std::size_t sides = 0;
    for (int i = 0; i < t.getTetrahedraCount(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(back.getTetrahedron(i)[k], t.getTetrahedron(i)[k]);
    for (int f = 0; f < t.getFacesCount(); ++f) {
        const Face &a = t.getFace(f), &b = back.getFace(f);
        ASSERT_EQ(a.getSideInfoCount(), b.getSideInfoCount());
        for (int s = 0; s < a.getSideInfoCount(); ++s, ++sides) {
            EXPECT_EQ(a.getTetrahedronIdx(s), b.getTetrahedronIdx(s));
            EXPECT_EQ(a.getTriangleIdx(s), b.getTriangleIdx(s));
        }
    }
    // The header takes 12 bytes, a tetrahedron 16 (four int32), a face one byte for its side count
    // and each side 8 (two int32). Here that is 12 + 16 * 8 + 7 + 8 * 14 = 259 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.path("tri.dat")),
              12 + 16 * std::size_t(t.getTetrahedraCount()) + std::size_t(t.getFacesCount()) + 8 * sides);

    Triangulation empty;
    ASSERT_TRUE(empty.write(dir.path("empty"), 1));
    EXPECT_EQ(std::filesystem::file_size(dir.path("empty.dat")), 12u);
}

TEST(TriangulationCache, StaleOrDamagedFilesAreRefusedAndLeaveItEmpty)
{
    VeskTest::TempFolder dir("epm_cache");
    const Triangulation t = twoClosedTetrahedra();
    ASSERT_TRUE(t.write(dir.path("good"), 5));
    const std::string good = VeskTest::TempFolder::read(dir.path("good.dat"));
    // The tetrahedron count is at byte 4 and the corners start at byte 8, so 8 tetrahedra put the
    // face count at 8 + 128 = 136. The first face starts at faces + 4 with its side count in one
    // byte, followed by the tetrahedron of its first side at faces + 5 and the local triangle at
    // faces + 9.
    const std::size_t faces = 8 + 16 * std::size_t(t.getTetrahedraCount()); // offset of F
    struct Case {
        const char* what;
        std::string bytes;
        int key;
        int vertexCount;
    };
    std::vector<Case> cases = {
        {"another key", good, 6, 5},
        {"empty file", "", 5, 5},
        {"truncated", good.substr(0, good.size() - 3), 5, 5},
        {"trailing bytes", good + "x", 5, 5},
        {"vertex beyond the points", good, 5, 4},
    };
    Case negative{"negative tetrahedron count", good, 5, 5};
    poke<std::int32_t>(negative.bytes, 4, -1);
    cases.push_back(negative);
    Case huge{"tetrahedron count beyond the file", good, 5, 5};
    // At 16 bytes each, 1 << 30 tetrahedra need 2^34 bytes, a product that wraps to 0 in 32 bits,
    // so a size check done in that width would let the count through.
    poke<std::int32_t>(huge.bytes, 4, 1 << 30);
    cases.push_back(huge);
    Case badVertex{"vertex index -2", good, 5, -1};
    poke<std::int32_t>(badVertex.bytes, 8, -2);
    cases.push_back(badVertex);
    Case badSides{"three sides", good, 5, 5};
    badSides.bytes[faces + 4] = 3;
    cases.push_back(badSides);
    Case badTet{"side tetrahedron beyond the list", good, 5, 5};
    poke<std::int32_t>(badTet.bytes, faces + 5, 1000);
    cases.push_back(badTet);
    Case badTri{"local triangle 4", good, 5, 5};
    poke<std::int32_t>(badTri.bytes, faces + 9, 4);
    cases.push_back(badTri);

    for (const Case& c : cases) {
        dir.write("bad.dat", c.bytes);
        Triangulation back = twoClosedTetrahedra();
        EXPECT_FALSE(back.read(dir.path("bad"), c.key, c.vertexCount)) << c.what;
        EXPECT_EQ(back.getTetrahedraCount(), 0) << c.what;
        EXPECT_EQ(back.getFacesCount(), 0) << c.what;
    }
    dir.write("bad.dat", good);
    Triangulation sane;
    EXPECT_TRUE(sane.read(dir.path("bad"), 5, 5));
    Triangulation missing = twoClosedTetrahedra();
    EXPECT_FALSE(missing.read(dir.path("nothing"), 5));
    EXPECT_EQ(missing.getTetrahedraCount(), 0);
}

TEST(TriangulationCache, AFullDiskIsAFailureAndLeavesNoFile)
{
    VeskTest::TempFolder dir("epm_cache");
    const Triangulation t = twoClosedTetrahedra();
    const std::string base = dir.path("tri");
    // Of the 259 bytes only 20 fit: the header alone would pass, so the failure comes after part
    // of the data. The lambda maps a false from write to status 1.
    const int status = VeskTest::runWithFileSizeLimit(20, [&] { return t.write(base, 1) ? 0 : 1; });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(base + ".dat"));
    EXPECT_FALSE(t.write(dir.path("no/such/folder/tri"), 1));
}

TEST(TriangulationExport, SurfaceOfAClosedTetrahedron)
{
    VeskTest::TempFolder dir("epm_ply");
    const Eigen::Matrix3Xd p = fivePoints();
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.updateConnectivity(false);
    ASSERT_TRUE(t.exportSurface(dir.path("open"), p));
    t.updateConnectivity(true);
    ASSERT_TRUE(t.exportSurface(dir.path("closed"), p));
    // The open tetrahedron has one side per face, the closed one also has an infinite tetrahedron
    // behind each. Both count as boundary, so the two files must hold the same four triangles.
    for (const char* name : {"open.ply", "closed.ply"}) {
        PlyFileReader ply;
        ASSERT_TRUE(ply.read(dir.path(name))) << name;
        EXPECT_EQ(ply.getVertexCount(), 5);
        ASSERT_EQ(ply.getFaceCount(), 4);
        for (int f = 0; f < 4; ++f) {
            const Triangle local = t.getTetrahedron(0).getTriangle(f);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(ply.getFaces()(c, f), local[c]);
        }
        EXPECT_EQ(int(ply.getColors()(0, 4)), 180);
    }

    // Faces between two finite tetrahedra only: no boundary, no file.
    Triangulation inner;
    inner.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    inner.addTetrahedron(Tetrahedron(0, 2, 1, 4));
    inner.updateConnectivity(false);
    // updateConnectivity is not called on this copy; its export still returns true but creates no
    // file.
    Triangulation onlyShared;
    onlyShared.setTetrahedra(inner.getTetrahedra());
    EXPECT_TRUE(onlyShared.exportSurface(dir.path("none"), p));
    EXPECT_FALSE(std::filesystem::exists(dir.path("none.ply")));
}

TEST(TriangulationExport, TetrahedraWithColours)
{
    VeskTest::TempFolder dir("epm_ply");
    Eigen::Matrix3Xd p = fivePoints();
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.addTetrahedron(Tetrahedron(1, 4, 2, 3));
    t.addTetrahedron(Tetrahedron(0, 0, 0, 0)); // no extent: never written
    t.addTetrahedron(Tetrahedron(Triangle(0, 1, 2)));
    Eigen::MatrixXi colours(3, 2);
    colours << 300, 10, 20, 30, 40, 50;

    ASSERT_TRUE(t.exportTetrahedra(dir.path("grey"), p, {}, colours));
    PlyFileReader grey;
    ASSERT_TRUE(grey.read(dir.path("grey.ply")));
    EXPECT_EQ(grey.getVertexCount(), 8);
    ASSERT_EQ(grey.getFaceCount(), 8);
    EXPECT_EQ(int(grey.getColors()(1, 7)), 180);
    // Each written tetrahedron brings its own four vertices, so the second one's corners are
    // numbered from 4. Its local triangles (0, 1, 2), (0, 3, 1), (0, 2, 3) and (1, 3, 2) appear
    // here with 4 added.
    const int expected[4][3] = {{4, 5, 6}, {4, 7, 5}, {4, 6, 7}, {5, 7, 6}};
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grey.getFaces()(c, 4 + f), expected[f][c]);

    // Index -1 and index 2 (beyond the two colours) drop the first two.
    ASSERT_TRUE(t.exportTetrahedra(dir.path("some"), p, {-1, 0, 0, 0}, colours));
    PlyFileReader some;
    ASSERT_TRUE(some.read(dir.path("some.ply")));
    EXPECT_EQ(some.getVertexCount(), 4);
    // Each column of colours is one colour, so index 0 means (300, 20, 40), and 300 - 256 = 44.
    EXPECT_EQ(int(some.getColors()(0, 0)), 44); // 300 keeps its low byte
    EXPECT_EQ(int(some.getColors()(1, 0)), 20);
    EXPECT_TRUE(t.exportTetrahedra(dir.path("nothing"), p, {2, -1, 0, 0}, colours));
    EXPECT_FALSE(std::filesystem::exists(dir.path("nothing.ply")));

    VeskTest::LogCapture log;
    EXPECT_FALSE(t.exportTetrahedra(dir.path("wrong"), p, {0, 0}, colours));
    EXPECT_TRUE(log.contains("Triangulation::exportTetrahedra - Invalid colors."));
    EXPECT_FALSE(std::filesystem::exists(dir.path("wrong.ply")));
    EXPECT_FALSE(t.exportTetrahedra(dir.path("no/such/folder/x"), p, {}, colours));
    EXPECT_TRUE(log.contains("Triangulation::exportTetrahedra - Invalid file."));
}

TEST(TriangulationExport, Open3dReadsTheSurface)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";
    VeskTest::TempFolder dir("epm_ply");
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.updateConnectivity(true);
    ASSERT_TRUE(t.exportSurface(dir.path("s"), fivePoints()));
    int status = 0;
    const std::string out = VeskTest::runCommand(
        python + " -c \"import open3d as o3d; m = o3d.io.read_triangle_mesh('" + dir.path("s.ply") +
            "'); print(len(m.vertices), len(m.triangles), m.is_edge_manifold(), m.is_vertex_manifold())\"",
        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("5 4 True True"), std::string::npos) << out;
}
