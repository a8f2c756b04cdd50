// Dense mesh files, opened in Open3D's Python module and in meshlab, and
// write failures reported.
#include "MeshTestSupport.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <filesystem>

using namespace CloudTest;
using namespace MeshTest;

namespace {

// Vertex i gets the colour (200, i % 256, 7), so vertex 1 is (200, 1, 7), a value the Open3D test
// can look for after the round trip. The normals matrix is passed empty.
StereoMesh colouredBox()
{
    const BoxMesh box = boxMesh(3, 1.0);
    StereoMesh::ByteMatrix colours(3, box.vertices.cols());
    // The remainder keeps the green value within a byte on boxes with more than 256 vertices.
    for (Eigen::Index i = 0; i < colours.cols(); ++i)
        colours.col(i) << 200, static_cast<std::uint8_t>(i % 256), 7;
    return StereoMesh(box.vertices, box.triangles, Eigen::MatrixXf(), colours);
}

} // namespace

TEST(StereoMeshExport, FilesOpenInOpen3D)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";
    VeskTest::TempFolder dir("mesh-export");
    StereoMesh mesh = colouredBox();
    // PLY and OBJ exports take a folder and a bare name and add the ending themselves, while the
    // STL export takes the whole path.
    ASSERT_TRUE(mesh.exportPLY(dir.dir().string(), "box", true, true, true, false, {}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(mesh.exportPLY(dir.dir().string(), "ascii", true, false, false, false, {}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(mesh.exportOBJ(dir.dir().string(), "box", true, false, {}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(mesh.exportSTL(dir.path("box.stl"), true));
    ASSERT_TRUE(mesh.exportSTL(dir.path("ascii.stl"), false));
    for (const char* file : {"box.ply", "ascii.ply", "box.obj", "box.stl", "ascii.stl"}) {
        SCOPED_TRACE(file);
        int status = 0;
        // The script prints the triangle count, the colour of vertex 1 or a dash, and the surface
        // area. Open3D holds colours as 0 to 1, hence the factor 255. Python code uses single
        // quotes because the shell argument is in double quotes.
        const std::string out = VeskTest::runCommand(
            python + " -c \"import numpy as np, open3d as o3d; m = o3d.io.read_triangle_mesh('" + dir.path(file) +
                "'); print(len(m.triangles), np.asarray(m.vertex_colors)[1] * 255 if m.has_vertex_colors() else '-', "
                "'%.3f' % m.get_surface_area())\"",
            status);
        ASSERT_EQ(status, 0) << out;
        // The trailing space ends the number, so a count of 12 is not found in 120.
        EXPECT_NE(out.find(std::to_string(mesh.getNumTriangles()) + " "), std::string::npos) << out;
        // Six faces of area 4 give 24, printed to three decimals.
        EXPECT_NE(out.find("24.000"), std::string::npos) << out; // the 2 x 2 x 2 box
        // Colours are checked for the PLY files only.
        if (std::string(file).find(".ply") != std::string::npos)
            EXPECT_NE(out.find("[200.   1.   7.]"), std::string::npos) << out;
    }
}

TEST(StereoMeshExport, FilesOpenInMeshlab)
{
    if (!VeskTest::haveMeshlab())
        GTEST_SKIP() << "meshlabserver is not available";
    VeskTest::TempFolder dir("mesh-meshlab");
    StereoMesh mesh = colouredBox();
    ASSERT_TRUE(mesh.exportPLY(dir.dir().string(), "box", true, true, true, false, {}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(mesh.exportSTL(dir.path("box.stl"), true));
    // Debian's meshlabserver aborts on every OBJ file, even a one-triangle
    // one, so the OBJ is checked with Open3D only.
    for (const char* file : {"box.ply", "box.stl"}) {
        SCOPED_TRACE(file);
        int status = 0;
        bool headless = true;
        const std::string log = VeskTest::runMeshlab(dir.path(file), dir.path(std::string("out-") + file + ".off"),
                                                     status, headless);
        // Tested before the exit status, so that a machine without a display skips the test
        // instead of failing it.
        if (!headless)
            GTEST_SKIP() << "meshlabserver needs a display here";
        EXPECT_EQ(status, 0) << log;
        EXPECT_TRUE(std::filesystem::exists(dir.path(std::string("out-") + file + ".off"))) << log;
    }
}

TEST(StereoMeshExport, WriteFailuresAreReported)
{
    StereoMesh mesh = colouredBox();
    // The capture has to exist before the exports run, or their messages would be missed.
    VeskTest::LogCapture log;
    const std::string missing = "/nonexistent-folder/deeper";
    EXPECT_FALSE(mesh.exportPLY(missing, "box", true, true, true, false, {}, nullptr, nullptr, nullptr));
    EXPECT_FALSE(mesh.exportOBJ(missing, "box", true, false, {}, nullptr, nullptr, nullptr));
    EXPECT_FALSE(mesh.exportSTL(missing + "/box.stl", true));
    // One matching message is enough here; the three return values above check each format
    // separately.
    EXPECT_TRUE(log.contains("could not write"));
}
