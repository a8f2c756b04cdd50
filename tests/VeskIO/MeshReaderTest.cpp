// The reader container and its dispatch by extension, and the PLY, OBJ and
// COLLADA readers.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"

#include "FormatFixtures.h"
#include "Platform/ChildProcess.h"
#include "VeskIO/ScannerPlugin.h"
#include "VeskIO/ModelReply.h"
#include "support/LogCapture.h"
#include "support/Reproducers.h"
#include "support/TempFolder.h"

#include <CImg.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using VeskIO::MeshReader;
using VeskIO::MeshWriter;
using VeskTest::LogCapture;
using VeskTest::TempFolder;

TEST(MeshReaderTest, ConstructsEmpty)
{
    // A reader that has read nothing gives empty containers, so later tests can tell a refused
    // read from a good one by the sizes.
    MeshReader reader("/tmp/x/", nullptr);
    EXPECT_EQ(reader.getVertices().size(), 0);
    EXPECT_EQ(reader.getNormals().size(), 0);
    EXPECT_EQ(reader.getColors().size(), 0);
    EXPECT_EQ(reader.getTexCoords().size(), 0);
    EXPECT_EQ(reader.getFaces().size(), 0);
    EXPECT_EQ(reader.getIntensities().size(), 0);
    EXPECT_TRUE(reader.getTextureFile().empty());
    EXPECT_TRUE(reader.getTextureImage().is_empty());
    EXPECT_EQ(reader.getScanPose().size(), 0);
}

TEST(MeshReaderTest, SupportedExtensionsInTheirOrder)
{
    // The order is part of the check: the dispatch test below pairs its rows with this list by
    // index.
    const std::vector<std::string> expected = {"ply", "las", "ptx", "txt", "obj", "e57", "collada", "xml", "dae", "stl",
                                               "fbx", "pts", "xyz", "fls", "fws", "zfs", "rdb", "rdbx", "dp"};
    EXPECT_EQ(MeshReader::supportedExtensions(), expected);
}

TEST(MeshReaderTest, ExtensionOfPaths)
{
    // The extension runs from the last dot of the last path component and is lower-cased. A dot in
    // a folder name does not count, and a name ending in a dot has none. The name ".ply" is all
    // extension here, unlike in std::filesystem, which finds none in it.
    const std::pair<const char*, const char*> table[] = {
        {"Scan.PLY", ".ply"}, {"scan.Ply", ".ply"}, {"scan.PlY.bak", ".bak"}, {"ply", ""},
        {".ply", ".ply"}, {"dir.x/model", ""}, {"model.tar.ply", ".ply"}, {"a/b/.", ""},
        {"a/..", ""}, {"", ""}, {"x.rdbxx", ".rdbxx"}, {"C:\\scans\\A.DAE", ".dae"}};
    for (const auto& row : table)
        EXPECT_EQ(MeshReader::extensionOf(row.first), row.second) << row.first;
}

// Every listed extension reaches its reader: each reader's trace in the log
// when it is handed a file it cannot read.
TEST(MeshReaderTest, DispatchTableSendsEveryExtensionToItsReader)
{
    TempFolder dir("meshreader");
    struct Row {
        const char* extension;
        const char* trace; // a line only that reader writes; empty: none
        int count;         // scanCount of this file
    };
    // The rows follow the order of supportedExtensions(). An empty trace skips the log check for
    // that row, which then still has to fail with a reason. The zfs, rdb and rdbx rows expect that
    // their libraries cannot be loaded where the tests run.
    const Row table[] = {
        {"ply", "", 1},
        {"las", "[MeshReaderLas]", 1},
        {"ptx", "MeshReaderPtx", 0},
        {"txt", "Estimated points: ", 1},
        {"obj", "No Vertices found in obj file.", 1},
        {"e57", "[MeshReaderE57]", 1},
        {"collada", "", 1},
        {"xml", "", 1},
        {"dae", "", 1},
        {"stl", "", 1},
        {"fbx", "", 1},
        {"pts", "Estimated points: ", 1},
        {"xyz", "Estimated points: ", 1},
        {"fls", "[MeshReaderFaro] Unable to load the file!", 1},
        {"fws", "[MeshReaderFaro] Unable to load the file!", 1},
        {"zfs", "could not load libVeskZF.so (1)", -1},
        {"rdb", "could not load libVeskRiegl.so (1)", -1},
        {"rdbx", "could not load libVeskRiegl.so (1)", -1},
        {"dp", "", 7}, // the test plug-in, which refuses this file
    };
    // Stops here if an extension was added without a row, since the loop uses one index for both
    // lists.
    ASSERT_EQ(std::size(table), MeshReader::supportedExtensions().size());
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const Row& row = table[i];
        EXPECT_EQ(row.extension, MeshReader::supportedExtensions()[i]);
        // The same text goes out under each extension, so the differing log lines come from the
        // choice of reader and not from the content.
        const std::string path = dir.write(std::string("bad.") + row.extension, "bad\nnot a model x\n");
        LogCapture log;
        MeshReader reader;
        EXPECT_FALSE(reader.read(path, 0)) << row.extension;
        EXPECT_FALSE(reader.problem().empty()) << row.extension;
        if (*row.trace)
            EXPECT_TRUE(log.contains(row.trace)) << row.extension << ": " << log.text();
        // A count says little about whether a file can be read: this one gives 1 for most formats,
        // 0 for ptx, -1 where the library does not load, and 7 from the test plug-in.
        EXPECT_EQ(reader.scanCount(path), row.count) << row.extension;
    }
}

TEST(MeshReaderTest, UnlistedExtensionsAreRefusedSilently)
{
    TempFolder dir("meshreader");
    MeshWriter writer(true);
    // The files hold a real point cloud, as the second loop shows by reading it under other names.
    // So it is the name alone that makes the first loop's reads fail.
    writer.setVertices(Eigen::MatrixXd::Random(3, 5));
    for (const char* name : {"scan.PlY.bak", "ply", "x.rdbxx", "noextension"}) {
        const std::string path = dir.path(name);
        ASSERT_TRUE(writer.writeToPly(path, false));
        LogCapture log;
        MeshReader reader;
        EXPECT_FALSE(reader.read(path, 0)) << name;
        // An unlisted name counts as one scan although read refuses it.
        EXPECT_EQ(reader.scanCount(path), 1) << name;
        EXPECT_TRUE(log.text().empty()) << log.text();
    }
    // Case does not matter, and a name that is only an extension is accepted too.
    for (const char* name : {"Scan.PLY", "scan.Ply", ".ply"}) {
        const std::string path = dir.path(name);
        ASSERT_TRUE(writer.writeToPly(path, true));
        MeshReader reader;
        EXPECT_TRUE(reader.read(path, 0)) << name;
        EXPECT_EQ(reader.getVertices().cols(), 5);
    }
}

TEST(MeshReaderTest, CountsOfMissingFiles)
{
    MeshReader reader;
    // A missing LAS file gives -1, where the other formats here answer 1. A positive count is
    // therefore no proof that the file exists; the reads below are what fail.
    EXPECT_EQ(reader.scanCount("/nonexistent/a.las"), -1);
    EXPECT_EQ(reader.scanCount("/nonexistent/a.ply"), 1);
    EXPECT_EQ(reader.scanCount("/nonexistent/a.ptx"), 1);
    EXPECT_EQ(reader.scanCount("/nonexistent/a.e57"), 1);
    EXPECT_EQ(reader.scanCount("/nonexistent/a.obj"), 1);
    for (const char* name : {"a.ply", "a.las", "a.ptx", "a.obj", "a.e57", "a.dae", "a.txt"})
        EXPECT_FALSE(reader.read(std::string("/nonexistent/") + name, 0)) << name;
}

TEST(MeshReaderTest, PlyPointCloudHasNoFaces)
{
    TempFolder dir("meshreader");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(50);
    // Colours on, intensities off; normals stay off by default.
    MeshWriter w = VeskIOTest::writerOf(c, true, false);
    ASSERT_TRUE(w.writeToPly(dir.path("c.ply"), true));
    MeshReader reader;
    reader.getFaces().resize(3, 1); // from an earlier read
    ASSERT_TRUE(reader.read(dir.path("c.ply"), 0));
    // Reading a PLY without faces clears what the reader held, so a reused reader does not pair
    // old triangles with new points. The COLLADA test further down shows a reader that leaves them
    // alone.
    EXPECT_EQ(reader.getFaces().rows(), 0);
    // The default tolerance for doubles is relative, about 1e-12. Coordinates near 4000000 pass it
    // only if they were never rounded to float.
    EXPECT_TRUE(reader.getVertices().isApprox(c.vertices));
    EXPECT_EQ(reader.getColors(), c.colors);
}

TEST(MeshReaderTest, PlyTrianglesInOneColumnAndTheTextureFile)
{
    TempFolder dir("meshreader");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m);
    // A folder and a space in the name: both must come back unchanged.
    w.setTextureFile("textures/atlas 1.png");
    ASSERT_TRUE(w.writeToPly(dir.path("m.ply"), false));
    MeshReader reader;
    // The second argument is 4 here and 0 in most tests; a PLY is read either way.
    ASSERT_TRUE(reader.read(dir.path("m.ply"), 4));
    // Faces come as one column with three rows per triangle, the form the writer takes, so the two
    // matrices compare directly.
    EXPECT_EQ(reader.getFaces().rows(), m.faces.rows());
    EXPECT_EQ(reader.getFaces().cols(), 1);
    EXPECT_EQ(reader.getFaces(), m.faces);
    EXPECT_EQ(reader.getTextureFile(), "textures/atlas 1.png");
    EXPECT_TRUE(reader.getTexCoords().isApprox(m.texCoords, 1e-5f));
    EXPECT_TRUE(reader.getNormals().isApprox(m.normals, 1e-5f));
    // Near 12, the largest x of the sphere, floats are about 1e-6 apart. A bound of 1e-12 thus
    // holds only if the file keeps doubles, while the float attributes above get 1e-5.
    EXPECT_LT((reader.getVertices() - m.vertices).cwiseAbs().maxCoeff(), 1e-12);
}

// One triangle is a mesh; a file without a vertex is refused with its
// reason.
TEST(MeshReaderTest, ObjOfOneTriangleIsReadAndOneWithoutVerticesSaysSo)
{
    TempFolder dir("meshreader");
    std::ofstream(dir.path("three.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::ofstream(dir.path("four.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";
    std::ofstream(dir.path("none.obj")) << "# no vertex\no empty\n";
    // One reader serves all three files, so the last check also shows that an earlier success does
    // not hide a later failure.
    MeshReader reader;
    EXPECT_TRUE(reader.read(dir.path("three.obj"), 3)) << reader.problem();
    // OBJ counts vertices from 1 and the faces are stored flat: one triangle gives 3 rows, the two
    // of four.obj give 6.
    EXPECT_EQ(reader.getFaces().rows(), 3);
    EXPECT_TRUE(reader.read(dir.path("four.obj"), 3));
    EXPECT_EQ(reader.getFaces().rows(), 6);
    // Asked before the failing read, because a good read leaves no problem text.
    EXPECT_TRUE(reader.problem().empty());
    EXPECT_FALSE(reader.read(dir.path("none.obj"), 0));
    EXPECT_EQ(reader.problem(), "no vertex (\"v x y z\" line) in the file");
}

TEST(MeshReaderTest, ObjWithMaterialRoundTrip)
{
    TempFolder dir("meshreader");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m);
    w.setTextureFile("model.png");
    // Takes a base name and a folder, and the mesh ends up in model.obj there, which is read next.
    ASSERT_TRUE(w.writeToObjMtl("model", dir.dir().string()));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("model.obj"), 0));
    EXPECT_EQ(reader.getTextureFile(), "model.png");
    // The written mesh's vertices stay shared, as PLY keeps them.
    EXPECT_EQ(reader.getVertices().cols(), m.vertices.cols());
    ASSERT_EQ(reader.getFaces().rows(), m.faces.rows());
    // Compares corner by corner through both index lists, because the reader may number the
    // vertices differently. Corner i must have the same position and texture coordinate in both
    // meshes, whatever its index.
    for (Eigen::Index i = 0; i < m.faces.rows(); ++i) {
        const Eigen::Index v = reader.getFaces()(i);
        EXPECT_LT((reader.getVertices().col(v) - m.vertices.col(m.faces(i))).norm(), 1e-5);
        EXPECT_LT((reader.getTexCoords().col(v) - m.texCoords.col(m.faces(i))).norm(), 1e-5);
    }
}

// Vertex colours after the positions, as Open3D and assimp write them.
TEST(MeshReaderTest, ObjVertexColoursAreRead)
{
    TempFolder dir("meshreader");
    // Four vertices of six numbers each, the last three being red, green and blue in 0..1.
    std::ofstream(dir.path("rgb.obj")) << "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nv 1 1 0 0.5 0.5 0.5\n"
                                          "f 1 2 3\nf 2 4 3\n";
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("rgb.obj"), 0)) << reader.problem();
    ASSERT_EQ(reader.getVertices().cols(), 4);
    ASSERT_EQ(reader.getColors().cols(), 4);
    EXPECT_EQ(reader.getColors().col(1).cast<int>(), Eigen::Vector3i(0, 255, 0));
    // 0.5 * 255 = 127.5 is rounded up to 128 here. The COLLADA test below expects 127 for the same
    // 0.5.
    EXPECT_EQ(reader.getColors().col(3).cast<int>(), Eigen::Vector3i(128, 128, 128));
}

// STL as the program, other tools and hand-written ASCII files give it:
// the corners STL stores per triangle are welded back into the mesh's
// vertices, as many as its PLY holds, with unit normals.
TEST(MeshReaderTest, BinaryAndAsciiStlAreRead)
{
    TempFolder dir("meshreader");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m);
    // The PLY of the same mesh supplies the vertex count to compare with, because it keeps shared
    // vertices shared.
    ASSERT_TRUE(w.writeToPly(dir.path("m.ply"), true));
    MeshReader ply;
    ASSERT_TRUE(ply.read(dir.path("m.ply"), 0)) << ply.problem();
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        const std::string path = dir.path(binary ? "b.stl" : "a.stl");
        ASSERT_TRUE(w.writeToStl(path, binary));
        MeshReader reader;
        ASSERT_TRUE(reader.read(path, 0)) << reader.problem();
        ASSERT_EQ(reader.getFaces().rows(), m.faces.rows());
        // Without welding there would be one vertex per corner, as many as the face list has rows.
        EXPECT_EQ(reader.getVertices().cols(), ply.getVertices().cols());
        // Welding renumbers the vertices, so positions are compared through the indices. This also
        // shows that the triangles keep their order and their corners' order in both forms of STL.
        for (Eigen::Index i = 0; i < m.faces.rows(); ++i)
            EXPECT_LT((reader.getVertices().col(reader.getFaces()(i)) - m.vertices.col(m.faces(i))).norm(), 1e-5);
        // STL stores one normal per triangle, yet the reader has to give one per welded vertex.
        // The ASSERT keeps the loop below within the matching columns.
        ASSERT_EQ(reader.getNormals().cols(), reader.getVertices().cols());
        for (Eigen::Index v = 0; v < reader.getNormals().cols(); ++v)
            EXPECT_NEAR(reader.getNormals().col(v).norm(), 1.0f, 1e-5f) << v;
    }
    // The smallest complete ASCII file: one triangle with its normal.
    std::ofstream(dir.path("hand.stl")) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                           "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("hand.stl"), 0)) << reader.problem();
    EXPECT_EQ(reader.getFaces().rows(), 3);
    // The extension brings this text to the STL reader, so the refusal depends on the content.
    std::ofstream(dir.path("junk.stl")) << "not a mesh";
    EXPECT_FALSE(reader.read(dir.path("junk.stl"), 0));
    EXPECT_FALSE(reader.problem().empty());
}

// A COLLADA file with two meshes: quads with colours first, then triangles.
const char* kTwoMeshes = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="quads" name="quads"><mesh>
      <source id="qp"><float_array id="qpa" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array>
        <technique_common><accessor source="#qpa" count="4" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
      <source id="qc"><float_array id="qca" count="12">1 0.5 0 1 0.5 0 1 0.5 0 1 0.5 0</float_array>
        <technique_common><accessor source="#qca" count="4" stride="3"><param name="R" type="float"/><param name="G" type="float"/><param name="B" type="float"/></accessor></technique_common></source>
      <vertices id="qv"><input semantic="POSITION" source="#qp"/></vertices>
      <polylist count="1"><input semantic="VERTEX" source="#qv" offset="0"/><input semantic="COLOR" source="#qc" offset="0"/><vcount>4</vcount><p>0 1 2 3</p></polylist>
    </mesh></geometry>
    <geometry id="tri" name="tri"><mesh>
      <source id="tp"><float_array id="tpa" count="9">0 0 5 1 0 5 0 1 5</float_array>
        <technique_common><accessor source="#tpa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
      <vertices id="tv"><input semantic="POSITION" source="#tp"/></vertices>
      <triangles count="1"><input semantic="VERTEX" source="#tv" offset="0"/><p>0 1 2</p></triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes><visual_scene id="s">
    <node id="a"><instance_geometry url="#quads"/></node>
    <node id="b"><instance_geometry url="#tri"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

TEST(MeshReaderTest, ColladaFirstMeshOfQuadsIsAPointSet)
{
    TempFolder dir("meshreader");
    // The three COLLADA extensions, and one of them in capitals, must give the same result.
    for (const char* name : {"two.dae", "two.DAE", "two.collada", "two.xml"}) {
        const std::string path = dir.write(name, kTwoMeshes);
        MeshReader reader;
        // A recognisable old value, to show whether the read touches the faces.
        reader.getFaces().setConstant(3, 1, 7u);
        ASSERT_TRUE(reader.read(path, 0)) << name;
        // Four vertices belong to the quad; the triangle of the second mesh would give three, and
        // both together seven.
        EXPECT_EQ(reader.getVertices().cols(), 4) << name;
        EXPECT_EQ(reader.getVertices()(2, 0), 0.0); // the first mesh, not the triangle at z = 5
        // The quad gives no triangles, and the 3 rows are those set before the read. After such a
        // file, a reused reader still holds the faces of its earlier model.
        EXPECT_EQ(reader.getFaces().rows(), 3);     // untouched
        ASSERT_EQ(reader.getColors().cols(), 4);
        // 0.5 * 255 = 127.5 is cut to 127, where the OBJ reader rounds up to 128.
        EXPECT_EQ(reader.getColors().col(0), (MeshReader::ByteMatrix(3, 1) << 255, 127, 0).finished());
    }
}

TEST(MeshReaderTest, ColladaRoundTripOfATexturedMesh)
{
    TempFolder dir("meshreader");
    const VeskIOTest::Mesh m = VeskIOTest::sphereMesh(1);
    MeshWriter w = VeskIOTest::writerOf(m);
    w.setTextureFile("atlas.png");
    ASSERT_TRUE(w.writeWithAssimp(dir.path("m.dae")));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("m.dae"), 0));
    ASSERT_EQ(reader.getFaces().rows(), m.faces.rows());
    EXPECT_EQ(reader.getTextureFile(), "atlas.png");
    // The corners share the written vertices again (assimp's reader makes
    // one per corner until identical ones are joined).
    EXPECT_EQ(reader.getVertices().cols(), m.vertices.cols());
    // Vertex numbers may change on the way through the file, so each corner is looked up in both
    // meshes. Position, texture coordinate and normal must agree at the same corner, which fails
    // if vertices were joined that differ in one of them.
    const auto& v = reader.getVertices();
    const auto& f = reader.getFaces();
    for (Eigen::Index i = 0; i < f.rows(); ++i) {
        EXPECT_LT((v.col(f(i)) - m.vertices.col(m.faces(i))).norm(), 1e-5);
        EXPECT_LT((reader.getTexCoords().col(f(i)) - m.texCoords.col(m.faces(i))).norm(), 1e-5);
        EXPECT_LT((reader.getNormals().col(f(i)) - m.normals.col(m.faces(i))).norm(), 1e-5);
    }
}

TEST(MeshReaderTest, UnrecognisedXmlIsRefused)
{
    TempFolder dir("meshreader");
    // Well-formed XML under a listed extension: it reaches the COLLADA reader and is refused for
    // its content.
    const std::string path = dir.write("settings.xml", "<?xml version=\"1.0\"?><Settings><a>1</a></Settings>\n");
    MeshReader reader;
    EXPECT_FALSE(reader.read(path, 0));
    EXPECT_EQ(reader.getVertices().size(), 0);
}

TEST(MeshReaderTest, ColladaThatAssimpCannotReadSafelyIsRefusedWithALogLine)
{
    // (text replaced, the log line's words)
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{"id=\"tpa\" count=\"9\"", "id=\"tpa\""}, "a float_array without a valid count"},
        {{"id=\"tpa\" count=\"9\"", "id=\"tpa\" count=\"nine\""}, "a float_array without a valid count"},
        {{"<p>0 1 2</p>", "<p>0 1 2x</p>"}, "an index list <p> holds a word"},
        {{"<vcount>4</vcount>", "<vcount>-4</vcount>"}, "an index list <vcount> holds a word"},
        {{"count=\"9\">0 0 5", "count=\"8\">0 0 5"}, "a float_array holds 9 values where its count says 8"},
        {{"source=\"#tpa\" count=\"3\"", "source=\"#tpa\" count=\"4\""},
         "an accessor reads 4 x 3 values of an array of 9"},
        {{"source=\"#tv\"", "source=\"#nowhere\""}, "an <input> names the missing source \"#nowhere\""},
        {{"<vcount>4</vcount>", ""}, "a <polylist> without its <vcount>"},
    };
    TempFolder dir("meshreader");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.second);
        // Starts from the intact text each time, so a file has just one defect. Several cases
        // damage only the second mesh, which a good read does not even return: the whole file is
        // refused all the same.
        std::string bad = kTwoMeshes;
        // The searched text has to occur in kTwoMeshes. If an edit there removes it, find gives
        // npos and replace throws std::out_of_range, which fails the test instead of passing an
        // undamaged file.
        bad.replace(bad.find(c.first.first), c.first.first.size(), c.first.second);
        const std::string path = dir.write("bad.dae", bad);
        VeskTest::LogCapture log;
        MeshReader reader;
        EXPECT_FALSE(reader.read(path, 0));
        EXPECT_TRUE(log.contains(c.second)) << log.text();
        // The same words must reach problem(), so log and caller get one explanation.
        EXPECT_NE(reader.problem().find(c.second), std::string::npos) << reader.problem();
    }
}

// Files that took the reading library down, found by fuzzing: each read
// ends in a refusal that says why, and the reader keeps what it held.
TEST(MeshReaderTest, ModelFilesThatCrashTheLibraryAreRefusedWithTheReason)
{
    // target and name select the stored input, file is the name it is read under, and reason is a
    // part of the expected text. The fbx rows expect the signal that ended the model reader,
    // reported as an ordinary refusal. The COLLADA rows expect the words of a check on the
    // document, so there the file is refused before a signal can occur.
    const struct {
        const char* target;
        const char* name;
        const char* file;
        const char* reason;
    } cases[] = {
        {"fbx", "fbx-model-parent-of-itself-stack-overflow", "m.fbx",
         "the model reader stopped on signal 11 (Segmentation fault) reading m.fbx"},
        {"fbx", "fbx-binary-offset-before-start-abort", "m.FBX", "stopped on signal 6 (Aborted)"},
        {"fbx", "fbx-ascii-geometry-null-read-segv", "m.fbx", "stopped on signal 11"},
        {"collada", "collada-float-array-count-0-with-values-segv", "m.dae",
         "a float_array holds 8 values where its count says 0"},
        {"collada", "collada-vertices-input-missing-source-segv", "m.dae", "a <polylist> without its <vcount>"},
        // Other importers' text: only COLLADA is read from these names.
        {"collada_xml", "xml-csm-order-without-points-19.5GB", "m.xml",
         "the file is not a COLLADA document (its root element is <a>)"},
        {"collada_xml", "xml-ase-face-without-vertices-segv", "m.collada", "not a COLLADA document"},
    };
    TempFolder dir("meshreader");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = VeskTest::reproducerBytes(c.target, c.name);
        // An empty input would be refused as well, for another reason, so it must not get as far
        // as the read.
        ASSERT_FALSE(bytes.empty());
        MeshReader reader;
        // Stands for an earlier model; the two columns are looked for after the refusal.
        reader.getVertices().setConstant(3, 2, 7.0);
        EXPECT_FALSE(reader.read(dir.write(c.file, bytes), 0));
        EXPECT_NE(reader.problem().find(c.reason), std::string::npos) << reader.problem();
        // A refused read leaves the previous vertices in place, so a caller has to go by the
        // result of read and not by whether there are vertices.
        EXPECT_EQ(reader.getVertices().cols(), 2);
    }
}

// The model reader keeps to the memory it is given: a model that needs more
// is refused in words, and the same model reads within a larger limit.
TEST(MeshReaderTest, TheModelReaderRefusesAModelBeyondItsMemory)
{
    TempFolder dir("meshreader");
    // Builds a binary STL by hand: 80 header bytes, a 4-byte count, then 50 bytes per triangle,
    // which makes 5000084 bytes for 100000 triangles.
    std::string stl(80, '\0');
    const std::uint32_t triangles = 100000;
    stl.append(reinterpret_cast<const char*>(&triangles), 4);
    for (std::uint32_t i = 0; i < triangles; ++i) {
        // The normal (0, 0, 1) and the corners (x, 0, 0), (x + 1, 0, 0) and (x, 1, 0). Floats hold
        // whole numbers of this size exactly, so no two triangles coincide.
        const float x = float(i), record[12] = {0, 0, 1, x, 0, 0, x + 1, 0, 0, x, 1, 0};
        stl.append(reinterpret_cast<const char*>(record), sizeof record);
        // Two attribute bytes close each record; without them the following triangles would be
        // read out of step.
        stl.append(2, '\0');
    }
    const std::string path = dir.write("big.stl", stl);
    // Starts the helper program directly, which lets the test choose the memory limit itself.
    const std::string reader = VeskIO::programFolder() + "vesk-model-reader";
    // Limits in bytes, as text because they are passed on the command line: the first is too small
    // for this model, the second ample.
    for (const char* memory : {"30000000", "2000000000"}) {
        SCOPED_TRACE(memory);
        const Platform::ChildProcess::Outcome outcome =
            Platform::ChildProcess::run(reader, {memory, "60", path}, std::chrono::seconds(60), 1u << 30);
        // Exit status 0 is expected for both limits. A refusal travels inside the reply, so the
        // status alone does not tell whether there is a model.
        ASSERT_EQ(outcome.end, Platform::ChildProcess::End::Exited) << outcome.problem;
        EXPECT_EQ(outcome.status, 0);
        MeshReader mesh;
        std::string reason, malformed;
        // Unpacks the program's output into mesh. A refusal comes back in reason, and a reply that
        // cannot be understood in malformed, which must stay empty in both rounds.
        const bool read = VeskIO::ModelReply::read(outcome.output, mesh, reason, malformed);
        EXPECT_TRUE(malformed.empty()) << malformed;
        // The first digit tells the two limits apart: 3 is the small one.
        if (memory[0] == '3') {
            EXPECT_FALSE(read);
            // 30000000 bytes are 28.6 MB of 1048576 bytes, given as 29.
            EXPECT_EQ(reason, "the model needs more than the model reader's 29 MB of memory");
        } else {
            EXPECT_TRUE(read) << reason;
            // Three indices per triangle, 300000 in all.
            EXPECT_EQ(mesh.getFaces().size(), 3 * triangles);
        }
    }
}

TEST(MeshReaderTest, PtxThenLasKeepsThePtxColoursForPointFormatsWithout)
{
    TempFolder dir("meshreader");
    // Two columns and one row, then the scanner's position and axes, a 4 x 4 identity matrix, and
    // two points given as x y z, intensity and red green blue.
    std::ofstream(dir.path("a.ptx")) << "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
                                        "1 2 3 0.5 10 20 30\n4 5 6 0.25 40 50 60\n";
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("a.ptx"), 0));
    ASSERT_EQ(reader.getColors().cols(), 2);
    // A LAS file of point format 0 (no colour), made from the writer's
    // format-2 file with its format byte and record length changed.
    MeshWriter w(true);
    // Filled row by row, so the points are (7, 0, 0) and (8, 0, 0). There are two, as in the PTX
    // file, so the old colours still match in number.
    w.setVertices((Eigen::MatrixXd(3, 2) << 7, 8, 0, 0, 0, 0).finished());
    ASSERT_TRUE(w.writeToLas(dir.path("b.las"), Eigen::Vector3d::Zero(), Eigen::Vector3d::Constant(0.001)));
    std::string bytes = TempFolder::read(dir.path("b.las"));
    // Byte 104 is the point format. Format 0 needs only 20 bytes, so the colour fields of the
    // written records now count as extra bytes.
    bytes[104] = 0;
    // Records stay 26 bytes long: 6 extra bytes each.
    dir.write("b.las", bytes);
    ASSERT_TRUE(reader.read(dir.path("b.las"), 0));
    // The vertices come from the LAS file: x of its second point.
    EXPECT_EQ(reader.getVertices()(0, 1), 8.0);
    EXPECT_EQ(reader.getColors().cols(), 2);
    // Red of the second PTX point. A LAS file without colours leaves the reader's colours as they
    // were, so a reused reader can hold colours from one file and vertices from another.
    EXPECT_EQ(reader.getColors()(0, 1), 40);
}

} // namespace
