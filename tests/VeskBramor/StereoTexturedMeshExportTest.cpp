// The textured mesh's files: texture coordinates written as (u, 1 - v),
// the atlas next to the mesh file under its base name, failures reported,
// and the files opened by Open3D with their texture.
#include "TextureTestSupport.h"

#include "VeskCore/Utils/ObjFileReader.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

#include <filesystem>

using VeskBramor::StereoTexturedMesh;

namespace {

// Two triangles over a 4 x 2 atlas whose left half is red, right half blue.
StereoTexturedMesh smallTexturedMesh()
{
    const Eigen::MatrixXd v = (Eigen::MatrixXd(3, 4) << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0).finished();
    StereoTexturedMesh::IndexColumn t(6);
    t << 0, 1, 2, 0, 2, 3;
    const Eigen::MatrixXf uv = (Eigen::MatrixXf(2, 4) << 0.2f, 0.8f, 0.8f, 0.2f, 0.9f, 0.9f, 0.1f, 0.1f).finished();
    MobImage<unsigned char> image(4, 2, 3, 1, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            image(x, y, 0) = x < 2 ? 255 : 0;
            image(x, y, 1) = 0;
            image(x, y, 2) = x < 2 ? 0 : 255;
        }
    return StereoTexturedMesh(v, t, uv, Eigen::MatrixXf(), image);
}

} // namespace

TEST(StereoTexturedMeshExport, FilesCarryFlippedCoordinatesAndTheAtlas)
{
    VeskTest::TempFolder folder("tex_export");
    const StereoTexturedMesh mesh = smallTexturedMesh();
    const std::string dir = folder.dir().string();
    ASSERT_TRUE(mesh.exportOBJ(dir, "model", true));
    ASSERT_TRUE(mesh.exportPLY(dir, "model", true, true));
    EXPECT_TRUE(std::filesystem::exists(folder.path("model.png")));
    EXPECT_TRUE(std::filesystem::exists(folder.path("model.mtl")));

    const ObjFileReader obj(folder.path("model.obj"));
    ASSERT_GT(obj.getTexCoords().cols(), 0);
    EXPECT_EQ(obj.getTextureFile(), "model.png");
    PlyFileReader ply;
    ASSERT_TRUE(ply.read(folder.path("model.ply"))) << ply.getError();
    ASSERT_TRUE(ply.hasTexCoords());
    EXPECT_EQ(ply.getTextureFile(), "model.png");
    // Vertex 0 has (0.2, 0.9) in the mesh and (0.2, 0.1) in the files.
    EXPECT_NEAR(ply.getTexCoords()(0, 0), 0.2f, 1e-6f);
    EXPECT_NEAR(ply.getTexCoords()(1, 0), 0.1f, 1e-6f);
    bool found = false;
    for (Eigen::Index k = 0; k < obj.getTexCoords().cols(); ++k)
        found = found || (std::abs(obj.getTexCoords()(0, k) - 0.2) < 1e-6 && std::abs(obj.getTexCoords()(1, k) - 0.1) < 1e-6);
    EXPECT_TRUE(found);
    // The mesh itself is unchanged.
    EXPECT_EQ(mesh.mTexCoords(1, 0), 0.9f);
}

TEST(StereoTexturedMeshExport, FailuresAreReported)
{
    VeskTest::TempFolder folder("tex_export_fail");
    const StereoTexturedMesh mesh = smallTexturedMesh();
    EXPECT_FALSE(mesh.exportOBJ(folder.path("missing/folder"), "model", false));
    EXPECT_FALSE(mesh.exportPLY(folder.path("missing/folder"), "model", false, true));
    // Without a texture the mesh file is written and the export says the
    // atlas is missing.
    StereoTexturedMesh bare = mesh;
    bare.mTexture.clear();
    bare.mTextureWidth = bare.mTextureHeight = 0;
    EXPECT_FALSE(bare.exportOBJ(folder.dir().string(), "bare", false));
    EXPECT_TRUE(std::filesystem::exists(folder.path("bare.obj")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("bare.png")));
}

TEST(StereoTexturedMeshExport, OpenedByOpen3dWithItsTexture)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";
    VeskTest::TempFolder folder("tex_export_o3d");
    const StereoTexturedMesh mesh = smallTexturedMesh();
    ASSERT_TRUE(mesh.exportOBJ(folder.dir().string(), "model", true));
    // Open3D samples the texture at the first corner of the first triangle:
    // (0.2, 0.1) in the file is the red half of the atlas.
    const std::string script = folder.write(
        "check.py",
        "import sys, numpy as np, open3d as o3d\n"
        "m = o3d.io.read_triangle_mesh(sys.argv[1] + '/model.obj', True)\n"
        "t = np.asarray(m.textures[0]) if m.has_textures() else np.zeros((0, 0, 3))\n"
        "uv = np.asarray(m.triangle_uvs)\n"
        "h, w = t.shape[0], t.shape[1]\n"
        "x, y = int(uv[0][0] * w), int((1 - uv[0][1]) * h)\n"
        "print(len(m.triangles), t.shape, m.has_triangle_uvs(), tuple(int(c) for c in t[y][x]))\n");
    int status = 0;
    const std::string out = VeskTest::runCommand(python + " " + script + " " + folder.dir().string(), status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("2 (2, 4, 3) True (255, 0, 0)"), std::string::npos) << out;
}

TEST(StereoTexturedMeshExport, TexturedPlyOpensInMeshlab)
{
    if (!VeskTest::haveMeshlab())
        GTEST_SKIP() << "meshlabserver or xvfb-run is not available";
    VeskTest::TempFolder folder("tex_export_mlab");
    const StereoTexturedMesh mesh = smallTexturedMesh();
    ASSERT_TRUE(mesh.exportPLY(folder.dir().string(), "model", true, true));
    int status = 0;
    bool headless = true;
    const std::string log = VeskTest::runMeshlab(folder.path("model.ply"), folder.path("out.ply"), status, headless);
    if (!headless)
        GTEST_SKIP() << "meshlabserver does not run headless here";
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("has 4 vn 2 fn"), std::string::npos) << log;
}
