// STL and OBJ+MTL writers and the OBJ reader: exact bytes, shape checks,
// full disks, damaged input, and files exchanged with meshlab and Open3D.
#include <gtest/gtest.h>

#include "VeskCore/Utils/MeshFileReader.h"
#include "VeskCore/Utils/ObjFileReader.h"
#include "VeskCore/Utils/ObjMtlMeshWriter.h"
#include "VeskCore/Utils/STLMeshWriter.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/MeshShapes.h"
#include "support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using VeskCore::ObjMtlMeshWriter;
using VeskCore::STLMeshWriter;
using VeskTest::TempFolder;

namespace {

// Mesh in the layout the writers take: one column per vertex in each matrix but indexes, where
// every three successive rows form a triangle. A matrix left empty stands for an attribute that is
// not there.
struct Soup {
    Eigen::MatrixXd vertices;
    Eigen::MatrixXi indexes; // one column of 3T
    Eigen::MatrixXf normals;
    Eigen::MatrixXf texCoords;
};

// A shape as the exporters hand it over: double positions, an index column
// and unit vertex normals (the outward direction from the shape's centre).
Soup soupOf(const VeskTest::Shape& s)
{
    Soup out;
    out.vertices = s.vertices.cast<double>();
    // The map views the shape's triangle storage as one long column, in storage order, so the
    // corners of a triangle stay next to each other. The cast is evaluated into out.indexes, which
    // therefore owns its values and does not depend on s afterwards.
    out.indexes = Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>>(s.triangles.data(), s.triangles.size())
                      .cast<int>();
    const Eigen::Vector3f centre = s.vertices.rowwise().mean();
    out.normals = (s.vertices.colwise() - centre).colwise().normalized();
    out.texCoords.resize(2, s.vertices.cols());
    // A unit normal's components lie in -1..1, so the coordinates fall in 0.1..0.9: a component of
    // -1 gives 0.1, and 1 gives 0.9.
    for (Eigen::Index i = 0; i < s.vertices.cols(); ++i)
        out.texCoords.col(i) << 0.5f + 0.4f * out.normals(0, i), 0.5f + 0.4f * out.normals(1, i);
    return out;
}

// Triangle (0, 0, 0), (1, 0, 0), (0, 1, -2.5) with every vertex normal set to (0, 0, 1). The
// geometric normal would point along (0, 2.5, 1), so a facet normal of (0, 0, 1) in the output
// shows that it was taken from the vertex normals and not from the positions.
Soup oneTriangle()
{
    Soup t;
    t.vertices.resize(3, 3);
    // The comma initialiser fills row by row, so each line holds one axis and each vertex is read
    // downwards as a column.
    t.vertices << 0, 1, 0, //
        0, 0, 1,           //
        0, 0, -2.5;
    t.indexes.resize(3, 1);
    t.indexes << 0, 1, 2;
    t.normals = Eigen::MatrixXf::Zero(3, 3);
    t.normals.row(2).setConstant(1);
    return t;
}

// Sets all three matrices because the STL writer refuses a mesh without one normal per vertex.
STLMeshWriter stlWriter(const Soup& s)
{
    STLMeshWriter w;
    w.setVertices(s.vertices);
    w.setIndexes(s.indexes);
    w.setNormals(s.normals);
    return w;
}

// Attributes that are switched off are never set, which is how the tests reach each form of face
// line. An empty texture name makes the writer use its plain material, Material_Global.
ObjMtlMeshWriter objWriter(const Soup& s, bool normals, bool texCoords, const std::string& texture = "")
{
    ObjMtlMeshWriter w;
    w.setVertices(s.vertices);
    w.setIndexes(s.indexes);
    if (normals)
        w.setNormals(s.normals);
    if (texCoords)
        w.setTexCoords(s.texCoords);
    w.setTextureFile(texture);
    return w;
}

} // namespace

TEST(STLMeshWriterTest, ShapeChecksReportEveryProblemAndWriteNothing)
{
    TempFolder folder("vesk_stl");
    const Soup t = oneTriangle();
    struct Case {
        const char* what;
        Eigen::MatrixXd vertices;
        Eigen::MatrixXi indexes;
        Eigen::MatrixXf normals;
        std::vector<const char*> messages;
    };
    Eigen::MatrixXi outOfRange = t.indexes;
    // Three vertices allow the indexes 0 to 2, so 3 is the first value out of range.
    outOfRange(2) = 3;
    // The first four cases break one input each and expect its message; the last breaks all three
    // and expects three messages, so the checks must not stop at the first failure.
    const Case cases[] = {
        {"no normals", t.vertices, t.indexes, Eigen::MatrixXf(), {"Normals not set or bad format in STLWriter"}},
        {"normals per triangle", t.vertices, t.indexes, Eigen::MatrixXf::Zero(3, 1), {"Normals not set or bad format in STLWriter"}},
        {"4 indexes", t.vertices, Eigen::MatrixXi::Zero(4, 1), t.normals, {"Indexes not set or bad format in STLWriter"}},
        {"index out of range", t.vertices, outOfRange, t.normals, {"Indexes not set or bad format in STLWriter"}},
        {"nothing set",
         Eigen::MatrixXd(),
         Eigen::MatrixXi(),
         Eigen::MatrixXf(),
         {"Vertices not set or bad format in STLWriter", "Indexes not set or bad format in STLWriter",
          "Normals not set or bad format in STLWriter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        STLMeshWriter w;
        w.setVertices(c.vertices);
        w.setIndexes(c.indexes);
        w.setNormals(c.normals);
        // Created anew for each case, so the count of exactly one per message belongs to this
        // write alone.
        VeskTest::LogCapture log;
        EXPECT_FALSE(w.write(folder.path("x.stl"), true));
        EXPECT_FALSE(fs::exists(folder.path("x.stl")));
        for (const char* m : c.messages)
            EXPECT_EQ(log.count(m), 1) << m;
    }
    VeskTest::LogCapture log;
    // The mesh is valid here and the folder "missing" was never created, so the failure must come
    // from opening the file and not from the shape checks.
    EXPECT_FALSE(stlWriter(t).write(folder.path("missing/x.stl"), false));
    EXPECT_TRUE(log.contains("Failed to open stl file"));
}

TEST(STLMeshWriterTest, BinaryLayoutAndSize)
{
    TempFolder folder("vesk_stl");
    const Soup t = oneTriangle();
    ASSERT_TRUE(stlWriter(t).write(folder.path("tri.stl"), true));
    const std::string b = TempFolder::read(folder.path("tri.stl"));
    // 80 bytes of header, 4 of triangle count and 50 for the one triangle make 134.
    ASSERT_EQ(b.size(), 134u);
    // Not "solid": readers would take the file for ASCII.
    EXPECT_EQ(b.substr(0, 14), "binary STL tri");
    // The 14 characters of text are padded with 66 zero bytes to fill the 80-byte header.
    EXPECT_EQ(b.substr(14, 66), std::string(66, '\0'));
    std::uint32_t count;
    float record[12];
    std::uint16_t attributes;
    // Copied with memcpy since the string's bytes carry no alignment promise for wider types. The
    // count is at byte 80, the twelve floats fill bytes 84 to 131, and the attribute word follows
    // at 132.
    std::memcpy(&count, b.data() + 80, 4);
    std::memcpy(record, b.data() + 84, 48);
    std::memcpy(&attributes, b.data() + 132, 2);
    EXPECT_EQ(count, 1u);
    // The facet normal comes first, then the three corners in index order, three floats each.
    const float expected[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, -2.5f};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(record[k], expected[k]) << k;
    EXPECT_EQ(attributes, 0);

    // 84 + 50 T bytes for any mesh; a long name is cut to the 80-byte header.
    const Soup box = soupOf(VeskTest::box(Eigen::Vector3f(1, 2, 3), 3));
    const std::string longName(100, 'n');
    ASSERT_TRUE(stlWriter(box).write(folder.path(longName + ".stl"), true));
    const std::string big = TempFolder::read(folder.path(longName + ".stl"));
    EXPECT_EQ(big.size(), 84u + 50u * static_cast<std::size_t>(box.indexes.rows() / 3));
    // "binary STL " takes 11 characters, which leaves 80 - 11 = 69 for the name and no room for
    // padding.
    EXPECT_EQ(big.substr(0, 80), "binary STL " + longName.substr(0, 69));
}

TEST(STLMeshWriterTest, AsciiTextAndSolidNames)
{
    TempFolder folder("vesk_stl");
    Soup t = oneTriangle();
    t.normals.col(0) << 0, 0, -1; // the sum (0, 0, 1) is normalised
    // The path has no extension, so the whole file name becomes the solid name on the first and
    // last lines of the text.
    ASSERT_TRUE(stlWriter(t).write(folder.path("tri"), false));
    EXPECT_EQ(TempFolder::read(folder.path("tri")),
              "solid tri\n"
              "  facet normal   0.000000e+00   0.000000e+00   1.000000e+00\n"
              "    outer loop\n"
              "      vertex   0.000000e+00   0.000000e+00   0.000000e+00\n"
              "      vertex   1.000000e+00   0.000000e+00   0.000000e+00\n"
              "      vertex   0.000000e+00   1.000000e+00  -2.500000e+00\n"
              "    endloop\n"
              "  endfacet\n"
              "endsolid tri\n");

    // The name starts after the last slash, backslash or space and ends before the last dot that
    // follows. "my mesh.stl" thus gives "mesh", "y.z.stl" keeps its inner dot as "y.z", and the
    // dot in "/dir.v2/file" cuts nothing because it belongs to the folder.
    const struct {
        const char* path;
        const char* name;
    } names[] = {{"/a/b/my mesh.stl", "mesh"}, {"C:\\x\\y.z.stl", "y.z"}, {"plain", "plain"},
                 {"/dir.v2/file", "file"}, {"noseparator.stl", "noseparator"}};
    for (const auto& n : names)
        EXPECT_EQ(STLMeshWriter::solidName(n.path), n.name) << n.path;
}

// The sphere has to need more than 4096 bytes in each format, or the limited writes would succeed.
// For binary STL that means at least 81 triangles: 84 + 50 * 80 = 4084 still fits, 84 + 50 * 81 =
// 4134 does not.
TEST(MeshWritersTest, FullDiskFailsAndRemovesThePartialFiles)
{
    TempFolder folder("vesk_full");
    const Soup s = soupOf(VeskTest::icosphere(3));
    const std::string stl = folder.path("s.stl");
    for (bool binary : {true, false}) {
        // The result packs three checks into one number: 1 if the write claimed success, 2 if the
        // file was left behind, 4 if the message is missing. Zero means all three hold, and a
        // failure such as 6 shows which ones did not (2 + 4).
        const int result = VeskTest::runWithFileSizeLimit(4096, [&] {
            VeskTest::LogCapture log;
            const bool ok = stlWriter(s).write(stl, binary);
            return (ok ? 1 : 0) + (fs::exists(stl) ? 2 : 0) + (log.contains("Failed to write stl file") ? 0 : 4);
        });
        EXPECT_EQ(result, 0) << "binary " << binary;
    }
    // Same scheme for the pair of OBJ files, with 2 for a leftover .obj and 4 for a leftover .mtl:
    // a failure in either file must remove both.
    const int result = VeskTest::runWithFileSizeLimit(4096, [&] {
        const bool ok = objWriter(s, true, true, "t.png").write(folder.dir().string(), "s");
        return (ok ? 1 : 0) + (fs::exists(folder.path("s.obj")) ? 2 : 0) + (fs::exists(folder.path("s.mtl")) ? 4 : 0);
    });
    EXPECT_EQ(result, 0);
    // The same writes without the limit succeed.
    EXPECT_TRUE(stlWriter(s).write(stl, false));
    EXPECT_TRUE(objWriter(s, true, true).write(folder.dir().string(), "s"));
    // On Linux this device opens like a file but answers writes with "no space left", which tests
    // the failure path without a size limit. Platforms without it pass over the check.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(stlWriter(s).write("/dev/full", true));
    }
}

TEST(ObjMtlMeshWriterTest, TextOfEachAttributeCombination)
{
    TempFolder folder("vesk_obj");
    Soup q;
    q.vertices.resize(3, 4);
    // Read by columns, the corners are (0, 0, 0), (1, 0, 0), (1, 1, 0) and (0, 1, 0.5). The raised
    // last corner makes a swap of axes or vertices visible in the text.
    q.vertices << 0, 1, 1, 0, //
        0, 0, 1, 1,           //
        0, 0, 0, 0.5;
    q.indexes.resize(6, 1);
    q.indexes << 0, 1, 2, 0, 2, 3;
    q.normals = Eigen::MatrixXf::Zero(3, 4);
    q.normals.row(2).setConstant(1);
    q.texCoords.resize(2, 4);
    q.texCoords << 0, 1, 1, 0, 0, 0, 1, 1;

    ASSERT_TRUE(objWriter(q, true, false).write(folder.dir().string(), "quad"));
    // Compared byte for byte, so any change of spacing, comments or decimals shows up here. The
    // zero-based indexes 0, 1, 2 become 1, 2, 3, and the normal number repeats the vertex number.
    // The file ends at #EOF without a newline.
    EXPECT_EQ(TempFolder::read(folder.path("quad.obj")),
              "# OBJ File\nmtllib quad.mtl\ng\n"
              "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
              "v 1.000000 1.000000 0.000000\nv 0.000000 1.000000 0.500000\n# 4 vertices\n"
              "vn 0.000000 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n"
              "vn 0.000000 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n# 4 normals\n"
              "g Group_Global\nusemtl Material_Global\ns off\n"
              "f 1//1 2//2 3//3\nf 1//1 3//3 4//4\n# 2 triangles\n#EOF");
    EXPECT_EQ(TempFolder::read(folder.path("quad.mtl")),
              "newmtl Material_Global\nKd 1.0 1.0 1.0\nKa 0.0 0.0 0.0\nKs 0.0 0.0 0.0\nd 1.0\nNs 0.0\nillum 0\n\n\n#EOF");

    // The texture name contains a space and must reach the map_Kd line unchanged, without quotes.
    ASSERT_TRUE(objWriter(q, true, true, "tex dir/a.png").write(folder.dir().string(), "t"));
    const std::string obj = TempFolder::read(folder.path("t.obj"));
    // The second column, (1, 0), is written with a constant third value of 0.
    EXPECT_NE(obj.find("vt 1.000000 0.000000 0\n"), std::string::npos);
    EXPECT_NE(obj.find("# 4 tex coordinates\n"), std::string::npos);
    EXPECT_NE(obj.find("usemtl Material_Texture\n"), std::string::npos);
    EXPECT_NE(obj.find("f 1/1/1 3/3/3 4/4/4\n"), std::string::npos);
    EXPECT_EQ(TempFolder::read(folder.path("t.mtl")),
              "newmtl Material_Texture\nKd 1.0 1.0 1.0\nKa 0.0 0.0 0.0\nKs 0.0 0.0 0.0\nd 1.0\nNs 0.0\nillum 0\n"
              "map_Kd tex dir/a.png\n\n\n#EOF");

    // Without normals the face corners shrink to position/texture pairs, with no trailing slash.
    ASSERT_TRUE(objWriter(q, false, true).write(folder.dir().string(), "u"));
    EXPECT_NE(TempFolder::read(folder.path("u.obj")).find("f 1/1 2/2 3/3\n"), std::string::npos);

    // Texture coordinates of N - 1 columns are left out: plain faces.
    Soup shortTex = q;
    shortTex.texCoords.conservativeResize(2, 3);
    // A wrong number of texture coordinates drops that attribute and the write still succeeds,
    // whereas wrong indexes make the write fail.
    ASSERT_TRUE(objWriter(shortTex, false, true).write(folder.dir().string(), "p"));
    const std::string plain = TempFolder::read(folder.path("p.obj"));
    EXPECT_EQ(plain.find("vt "), std::string::npos);
    EXPECT_NE(plain.find("f 1 2 3\nf 1 3 4\n"), std::string::npos);
}

TEST(ObjMtlMeshWriterTest, ChecksAndUnopenableFolder)
{
    TempFolder folder("vesk_obj");
    const Soup t = oneTriangle();
    Soup bad = t;
    // A negative index tests the lower bound; the upper bound is tested with the STL writer.
    bad.indexes(1) = -1;
    {
        VeskTest::LogCapture log;
        EXPECT_FALSE(objWriter(bad, true, false).write(folder.dir().string(), "bad"));
        EXPECT_TRUE(log.contains("Indexes not set or bad format in objmtlwriter"));
    }
    {
        // With nothing set, one write must report both the vertices and the indexes. Normals are
        // optional for OBJ, so no message about them is expected.
        ObjMtlMeshWriter empty;
        VeskTest::LogCapture log;
        EXPECT_FALSE(empty.write(folder.dir().string(), "none"));
        EXPECT_TRUE(log.contains("Vertices not set or bad format in objmtlwriter"));
        EXPECT_TRUE(log.contains("Indexes not set or bad format in objmtlwriter"));
    }
    // The .mtl cannot be created (a folder of that name): no .obj is left.
    fs::create_directories(folder.path("m.mtl"));
    VeskTest::LogCapture log;
    // The mesh passes the checks, so the failure comes from the .mtl alone, and the .obj of the
    // pair must not remain.
    EXPECT_FALSE(objWriter(t, false, false).write(folder.dir().string(), "m"));
    EXPECT_TRUE(log.contains("Failed to open obj - mtl files"));
    EXPECT_FALSE(fs::exists(folder.path("m.obj")));
    // The iterator starts at the first entry it finds, and m.mtl is the one entry expected. Files
    // left over from the "bad" and "none" writes above could show up here too, since all share
    // this folder.
    EXPECT_EQ(fs::directory_iterator(folder.dir())->path().filename(), "m.mtl");
}

TEST(ObjFileReaderTest, FileCases)
{
    TempFolder folder("vesk_objr");
    std::string cube = "# cube\n";
    // The three bits of i are the x, y and z of a unit cube corner. For i = 6, binary 110, the
    // line is "v 0 1 1", and faces refer to it as number 7.
    for (int i = 0; i < 8; ++i)
        cube += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    const int faces[12][3] = {{1, 3, 2}, {2, 3, 4}, {5, 6, 7}, {6, 8, 7}, {1, 2, 5}, {2, 6, 5},
                              {3, 7, 4}, {4, 7, 8}, {1, 5, 3}, {3, 5, 7}, {2, 4, 6}, {4, 8, 6}};
    for (const auto& f : faces)
        cube += "f " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    {
        VeskTest::LogCapture log;
        const ObjFileReader r(folder.write("cube.obj", cube));
        // The corners share the cube's eight vertices, in the order of
        // their first use.
        ASSERT_EQ(r.getVertices().cols(), 8);
        ASSERT_EQ(r.getIndexes().rows(), 36);
        // Compares positions instead of numbers, since the reader renumbers vertices. The expected
        // corner is rebuilt from the face table by undoing the one-based number and splitting its
        // bits: 7 becomes 6 and then (0, 1, 1).
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(r.getVertices().col(r.getIndexes()(i, 0)),
                      Eigen::Vector3d((faces[i / 3][i % 3] - 1) & 1, ((faces[i / 3][i % 3] - 1) >> 1) & 1,
                                      (faces[i / 3][i % 3] - 1) >> 2))
                << i;
        // The first face is 1 3 2, so the file's second vertex is the third one used and gets
        // index 2; keeping the file's order would give 1.
        EXPECT_EQ(r.getIndexes()(2, 0), 2);
        EXPECT_EQ(r.getIndexes()(5, 0), 3); // the second face's third corner, 4, is the fourth vertex used
        EXPECT_EQ(r.getColors().size(), 0);
        EXPECT_TRUE(log.contains("8 vertices added.\n"));
        EXPECT_TRUE(log.contains("12 triangles added.\n"));
        EXPECT_EQ(r.getNormals().size(), 0);
        EXPECT_EQ(r.getTexCoords().size(), 0);
    }
    {
        VeskTest::LogCapture log;
        const ObjFileReader r(folder.write("quads.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"));
        // Faces with four corners are not split: the positions are kept, but the index matrix
        // stays empty and the missing triangles are logged.
        EXPECT_EQ(r.getVertices().cols(), 4);
        EXPECT_EQ(r.getIndexes().size(), 0);
        EXPECT_TRUE(log.contains("No Triangles found in obj file."));
    }
    {
        // a//c everywhere: normals, no texture coordinates, no material.
        folder.write("n.mtl", "map_Kd should-not-be-read.png\n");
        // The .obj has no mtllib line, so the reader could find n.mtl by its matching name alone.
        // It must leave that file unread because there are no texture coordinates to use a texture
        // with.
        const ObjFileReader r(folder.write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\nf 1//1 2//2 3//1\n"));
        ASSERT_EQ(r.getNormals().cols(), 3);
        // The second corner is 2//2, so its column holds the second vn line.
        EXPECT_EQ(r.getNormals().col(1), Eigen::Vector3f(0, 1, 0));
        EXPECT_EQ(r.getTexCoords().size(), 0);
        EXPECT_EQ(r.getTextureFile(), "");
    }
    {
        // Half of the faces with normals: normals are not used.
        const ObjFileReader r(
            folder.write("half.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1 3 2\n"));
        // Once the normals are dropped, corner 1//1 and corner 1 are the same vertex, so three
        // vertices serve both triangles.
        EXPECT_EQ(r.getVertices().cols(), 3);
        EXPECT_EQ(r.getNormals().size(), 0);
    }
    {
        // Indices 0, V + 1 and negative ones make their triangles incoherent.
        VeskTest::LogCapture log;
        // Of the five faces, the second, third and fourth are removed, which leaves 2 * 3 = 6
        // index rows. Row 3 is then the first corner of "f 3 2 1", the file's third vertex.
        // Negative numbers, which OBJ allows as relative references, count as incoherent for this
        // reader.
        const ObjFileReader r(folder.write(
            "bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\nf 0 1 2\nf -1 -2 -3\nf 3 2 1\n"));
        EXPECT_EQ(r.getVertices().cols(), 3);
        EXPECT_EQ(log.count("Warning: an incoherent triangle has been found and removed."), 3);
        ASSERT_EQ(r.getIndexes().rows(), 6);
        EXPECT_EQ(r.getVertices().col(r.getIndexes()(3, 0)), Eigen::Vector3d(0, 1, 0));
    }
    {
        // Homogeneous positions, CR LF line ends, texture coordinate with a
        // third value, and the material's map_Kd over an earlier map_Ka.
        folder.write("w.mtl", "newmtl a\r\nmap_Ka amb.png\r\n  map_Kd   diff.png\r\nmap_Kd other.png\r\n");
        const ObjFileReader r(folder.write("w.obj", "v 2 4 6 2\r\nv 1 0 0\r\nv 0 1 0\r\nvt 0.25 0.5 0\r\nvt 1 1\r\n"
                                                    "f 1/1 2/2 3/2\r\n"));
        ASSERT_EQ(r.getVertices().cols(), 3);
        // The fourth value divides the other three: (2, 4, 6) / 2 = (1, 2, 3).
        EXPECT_EQ(r.getVertices().col(0), Eigen::Vector3d(1, 2, 3));
        ASSERT_EQ(r.getTexCoords().cols(), 3);
        EXPECT_EQ(r.getTexCoords().col(0), Eigen::Vector2d(0.25, 0.5));
        // The first map_Kd wins over the later one, and neither the blanks before the name nor the
        // carriage return after it may become part of it.
        EXPECT_EQ(r.getTextureFile(), "diff.png");
    }
    {
        // Corners that differ in their texture coordinate or normal keep
        // vertices of their own; those that agree share one.
        const ObjFileReader r(folder.write("seam.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\n"
                                                       "vt 0 1\nvt 1 1\nvt 0.5 0.5\n"
                                                       "f 1/1 2/2 3/3\nf 2/2 4/4 3/3\nf 2/5 4/4 3/3\n"));
        // The distinct pairs are 1/1, 2/2, 3/3, 4/4 and 2/5, so four positions grow to five
        // vertices.
        EXPECT_EQ(r.getVertices().cols(), 5);
        EXPECT_EQ(r.getTexCoords().cols(), 5);
        ASSERT_EQ(r.getIndexes().rows(), 9);
        // Row 3 is the second face's 2/2, the same pair as row 1. Row 6 is 2/5, which has the same
        // position but another texture coordinate and so needs its own vertex.
        EXPECT_EQ(r.getIndexes()(3, 0), r.getIndexes()(1, 0));
        EXPECT_NE(r.getIndexes()(6, 0), r.getIndexes()(1, 0));
    }
    {
        // Vertex colours as Open3D and assimp write them (0..1), and as
        // bytes; a file where some positions lack them has none.
        const ObjFileReader unit(folder.write("rgb.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 0.5 0\nv 0 1 0 0 0 1\nf 1 2 3\n"));
        ASSERT_EQ(unit.getColors().cols(), 3);
        EXPECT_EQ(unit.getColors().col(1), Eigen::Vector3f(0, 0.5f, 0));
        // The lines have the same form as in the file before, so the size of the values has to
        // tell bytes from fractions: 51 / 255 = 0.2. There are no faces here, and the positions
        // and colours are still returned.
        const ObjFileReader bytes(folder.write("rgb255.obj", "v 0 0 0 255 0 0\nv 1 0 0 0 51 0\nv 0 1 0 0 0 255\n"));
        ASSERT_EQ(bytes.getColors().cols(), 3);
        EXPECT_FLOAT_EQ(bytes.getColors()(1, 1), 0.2f);
        const ObjFileReader mixed(folder.write("mixed.obj", "v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0 0 0 1\nf 1 2 3\n"));
        EXPECT_EQ(mixed.getVertices().cols(), 3);
        EXPECT_EQ(mixed.getColors().size(), 0);
    }
    {
        folder.write("a.mtl", "newmtl a\nmap_Ka amb.png\n");
        // As there is no map_Kd, the ambient map serves as the texture. The material is again
        // found through the shared base name.
        const ObjFileReader r(folder.write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n"));
        EXPECT_EQ(r.getTextureFile(), "amb.png");
    }
    {
        VeskTest::LogCapture log;
        // A file that cannot be opened gives an empty mesh and logs nothing. The log is checked
        // before the next reader is made, since that one does write a message.
        const ObjFileReader none(folder.path("absent.obj"));
        EXPECT_EQ(none.getVertices().size(), 0);
        EXPECT_EQ(log.text(), "");
        const ObjFileReader empty(folder.write("empty.obj", "# nothing\nvt 1 1\n"));
        EXPECT_TRUE(log.contains("No Vertices found in obj file."));
    }
}

// A round trip through both classes, followed by damaged copies of the same file.
TEST(ObjFileReaderTest, ReadsWhatTheWriterWritesAndSurvivesDamage)
{
    TempFolder folder("vesk_objr");
    const Soup s = soupOf(VeskTest::icosphere(2));
    ASSERT_TRUE(objWriter(s, true, true, "tex.png").write(folder.dir().string(), "ico"));
    const ObjFileReader r(folder.path("ico.obj"));
    const Eigen::Index n = s.indexes.rows();
    ASSERT_EQ(r.getIndexes().rows(), n);
    // The reader makes at most one vertex per corner, and fewer where corners agree.
    ASSERT_LE(r.getVertices().cols(), n);
    ASSERT_EQ(r.getNormals().cols(), r.getVertices().cols());
    ASSERT_EQ(r.getTexCoords().cols(), r.getVertices().cols());
    EXPECT_EQ(r.getTextureFile(), "tex.png");
    double worst = 0;
    // Triangles and corners keep their order in the file while vertices are renumbered by first
    // use, so the two meshes are compared corner by corner through their own indexes.
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index v = r.getIndexes()(i, 0);
        worst = std::max(worst, (r.getVertices().col(v) - s.vertices.col(s.indexes(i))).cwiseAbs().maxCoeff());
        worst = std::max(worst, static_cast<double>((r.getNormals().col(v) - s.normals.col(s.indexes(i))).cwiseAbs().maxCoeff()));
    }
    // The text carries six decimals, so rounding moves a value by at most half of 1e-6.
    EXPECT_LE(worst, 5e-7);

    // Cut anywhere or with bytes flipped, the file reads as a consistent
    // mesh and never crashes.
    const std::string bytes = TempFolder::read(folder.path("ico.obj"));
    for (std::size_t step = 0; step < 64; ++step) {
        // The length grows in steps of one 64th of the file, from empty text at step 0 to 63/64 at
        // the last step, which mostly cuts in the middle of a line.
        std::string damaged = bytes.substr(0, bytes.size() * step / 64);
        // Odd steps also change every 97th byte, starting at a different offset each time. The
        // mask runs from 0x5B to 0x99 and is never zero, so each byte touched really changes.
        if (step % 2)
            for (std::size_t k = step; k < damaged.size(); k += 97)
                damaged[k] = static_cast<char>(damaged[k] ^ (0x5A + step));
        const ObjFileReader d(folder.write("d.obj", damaged));
        const Eigen::Index m = d.getVertices().cols();
        // Eigen's minCoeff and maxCoeff need at least one coefficient, and a damaged file may
        // yield no triangles at all.
        if (d.getIndexes().size() > 0) {
            EXPECT_EQ(d.getIndexes().rows() % 3, 0);
            EXPECT_GE(d.getIndexes().minCoeff(), 0);
            EXPECT_LT(d.getIndexes().maxCoeff(), m);
        }
        // An attribute is either dropped as a whole or has one column per vertex; a partial matrix
        // would make lookups by vertex index run past its end.
        EXPECT_TRUE(d.getNormals().size() == 0 || d.getNormals().cols() == m);
        EXPECT_TRUE(d.getTexCoords().size() == 0 || d.getTexCoords().cols() == m);
    }
}

TEST(MeshFilesExchangeTest, OpenedByOpen3dAndOpen3dFilesReadBack)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";
    TempFolder folder("vesk_o3d");
    const Soup s = soupOf(VeskTest::box(Eigen::Vector3f(1, 2, 3), 2));
    const std::size_t triangles = static_cast<std::size_t>(s.indexes.rows() / 3);
    ASSERT_TRUE(stlWriter(s).write(folder.path("a.stl"), false));
    ASSERT_TRUE(stlWriter(s).write(folder.path("b.stl"), true));
    ASSERT_TRUE(objWriter(s, true, false).write(folder.dir().string(), "plain"));
    ASSERT_TRUE(objWriter(s, true, true, "tex.png").write(folder.dir().string(), "textured"));

    // The script writes tex.png before it loads textured.obj, so that the image named in the .mtl
    // exists by then. The sphere it saves gets random texture coordinates from a fixed seed: every
    // corner differs, and each run gives the same file.
    const std::string script = folder.write(
        "check.py",
        "import sys, numpy as np, open3d as o3d\n"
        "d = sys.argv[1]\n"
        "o3d.io.write_image(d + '/tex.png', o3d.geometry.Image(np.full((8, 8, 3), 200, dtype=np.uint8)))\n"
        "for f in ['a.stl', 'b.stl', 'plain.obj', 'textured.obj']:\n"
        "    m = o3d.io.read_triangle_mesh(d + '/' + f, True)\n"
        "    v = np.asarray(m.vertices)\n"
        "    t = np.asarray(m.textures[0]).shape if m.has_textures() else ()\n"
        "    print(f, len(m.triangles), '%.3f' % v[:, 2].max(), m.has_triangle_uvs(), t)\n"
        "m = o3d.geometry.TriangleMesh.create_sphere(1.0, 10)\n"
        "m.compute_vertex_normals()\n"
        "m.triangle_uvs = o3d.utility.Vector2dVector(np.random.RandomState(1).rand(3 * len(m.triangles), 2))\n"
        "m.textures = [o3d.geometry.Image(np.full((4, 4, 3), 90, dtype=np.uint8))]\n"
        "o3d.io.write_triangle_mesh(d + '/o3d.obj', m)\n"
        "print('o3d', len(m.vertices), len(m.triangles))\n");
    int status = 0;
    const std::string out = VeskTest::runCommand(python + " " + script + " " + folder.dir().string(), status);
    ASSERT_EQ(status, 0) << out;
    const std::string t = std::to_string(triangles);
    // The highest z is 3.000, the box's third side, and False says that the mesh has no texture
    // coordinates.
    EXPECT_NE(out.find("a.stl " + t + " 3.000 False"), std::string::npos) << out;
    EXPECT_NE(out.find("b.stl " + t + " 3.000 False"), std::string::npos) << out;
    EXPECT_NE(out.find("plain.obj " + t + " 3.000 False"), std::string::npos) << out;
    // The 8 by 8 by 3 shape is that of the image the script made, so both the coordinates and the
    // texture reference were understood.
    EXPECT_NE(out.find("textured.obj " + t + " 3.000 True (8, 8, 3)"), std::string::npos) << out;

    // Open3D's OBJ: positions, per-corner normals and texture coordinates.
    const std::size_t at = out.find("o3d ");
    ASSERT_NE(at, std::string::npos) << out;
    // Takes the second number after "o3d ". In "o3d 12 20", at + 4 is the start of 12, the next
    // space ends it, and stoi reads 20 and stops at the line's end.
    const int o3dTriangles = std::stoi(out.substr(out.find(' ', at + 4) + 1));
    const ObjFileReader r(folder.path("o3d.obj"));
    // Because the texture coordinates are random per corner, no two corners agree and nothing is
    // merged, which leaves exactly three vertices per triangle.
    EXPECT_EQ(r.getVertices().cols(), 3 * o3dTriangles);
    EXPECT_EQ(r.getNormals().cols(), 3 * o3dTriangles);
    EXPECT_EQ(r.getTexCoords().cols(), 3 * o3dTriangles);
    EXPECT_FALSE(r.getTextureFile().empty());
    // The sphere was made with radius 1, so the farthest vertex lies at distance 1 up to the
    // decimals of the text.
    EXPECT_NEAR(r.getVertices().colwise().norm().maxCoeff(), 1.0, 1e-6);
}

TEST(MeshFilesExchangeTest, OpenedByMeshlabAndAssimp)
{
    TempFolder folder("vesk_mlab");
    const Soup s = soupOf(VeskTest::box(Eigen::Vector3f(1, 2, 3), 2));
    const std::string triangles = std::to_string(s.indexes.rows() / 3);
    ASSERT_TRUE(stlWriter(s).write(folder.path("a.stl"), false));
    ASSERT_TRUE(stlWriter(s).write(folder.path("b.stl"), true));
    ASSERT_TRUE(objWriter(s, true, false).write(folder.dir().string(), "plain"));
    ASSERT_TRUE(objWriter(s, true, true, "tex.png").write(folder.dir().string(), "textured"));

    int status = 0;
    // The exit status tells whether assimp is installed. If it is not, its checks are passed over
    // without a skip, so the meshlab part below still gets its turn.
    VeskTest::runCommand("command -v assimp", status);
    if (status == 0) {
        for (const char* name : {"plain.obj", "textured.obj"}) {
            const std::string info = VeskTest::runCommand("assimp info " + folder.path(name), status);
            EXPECT_EQ(status, 0) << name << "\n" << info;
            EXPECT_NE(info.find("Faces:              " + triangles), std::string::npos) << name << "\n" << info;
            EXPECT_NE(info.find("Maximum point      (1.000000 2.000000 3.000000)"), std::string::npos) << info;
            // Compares two truth values: the texture must be listed for textured.obj and must be
            // absent for plain.obj.
            EXPECT_EQ(info.find("'tex.png'") != std::string::npos, std::string(name) == "textured.obj") << info;
        }
    }

    // GTEST_SKIP returns from the test at once, so the assimp checks have to come before this
    // point.
    if (!VeskTest::haveMeshlab())
        GTEST_SKIP() << "meshlabserver or xvfb-run is not available";
    // Debian 12's meshlabserver aborts in its OBJ importer on every OBJ file
    // (an internal assertion, even for one triangle); OBJ files are then
    // checked with Open3D and assimp only.
    const std::string probe = folder.write("probe.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    bool headless = true;
    // One tiny OBJ file settles for the whole loop whether the importer works, so an abort of the
    // tool is not taken for an error in the files under test.
    const bool objImportWorks =
        VeskTest::runMeshlab(probe, folder.path("probe.ply"), status, headless).find("Assertion") == std::string::npos;
    for (const char* name : {"a.stl", "b.stl", "plain.obj", "textured.obj"}) {
        if (!objImportWorks && std::string(name).find(".obj") != std::string::npos)
            continue;
        const std::string log = VeskTest::runMeshlab(folder.path(name), folder.path("out.ply"), status, headless);
        // Tested before the status, because a run that failed for want of a display says nothing
        // about the mesh.
        if (!headless)
            GTEST_SKIP() << "meshlabserver does not run headless here";
        EXPECT_EQ(status, 0) << name << "\n" << log;
        // The words on both sides of the number pin it down: a count of 48 cannot match inside 148
        // or 480.
        EXPECT_NE(log.find("vn " + triangles + " fn"), std::string::npos) << name << "\n" << log;
    }
}

TEST(MeshFileReaderTest, OffCountsAreCheckedBeforeAnythingIsMade)
{
    TempFolder dir("mesh-reader");
    struct Case {
        const char* text;
        // Counts expected after reading. The first case shows that polygons are split: one face
        // with four corners gives two triangles.
        int vertices, triangles; // -1: refused
        const char* reason;
    };
    // In the case with counts "2 0", the line lacks its third number, so the first 0 of the next
    // line fills it. Five numbers remain, enough for one vertex of three but not for two. The case
    // with two billion vertices would need about 24 GB for the float positions alone, so it has to
    // be refused from the counts. COFF is accepted as a first word and fails later, at its counts.
    const Case cases[] = {
        {"OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", 4, 2, ""},
        {"# made by hand\nOFF\n3 1 3\n0 0 0\n1 0 0 # corner\n0 1 0\n3 0 1 2\n", 3, 1, ""},
        {"OFF  \n ", -1, -1, "ends before its counts"},
        {"OFF\n2000000000 2000000000 0\n0 0 0\n", -1, -1, "The OFF counts"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", -1, -1, "out of range"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n", -1, -1, "do not fit the file"},
        {"OFF\n2 0\n0 0 0 0 0 0\n", -1, -1, "ends after 1 of 2 vertices"},
        {"OFF\n3 1 0\n0 0 0\n1 0 nan\n0 1 0\n3 0 1 2\n", -1, -1, "unreadable position"},
        {"COFF\n", -1, -1, "ends before its counts"},
        {"ply\n", -1, -1, "the first word is not OFF"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("m.off", c.text);
        Eigen::MatrixXf v;
        VeskCore::Mesh::IndexMatrix t;
        std::string error;
        const bool ok = VeskCore::readOffFile(path, v, t, &error);
        EXPECT_EQ(ok, c.vertices >= 0) << c.text << ": " << error;
        if (ok) {
            EXPECT_EQ(v.cols(), c.vertices) << c.text;
            // This index matrix has one column per triangle, unlike the single column of 3T rows
            // that the writers take.
            EXPECT_EQ(t.cols(), c.triangles) << c.text;
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
        }
    }
    // The mesh reader picks by extension and refuses other formats.
    VeskCore::Mesh mesh;
    std::string error;
    // The upper-case extension must be recognised as well. The text is that of the first case,
    // already known to load.
    EXPECT_TRUE(VeskCore::readMeshFile(dir.write("a.OFF", cases[0].text), mesh, &error)) << error;
    EXPECT_FALSE(VeskCore::readMeshFile(dir.write("a.stl", "solid x\n"), mesh, &error));
    EXPECT_FALSE(VeskCore::readMeshFile(dir.path("missing.ply"), mesh, &error));
}

