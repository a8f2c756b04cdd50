// The writer object's repairs and the PLY, STL, OBJ + MTL and COLLADA
// outputs, read back by our readers and opened in the
// readers users open them in: meshlabserver, Open3D and assimp.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"

#include "FormatFixtures.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

using VeskIO::MeshReader;
using VeskIO::MeshWriter;
using VeskTest::LogCapture;
using VeskTest::runCommand;
using VeskTest::TempFolder;

TEST(MeshWriterTest, InvalidVerticesBecomeTheOriginWithOneWarning)
{
    Eigen::MatrixXd v(3, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    v << 1, 5, 0, 7, nan, 6, 0, inf, 3, 7, 0, 1;
    LogCapture log;
    MeshWriter w(true);
    w.setVertices(v);
    EXPECT_EQ(w.getVertices().col(0), Eigen::Vector3d::Zero());
    EXPECT_EQ(w.getVertices().col(1), Eigen::Vector3d(5, 6, 7));
    EXPECT_EQ(w.getVertices().col(3), Eigen::Vector3d::Zero());
    EXPECT_EQ(log.count("Warning: some vertices are invalid "), 1);
    log.clear();
    w.setVertices(Eigen::MatrixXd::Zero(3, 2));
    EXPECT_FALSE(log.contains("invalid"));
}

TEST(MeshWriterTest, InvalidTexCoordsAndNormals)
{
    LogCapture log;
    MeshWriter w(true);
    Eigen::MatrixXf t(2, 2);
    t << std::numeric_limits<float>::infinity(), 0.25f, 0.5f, 0.75f;
    w.setTexCoords(t);
    EXPECT_EQ(w.getTexCoords().col(0), Eigen::Vector2f::Zero());
    EXPECT_EQ(w.getTexCoords().col(1), Eigen::Vector2f(0.25f, 0.75f));
    EXPECT_EQ(log.count("Warning: some texcoords are invalid "), 1);
    Eigen::MatrixXf n(3, 3);
    n << 0, 0, 0, 0, 0, 0, 0, 1e-39f, 2;
    w.setNormals(n);
    EXPECT_NEAR(w.getNormals()(0, 0), 0.57735027f, 1e-7f);
    EXPECT_NEAR(w.getNormals()(2, 1), 0.57735027f, 1e-7f);
    EXPECT_EQ(w.getNormals().col(2), Eigen::Vector3f(0, 0, 2));
}

TEST(MeshWriterTest, PlyPrecisionAndVertexOnlyFiles)
{
    TempFolder dir("meshwriter");
    MeshWriter w(true);
    w.setVertices((Eigen::MatrixXd(3, 1) << 1.0 / 3, 2, 3).finished());
    ASSERT_TRUE(w.writeToPly(dir.path("p.ply"), false));
    const std::string text = TempFolder::read(dir.path("p.ply"));
    EXPECT_NE(text.find("0.333333333333333"), std::string::npos) << text;
    EXPECT_EQ(text.find("element face"), std::string::npos);
    EXPECT_EQ(text.find("comment TextureFile"), std::string::npos);
}

// The PLY bytes of a table of meshes, pinned by their FNV-1a digests as the
// writer wrote them when it still copied its inputs: writing from the
// caller's matrices changes no byte.
TEST(MeshWriterTest, PlyBytesStayAsTheyWere)
{
    const auto digest = [](const std::string& bytes) {
        std::uint64_t h = 1469598103934665603ull;
        for (const unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
        return h;
    };
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    struct Case {
        const char* name;
        bool binary, normals, colours, texCoords, faces, shortNormals;
        std::size_t size;
        std::uint64_t digest;
    } cases[] = {
        {"binary, every attribute", true, true, true, true, true, false, 3382, 0xedec52ee2ee7d0b0ull},
        {"ASCII, every attribute", false, true, true, true, true, false, 5911, 0x02795a0dfd6faa78ull},
        {"binary, colours only", true, false, true, false, true, false, 2408, 0x12f1a8ab7d2a0605ull},
        {"ASCII, vertices only", false, false, false, false, false, false, 2431, 0x744d24aa2b33e774ull},
        {"binary, short normals left out", true, true, false, false, true, true, 2222, 0xd5a2a51f5771f496ull},
    };
    TempFolder dir("meshwriter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshWriter w = VeskIOTest::writerOf(m, c.normals, c.colours, c.texCoords);
        if (c.shortNormals)
            w.setNormals(m.normals.leftCols(5));
        if (!c.faces)
            w.setFaces({});
        if (c.texCoords)
            w.setTextureFile("atlas.png");
        ASSERT_TRUE(w.writeToPly(dir.path("p.ply"), c.binary));
        const std::string bytes = TempFolder::read(dir.path("p.ply"));
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(digest(bytes), c.digest);
    }
}

TEST(MeshWriterTest, StlNeedsNormalsForEveryVertex)
{
    TempFolder dir("meshwriter");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m, false);
    w.setNormals(m.normals.leftCols(3));
    EXPECT_FALSE(w.writeToStl(dir.path("a.stl"), true));
    MeshWriter ok = VeskIOTest::writerOf(m);
    EXPECT_TRUE(ok.writeToStl(dir.path("a.stl"), true));
    EXPECT_EQ(std::filesystem::file_size(dir.path("a.stl")), 84u + 50u * (m.faces.rows() / 3));
}

TEST(MeshWriterTest, ObjMtlFilesNameEachOther)
{
    TempFolder dir("meshwriter");
    std::filesystem::create_directories(dir.path("out"));
    MeshWriter w = VeskIOTest::writerOf(VeskIOTest::sphereMesh(0));
    w.setTextureFile("model.png");
    ASSERT_TRUE(w.writeToObjMtl("model", dir.path("out")));
    const std::string obj = TempFolder::read(dir.path("out/model.obj"));
    EXPECT_NE(obj.find("mtllib model.mtl"), std::string::npos);
    EXPECT_NE(TempFolder::read(dir.path("out/model.mtl")).find("map_Kd model.png"), std::string::npos);
}

// The COLLADA scene as Assimp reads it back: counts, the texture and the
// colours; without texture coordinates for every vertex no texture.
TEST(MeshWriterTest, ColladaTextureOnlyWithCoordinatesForEveryVertex)
{
    TempFolder dir("meshwriter");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m, true, true, false);
    w.setTexCoords(m.texCoords.leftCols(5));
    w.setTextureFile("atlas.png");
    ASSERT_TRUE(w.writeWithAssimp(dir.path("a.dae")));
    EXPECT_EQ(TempFolder::read(dir.path("a.dae")).find("atlas.png"), std::string::npos);
    MeshWriter long_(true);
    long_.setVertices(m.vertices);
    long_.setFaces(m.faces);
    long_.setTexCoords(m.texCoords);
    long_.setTextureFile(std::string(1500, 'a') + ".png");
    ASSERT_TRUE(long_.writeWithAssimp(dir.path("b.dae")));
    const std::string text = TempFolder::read(dir.path("b.dae"));
    EXPECT_NE(text.find(std::string(1023, 'a')), std::string::npos);
    EXPECT_EQ(text.find(std::string(1024, 'a')), std::string::npos);
}

// A point set is handed to Assimp as point primitives with one index per
// face; Assimp's COLLADA exporter writes their positions and colours (and no
// primitive element: COLLADA has none for points).
TEST(MeshWriterTest, ColladaPointSetKeepsItsPositions)
{
    TempFolder dir("meshwriter");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(20);
    MeshWriter w = VeskIOTest::writerOf(c);
    ASSERT_TRUE(w.writeWithAssimp(dir.path("p.dae")));
    const std::string text = TempFolder::read(dir.path("p.dae"));
    EXPECT_NE(text.find("positions-array\" count=\"60\""), std::string::npos) << text;
    EXPECT_NE(text.find("color0-array\" count=\"60\""), std::string::npos) << text;
}

// The file declares the up axis its vertices have: Z_UP for easting,
// northing, height, Y_UP for a model turned for a y-up viewer. Assimp,
// which honours the axis, turns a Z_UP model into its own y-up world, so
// the highest vertex is highest there either way; our reader keeps the
// file's axes.
TEST(MeshWriterTest, ColladaDeclaresTheUpAxisOfItsVertices)
{
    TempFolder dir("meshwriter");
    VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    m.vertices.row(2) *= 5.0; // tall along the up axis
    const Eigen::Vector3d high = m.vertices.rowwise().maxCoeff(), low = m.vertices.rowwise().minCoeff();
    for (const bool yUp : {false, true}) {
        SCOPED_TRACE(yUp ? "y up" : "z up");
        MeshWriter w = VeskIOTest::writerOf(m, true, false, false);
        w.setUpAxisY(yUp);
        const std::string path = dir.path(yUp ? "y.dae" : "z.dae");
        ASSERT_TRUE(w.writeWithAssimp(path));
        const std::string text = TempFolder::read(path);
        EXPECT_NE(text.find(yUp ? "<up_axis>Y_UP</up_axis>" : "<up_axis>Z_UP</up_axis>"), std::string::npos)
            << text.substr(0, 600);

        // The box of the vertices in Assimp's world: for z up, x, z, -y.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_TRUE(scene && scene->mRootNode && scene->mNumMeshes == 1);
        const aiNode* node = scene->mRootNode->FindNode("model");
        ASSERT_TRUE(node);
        aiMatrix4x4 world;
        for (const aiNode* n = node; n; n = n->mParent)
            world = n->mTransformation * world;
        Eigen::Vector3d worldLow = Eigen::Vector3d::Constant(INFINITY), worldHigh = -worldLow;
        for (unsigned int i = 0; i < scene->mMeshes[0]->mNumVertices; ++i) {
            const aiVector3D p = world * scene->mMeshes[0]->mVertices[i];
            worldLow = worldLow.cwiseMin(Eigen::Vector3d(p.x, p.y, p.z));
            worldHigh = worldHigh.cwiseMax(Eigen::Vector3d(p.x, p.y, p.z));
        }
        const Eigen::Vector3d expectedHigh = yUp ? high : Eigen::Vector3d(high.x(), high.z(), -low.y());
        const Eigen::Vector3d expectedLow = yUp ? low : Eigen::Vector3d(low.x(), low.z(), -high.y());
        EXPECT_LT((worldHigh - expectedHigh).norm(), 1e-5) << worldHigh.transpose();
        EXPECT_LT((worldLow - expectedLow).norm(), 1e-5) << worldLow.transpose();

        MeshReader reader;
        ASSERT_TRUE(reader.readWithAssimp(path));
        EXPECT_NEAR(reader.getVertices().row(2).maxCoeff(), high.z(), 1e-5) << "the file's own axes";
    }
}

TEST(MeshWriterTest, ColladaRefusesFacesBeyondTheVertices)
{
    TempFolder dir("meshwriter");
    MeshWriter w(true);
    w.setVertices(Eigen::MatrixXd::Zero(3, 3));
    w.setFaces((MeshWriter::IndexMatrix(3, 1) << 0, 1, 3).finished());
    LogCapture log;
    EXPECT_FALSE(w.writeWithAssimp(dir.path("x.dae")));
    EXPECT_TRUE(log.contains("beyond"));
}

// assimp info on our COLLADA file: the same vertex and face counts, the
// texture named.
TEST(MeshWriterTest, ColladaOpensInAssimpInfo)
{
    int status = 0;
    runCommand("command -v assimp", status);
    if (status != 0)
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    TempFolder dir("meshwriter");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(2);
    MeshWriter w = VeskIOTest::writerOf(m);
    w.setTextureFile("atlas.png");
    ASSERT_TRUE(w.writeWithAssimp(dir.path("m.dae")));
    const std::string info = runCommand("assimp info '" + dir.path("m.dae") + "'", status);
    ASSERT_EQ(status, 0) << info;
    const auto number = [&](const std::string& label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -1L : std::stol(info.substr(at + label.size()));
    };
    EXPECT_EQ(number("Faces:"), m.faces.rows() / 3) << info;
    // Assimp's reader splits vertices per corner unless it joins them.
    EXPECT_GE(number("Vertices:"), m.vertices.cols()) << info;
    EXPECT_NE(info.find("atlas.png"), std::string::npos) << info;
    const std::string joined = runCommand("assimp info '" + dir.path("m.dae") + "' -jiv", status);
    const std::size_t at = joined.find("Vertices:");
    ASSERT_NE(at, std::string::npos) << joined;
    EXPECT_EQ(std::stol(joined.substr(at + 9)), m.vertices.cols()) << joined;
}

// Open3D reads our PLY (binary and ASCII), OBJ and STL files with the same
// counts and positions.
TEST(MeshWriterTest, MeshFilesOpenInOpen3D)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "Open3D's Python module is not installed";
    TempFolder dir("meshwriter");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(2);
    MeshWriter w = VeskIOTest::writerOf(m);
    ASSERT_TRUE(w.writeToPly(dir.path("b.ply"), true));
    ASSERT_TRUE(w.writeToPly(dir.path("a.ply"), false));
    ASSERT_TRUE(w.writeToStl(dir.path("s.stl"), true));
    ASSERT_TRUE(w.writeToObjMtl("o", dir.dir().string()));
    const std::string script = dir.write("check.py", R"(
import sys, open3d as o3d, numpy as np
for name in sys.argv[1:]:
    m = o3d.io.read_triangle_mesh(name)
    v = np.asarray(m.vertices)
    print(name.split('/')[-1], len(v), len(m.triangles), '%.6f %.6f %.6f' % tuple(v.mean(axis=0)), '%.6f' % v[:,0].min())
)");
    int status = 0;
    const std::string out = runCommand(python + " '" + script + "' " + dir.path("b.ply") + " " + dir.path("a.ply") +
                                           " " + dir.path("s.stl") + " " + dir.path("o.obj"),
                                       status);
    ASSERT_EQ(status, 0) << out;
    const Eigen::Vector3d mean = m.vertices.rowwise().mean();
    char line[64];
    const long triangles = m.faces.rows() / 3;
    // STL: per-corner vertices (Open3D's STL reader keeps them); the
    // triangle count and the extent agree for all.
    for (const char* name : {"b.ply", "a.ply", "s.stl", "o.obj"}) {
        std::snprintf(line, sizeof line, "%s ", name);
        const std::size_t at = out.find(line);
        ASSERT_NE(at, std::string::npos) << out;
        long vertices = 0, faces = 0;
        double x, y, z, minX;
        std::sscanf(out.c_str() + at + std::strlen(line), "%ld %ld %lf %lf %lf %lf", &vertices, &faces, &x, &y, &z,
                    &minX);
        EXPECT_EQ(faces, triangles) << name;
        EXPECT_NEAR(minX, m.vertices.row(0).minCoeff(), 1e-5) << name;
        EXPECT_NEAR(x, mean.x(), 1e-5) << name;
        if (std::string(name) != "s.stl")
            EXPECT_EQ(vertices, m.vertices.cols()) << name;
    }
}

TEST(MeshWriterTest, MeshFilesOpenInMeshlab)
{
    if (!VeskTest::haveMeshlab())
        GTEST_SKIP() << "meshlabserver or xvfb-run is not installed";
    TempFolder dir("meshwriter");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(2);
    MeshWriter w = VeskIOTest::writerOf(m);
    ASSERT_TRUE(w.writeToPly(dir.path("b.ply"), true));
    ASSERT_TRUE(w.writeToStl(dir.path("s.stl"), false));
    ASSERT_TRUE(w.writeToObjMtl("o", dir.dir().string()));
    // Debian 12's meshlabserver aborts in its OBJ importer on every OBJ file
    // (see MeshFilesExchangeTest); OBJ is then left to Open3D and assimp.
    int status = 0;
    bool headless = true;
    const std::string probe = dir.write("probe.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const bool objImportWorks =
        VeskTest::runMeshlab(probe, dir.path("probe.ply"), status, headless).find("Assertion") == std::string::npos;
    for (const char* name : {"b.ply", "s.stl", "o.obj"}) {
        if (!objImportWorks && std::string(name) == "o.obj")
            continue;
        const std::string out = dir.path(std::string("out-") + name + ".ply");
        const std::string log = VeskTest::runMeshlab(dir.path(name), out, status, headless);
        if (!headless)
            GTEST_SKIP() << "meshlabserver cannot run without a display here";
        ASSERT_EQ(status, 0) << name << ": " << log;
        MeshReader reader;
        ASSERT_TRUE(reader.read(out, 0)) << name;
        EXPECT_EQ(reader.getFaces().rows(), m.faces.rows()) << name;
        EXPECT_NEAR(reader.getVertices().row(0).minCoeff(), m.vertices.row(0).minCoeff(), 1e-5) << name;
    }
}

} // namespace

// A model at UTM coordinates: Assimp keeps positions and node matrices in
// single precision, yet the file places every vertex and camera within a
// millimetre (read back by our reader, and by Assimp's nodes composed in
// double as viewers compose them); a model near the origin has no offset.
TEST(MeshWriterTest, ColladaAtMapCoordinatesKeepsPositionsToTheMillimetre)
{
    TempFolder dir("meshwriter");
    VeskIOTest::Mesh m = VeskIOTest::sphereMesh(2);
    const Eigen::Vector3d place(512345.678, 3762155.789, 1040.25);
    m.vertices = (m.vertices * 40.0).colwise() + place;
    MeshWriter w = VeskIOTest::writerOf(m, true, false, false);
    VeskIO::ExportCamera camera;
    camera.name = "IMG_1";
    camera.centre = place + Eigen::Vector3d(12.345, -67.891, 80.123);
    camera.horizontalFieldOfView = 1.0;
    w.setCameras({camera});
    ASSERT_TRUE(w.writeWithAssimp(dir.path("utm.dae")));

    MeshReader reader;
    ASSERT_TRUE(reader.readWithAssimp(dir.path("utm.dae")));
    const Eigen::MatrixXd& read = reader.getVertices();
    ASSERT_EQ(read.cols(), m.vertices.cols());
    double worst = 0.0;
    for (Eigen::Index i = 0; i < read.cols(); ++i)
        worst = std::max(worst, (m.vertices.colwise() - read.col(i)).colwise().norm().minCoeff());
    EXPECT_LT(worst, 1e-3);

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(dir.path("utm.dae"), 0);
    ASSERT_TRUE(scene && scene->mRootNode);
    const aiNode* node = scene->mRootNode->FindNode("IMG_1");
    ASSERT_TRUE(node);
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const aiNode* n = node; n; n = n->mParent)
        centre = Eigen::Vector3d(n->mTransformation.a4, n->mTransformation.b4, n->mTransformation.c4) + centre;
    EXPECT_LT((centre - camera.centre).norm(), 1e-3);

    const VeskIOTest::Mesh near = VeskIOTest::sphereMesh(1);
    MeshWriter local = VeskIOTest::writerOf(near, true, false, false);
    ASSERT_TRUE(local.writeWithAssimp(dir.path("local.dae")));
    const aiScene* localScene = importer.ReadFile(dir.path("local.dae"), 0);
    ASSERT_TRUE(localScene && localScene->mRootNode);
    const aiNode* model = localScene->mRootNode->FindNode("model");
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->mTransformation.IsIdentity());
}
