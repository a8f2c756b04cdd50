// PLY writer and reader: round trips, the header and shape rules, readers
// of malformed files, and files exchanged with Open3D and meshlab.
#include <gtest/gtest.h>

#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using VeskCore::PLYMeshWriter;
using VeskTest::open3dPython;
using VeskTest::runCommand;

namespace {

// gtest builds a new fixture object for each test, so each test constructs its own folder and file
// names need to differ only within one test.
class PlyFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder.path(name); }
    // Returns the path of the written file, so a test can hand the result straight to
    // reader.read() in one expression.
    std::string writeText(const std::string& name, const std::string& text) const { return folder.write(name, text); }
    static std::string readAll(const std::string& p) { return VeskTest::TempFolder::read(p); }

    VeskTest::TempFolder folder{"vesk_ply"};
};

// Column i is (0.5i, 0.125 - 1.25i, 1000 + i); column 7 is (3.5, -8.625, 1007). These values are
// exact in binary and need at most three decimals, so six-decimal text loses nothing and tests may
// compare with ==. Several expected strings and numbers below depend on this formula.
Eigen::MatrixXd someVertices(int n)
{
    Eigen::MatrixXd v(3, n);
    for (int i = 0; i < n; ++i)
        v.col(i) << 0.5 * i, -1.25 * i + 0.125, 1000.0 + i;
    return v;
}

} // namespace

// Runs all 32 on/off choices of format and attributes through one write and one read. The reader
// must report exactly what was set: an attribute left out has to come back as absent, not as
// zeros.
TEST_F(PlyFiles, EveryAttributeCombinationRoundTrips)
{
    const int n = 4;
    const Eigen::MatrixXd vertices = someVertices(n);
    PLYMeshWriter::ByteMatrix colors(3, n);
    Eigen::MatrixXf normals(3, n), tex(2, n);
    for (int i = 0; i < n; ++i) {
        colors.col(i) << 10 * i, 255 - i, 7;
        normals.col(i) << 0.25f * i, -0.5f, 1.0f;
        tex.col(i) << 0.125f * i, 1.0f - 0.125f * i;
    }
    // The writer takes triangles as one flat column of 3 x count indices. These six entries are
    // the triangles (0, 1, 2) and (2, 3, 0), and the reader hands them back as a matrix of 3 rows
    // and 2 columns.
    Eigen::MatrixXi faces(6, 1);
    faces << 0, 1, 2, 2, 3, 0;

    for (int mask = 0; mask < 32; ++mask) {
        // Each bit of mask switches one choice: mask 19 = 16 + 2 + 1 is a binary file with colours
        // and faces but without normals or texture coordinates.
        const bool binary = mask & 1, withColors = mask & 2, withNormals = mask & 4, withTex = mask & 8,
                   withFaces = mask & 16;
        SCOPED_TRACE("combination " + std::to_string(mask));
        // A new writer for each combination, because setters keep their data: colours set for mask
        // 2 would otherwise still be there for mask 4.
        PLYMeshWriter writer;
        writer.setVertices(vertices);
        if (withColors)
            writer.setColors(colors);
        if (withNormals)
            writer.setNormals(normals);
        if (withTex) {
            writer.setTexCoords(tex);
            writer.setTextureFile("tex.png");
        }
        if (withFaces)
            writer.setFaces(faces);
        ASSERT_TRUE(writer.write(path("m.ply"), binary));

        PlyFileReader reader;
        ASSERT_TRUE(reader.read(path("m.ply")));
        EXPECT_EQ(reader.getVertexCount(), n);
        // isApprox compares relative to the size of the whole matrix, and the z values near 1000
        // dominate that size, so the tolerance is about 1e-9 in absolute terms.
        EXPECT_TRUE(reader.getVertices().isApprox(vertices, 1e-12));
        EXPECT_EQ(reader.hasColors(), withColors);
        if (withColors)
            EXPECT_EQ(reader.getColors(), colors);
        EXPECT_EQ(reader.hasNormals(), withNormals);
        if (withNormals)
            EXPECT_TRUE(reader.getNormals().isApprox(normals, 1e-6f));
        EXPECT_EQ(reader.hasTexCoords(), withTex);
        EXPECT_EQ(reader.getTextureFile(), withTex ? "tex.png" : "");
        if (withTex)
            EXPECT_TRUE(reader.getTexCoords().isApprox(tex, 1e-6f));
        if (withFaces) {
            // The shape is asserted before a column is compared, since Eigen requires both sides
            // of a comparison to have the same size.
            ASSERT_EQ(reader.getFaces().rows(), 3);
            ASSERT_EQ(reader.getFaceCount(), 2);
            EXPECT_EQ(reader.getFaces().col(1), Eigen::Vector3i(2, 3, 0));
        } else {
            EXPECT_EQ(reader.getFaceCount(), 0);
        }
    }
}

TEST_F(PlyFiles, AsciiHeaderAndNumberFormats)
{
    // Attributes whose shape does not fit are dropped and the write still succeeds. That shows in
    // the expected text, where end_header follows directly after the z property.
    PLYMeshWriter writer;
    writer.setVertices(someVertices(5));
    PLYMeshWriter::ByteMatrix shortColors(3, 4);
    shortColors.setZero();
    writer.setColors(shortColors); // one column short: left out
    Eigen::MatrixXi badFaces(4, 1);
    badFaces << 0, 1, 2, 3;
    writer.setFaces(badFaces); // not a multiple of 3: no face element
    ASSERT_TRUE(writer.write(path("a.ply"), false));
    const std::string expected = "ply\nformat ascii 1.0\nelement vertex 5\nproperty double x\n"
                                 "property double y\nproperty double z\nend_header\n"
                                 "0.000000 0.125000 1000.000000\n0.500000 -1.125000 1001.000000\n";
    // Only the header and the first two of the five vertices are compared, hence the cut to the
    // length of the expected text.
    EXPECT_EQ(readAll(path("a.ply")).substr(0, expected.size()), expected);

    // The same writer goes on with 15 decimals instead of six. Its four colour columns are still
    // set and do not fit the single vertex either, so the vertex line must end after z.
    writer.mHighPrecision = true;
    Eigen::MatrixXd one(3, 1);
    one << 0.1, 2.0, -3.0;
    writer.setVertices(one);
    Eigen::MatrixXi tri(3, 1);
    // With one vertex, 0 is the only index in range, so the triangle repeats it.
    tri << 0, 0, 0;
    writer.setFaces(tri);
    ASSERT_TRUE(writer.write(path("b.ply"), false));
    const std::string b = readAll(path("b.ply"));
    EXPECT_NE(b.find("element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                     "0.100000000000000 2.000000000000000 -3.000000000000000\n3 0 0 0\n"),
              std::string::npos);
}

// Pins the packed layout of binary records, with no padding between fields. A vertex is 3 doubles,
// 3 float normals and 3 colour bytes: 24 + 12 + 3 = 39. A triangle is a count byte and three
// 4-byte indices: 1 + 12 = 13.
TEST_F(PlyFiles, BinaryRecordSizes)
{
    PLYMeshWriter writer;
    writer.setVertices(someVertices(2));
    PLYMeshWriter::ByteMatrix c(3, 2);
    c.setConstant(9);
    writer.setColors(c);
    writer.setNormals(Eigen::MatrixXf::Ones(3, 2));
    Eigen::MatrixXi tri(3, 1);
    tri << 0, 1, 1;
    writer.setFaces(tri);
    ASSERT_TRUE(writer.write(path("b.ply"), true));
    const std::string data = readAll(path("b.ply"));
    // The 11 is the length of the marker with its line feed; the first data byte follows at once.
    // The header comes first in the file, so the first match is the marker and not vertex data.
    const std::size_t body = data.find("end_header\n") + 11;
    ASSERT_EQ(data.size() - body, 2u * 39 + 13);
    // Byte 78 of the body must be the corner count of the triangle, which shows that the two
    // vertex records end exactly there and that faces come after vertices.
    EXPECT_EQ(data[body + 2 * 39], 3);
}

TEST_F(PlyFiles, WriterFailuresWriteNothing)
{
    PLYMeshWriter writer;
    // A writer without vertices refuses before it creates the target, so no empty file is left
    // behind.
    EXPECT_FALSE(writer.write(path("none.ply"), false));
    EXPECT_FALSE(fs::exists(path("none.ply")));
    // Vertices need three rows; a matrix with two is refused although it has columns.
    writer.setVertices(Eigen::MatrixXd::Zero(2, 4));
    EXPECT_FALSE(writer.write(path("none.ply"), false));
    writer.setVertices(someVertices(3));
    EXPECT_FALSE(writer.write(path("missing/dir/x.ply"), false));
    // A device that accepts the open and refuses every write.
    if (fs::exists("/dev/full")) {
        // 200000 vertices of 24 bytes make 4.8 MB, far more than a stream usually buffers, so data
        // reaches the device while the writer is still at work.
        writer.setVertices(someVertices(200000));
        EXPECT_FALSE(writer.write("/dev/full", true));
        // A writer that deleted its target after a failed write would remove the device node
        // itself when the tests run as root.
        EXPECT_TRUE(fs::exists("/dev/full"));
    }
}

// Each row is a complete file and the result that read() must give, so a change in how tolerant
// the parser is shows up under the name of the row.
TEST_F(PlyFiles, HeaderRules)
{
    // Two vertices of three values, matching vertexHeader, so that in rows built from both the
    // header line under test is the only thing that can decide the result.
    const std::string tail = "end_header\n1 2 3\n4 5 6\n";
    const std::string vertexHeader = "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n";
    // Some rows look alike but differ on purpose. An end_header without a line feed is accepted
    // right after the format line, yet refused after a comment line. Comment and obj_info lines
    // pass, but a tab inside a comment refuses the file. A file with zero vertices is valid, even
    // with x as its only property.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"plain", "ply\nformat ascii 1.0\n" + vertexHeader + tail, true},
        {"CR LF", "ply\r\nformat ascii 1.0\r\nelement vertex 2\r\nproperty float x\r\nproperty float y\r\n"
                  "property float z\r\nend_header\r\n1 2 3\r\n4 5 6\r\n", true},
        {"comments", "ply\nformat ascii 1.0\ncomment made by hand\nobj_info x\n" + vertexHeader + tail, true},
        {"float32 type", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float32 x\n" + tail, false},
        {"edge element", "ply\nformat ascii 1.0\n" + vertexHeader + "element edge 0\n" + tail, false},
        {"big endian", "ply\nformat binary_big_endian 1.0\n" + vertexHeader + tail, false},
        {"tab in comment", "ply\nformat ascii 1.0\ncomment a\tb\n" + vertexHeader + tail, false},
        {"no ply line", "format ascii 1.0\n" + vertexHeader + tail, false},
        {"count out of range", "ply\nformat ascii 1.0\nelement vertex 99999999999\n" + tail, false},
        {"end_header last without LF", "ply\nformat ascii 1.0\ncomment x\nend_header", false},
        {"end_header after format without LF", "ply\nformat ascii 1.0\nend_header", true},
        {"empty body", "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nend_header\n", true},
        {"vertex list property", "ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar int x\n"
                                 "end_header\n1 1\n", false},
    };
    for (const Case& c : cases) {
        PlyFileReader reader;
        EXPECT_EQ(reader.read(writeText("h.ply", c.text)), c.ok) << c.what;
    }
    // Accepting CR LF is not enough: the 6 stands directly before a carriage return and must still
    // be read as a number.
    PlyFileReader reader;
    ASSERT_TRUE(reader.read(writeText("crlf.ply", cases[1].text)));
    EXPECT_EQ(reader.getVertices().col(1), Eigen::Vector3d(4, 5, 6));
}

TEST_F(PlyFiles, UnsupportedPropertiesAreSkippedByType)
{
    // red typed float is not a colour; it is skipped as a 4-byte value.
    std::string text = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty double x\n"
                       "property float red\nproperty double y\nproperty double z\nproperty short s\n";
    PlyFileReader reader;
    EXPECT_FALSE(reader.read(writeText("short.ply", text + "end_header\n")));

    // A vertex record here is 8 + 4 + 8 + 8 = 28 bytes, with the unwanted float between x and y.
    // Skipping it by the wrong width would shift y, z and everything after them.
    text = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty double x\n"
           "property float red\nproperty double y\nproperty double z\n"
           "element face 1\nproperty uchar quality\nproperty list uchar int vertex_index\n"
           "property list uchar int vertex_indices\nproperty int tail\nend_header\n";
    std::string body;
    // Appends the bytes of the value as they lie in memory, so the type of the argument sets the
    // field width and the casts at the calls matter. The header says little endian, so the host
    // must be little endian too.
    auto put = [&body](const auto& v) { body.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (int i = 0; i < 2; ++i) {
        put(double(i + 1));
        // 250 would pass as a colour value, so hasColors() being false below comes from the type
        // of the property and not from its range.
        put(float(250.0f));
        put(double(10 * i));
        put(double(-i));
    }
    put(std::uint8_t(5));                                   // quality
    // Indices 7 and 8 do not exist in a file of two vertices. The read still succeeds, so a
    // skipped list is stepped over by its own count without a range check.
    put(std::uint8_t(2)); put(std::int32_t(7)); put(std::int32_t(8)); // vertex_index, skipped
    put(std::uint8_t(3)); put(std::int32_t(1)); put(std::int32_t(0)); put(std::int32_t(1));
    put(std::int32_t(-4));                                  // tail
    // The reader has just failed on another file; a new read must start afresh from that state.
    ASSERT_TRUE(reader.read(writeText("skip.ply", text + body)));
    EXPECT_FALSE(reader.hasColors());
    // For i = 1 the loop wrote x = 2, y = 10 and z = -1, with the skipped float in between.
    EXPECT_EQ(reader.getVertices().col(1), Eigen::Vector3d(2, 10, -1));
    ASSERT_EQ(reader.getFaceCount(), 1);
    EXPECT_EQ(reader.getFaces().col(0), Eigen::Vector3i(1, 0, 1));

    // The singular face list alone: no faces, and the read succeeds.
    const std::string ascii = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                              "property float z\nproperty float red\nelement face 1\n"
                              "property list uchar int vertex_index\nend_header\n1 2 3 0.5\n3 0 0 0\n";
    ASSERT_TRUE(reader.read(writeText("singular.ply", ascii)));
    // The reader still held one face from the file before, so a count of 0 also shows that each
    // read drops the earlier result.
    EXPECT_EQ(reader.getFaceCount(), 0);
    EXPECT_FALSE(reader.hasColors());
}

// A file cut short fails at the face where it ends, in either format; a
// face with more corners than the ones before keeps those.
TEST_F(PlyFiles, AFileCutShortFailsAtTheFaceWhereItEnds)
{
    // Each face takes 13 bytes in binary and 8 characters in ASCII, so the start of any face can
    // be computed from the end of the text.
    const int faces = 5000;
    std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                         "property float z\nelement face " + std::to_string(faces) +
                         "\nproperty list uchar int vertex_indices\nend_header\n";
    std::string ascii = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                        "property float z\nelement face " + std::to_string(faces) +
                        "\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    binary.append(reinterpret_cast<const char*>(corners), sizeof corners);
    for (int f = 0; f < faces; ++f) {
        const unsigned char three = 3;
        // The remainder keeps the last index within the three vertices and one digit wide. The
        // fixed length of 8 characters per ASCII line depends on that.
        const std::int32_t indices[3] = {0, 1, f % 3};
        binary.append(reinterpret_cast<const char*>(&three), 1).append(reinterpret_cast<const char*>(indices), 12);
        ascii += "3 0 1 " + std::to_string(f % 3) + "\n";
    }
    // Taking the bytes of all faces off the end gives the offset of face 0, whatever the length of
    // the header.
    const std::size_t binaryBody = binary.size() - std::size_t(faces) * 13;
    const std::size_t asciiFace4125 = ascii.size() - std::size_t(faces - 4125) * 8; // "3 0 1 i\n" a face
    // Face numbers in messages count from 0. The binary cut keeps 4125 whole faces of 13 bytes and
    // 6 bytes of the next: its count, one index and one byte of the second index, so the file ends
    // inside a face. The ASCII cut falls between two lines, so the face is missing altogether.
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"binary, cut inside face 4125", binary.substr(0, binaryBody + 4125 * 13 + 6),
         "Face 4125: the file ends inside it."},
        {"ascii, cut before face 4125", ascii.substr(0, asciiFace4125), "Face 4125 is missing."},
    };
    for (const Case& c : cases) {
        PlyFileReader reader;
        EXPECT_FALSE(reader.read(writeText("cut.ply", c.text))) << c.what;
        EXPECT_EQ(reader.getError(), c.message) << c.what;
    }
    PlyFileReader whole;
    ASSERT_TRUE(whole.read(writeText("whole.ply", binary))) << whole.getError();
    EXPECT_EQ(whole.getFaceCount(), faces);
    // The last face has f = 4999, and 4999 % 3 = 1, so it reads (0, 1, 1).
    EXPECT_EQ(whole.getFaces().col(faces - 1), Eigen::Vector3i(0, 1, (faces - 1) % 3));

    const std::string mixed = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                              "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
                              "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n4 0 1 2 3\n";
    ASSERT_TRUE(whole.read(writeText("mixed.ply", mixed))) << whole.getError();
    // The matrix gets as many rows as the largest face has corners. The triangle read first is
    // kept and filled up with 0, which looks the same as a real index 0, so callers cannot tell
    // the corner count from the matrix.
    ASSERT_EQ(whole.getFaces().rows(), 4);
    EXPECT_EQ(whole.getFaces().col(0), Eigen::Vector4i(0, 1, 2, 0));
    EXPECT_EQ(whole.getFaces().col(1), Eigen::Vector4i(0, 1, 2, 3));

    // Many one-corner faces, then one of 255: a matrix of 255 rows for them
    // all would be hundreds of times the file, and is refused.
    const int points = 200000;
    // The file is about 0.8 MB, while 255 rows by 200001 columns of 4-byte integers would take
    // about 204 MB.
    std::string many = "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                       "property float z\nelement face " + std::to_string(points + 1) +
                       "\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n";
    for (int f = 0; f < points; ++f)
        many += "1 0\n";
    // 255 is the largest corner count that a uchar can hold.
    many += "255";
    for (int j = 0; j < 255; ++j)
        many += " 0";
    many += "\n";
    EXPECT_FALSE(whole.read(writeText("many.ply", many)));
    // The 200000 small faces have numbers 0 to 199999, so the wide one that is refused is face
    // 200000.
    EXPECT_EQ(whole.getError(), "Face " + std::to_string(points) + ": more vertices than the file can hold.");
}

TEST_F(PlyFiles, BadCountsAndIndicesFail)
{
    // Three vertices and one declared face; a row adds only the face line, so the valid indices
    // are 0 to 2.
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                             "end_header\n0 0 0\n1 0 0\n0 1 0\n";
    // Each failure says what could not be read.
    struct Case {
        const char* what;
        std::string text;
        // Searched for as a part of the error, since some messages carry more text. Short files
        // fail in two ways: three one-value vertices in 4 bytes of text are refused because they
        // need more bytes than there are, while 8 bytes get past that and fail at vertex 2. In the
        // truncated binary, vertex 0 takes abcd and vertex 1 finds 3 bytes of 4.
        const char* message;
    } cases[] = {
        {"index beyond the vertices", head + "3 0 1 3\n", "Face 0: vertex index missing or out of range."},
        {"negative index", head + "3 0 -1 2\n", "Face 0: vertex index missing or out of range."},
        {"negative count", head + "-3 0 1 2\n", "Face 0: unreadable vertex count."},
        {"huge count", head + "2000000000 0 1 2\n", "Face 0: unreadable vertex count."},
        {"missing index", head + "3 0 1\n", "Face 0: vertex index missing or out of range."},
        {"unreadable number", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\nabc\n",
         "Vertex 0: unreadable value of \"x\"."},
        {"missing value",
         "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
         "end_header\n1\n",
         "need more bytes than the file holds"},
        {"fewer vertices than declared",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
         "end_header\n1\n2\n",
         "need more bytes than the file holds"},
        {"file ends early",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1\n22222\n",
         "Vertex 2 is missing."},
        {"counts beyond the file",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\n"
         "property double x\nend_header\n",
         "need more bytes than the file holds"},
        {"truncated binary",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
         "end_header\nabcdefg",
         "Vertex 1: the file ends inside it."},
        {"unknown vertex type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float32 x\nend_header\n1\n",
         "Unreadable header: Unknown vertex property."},
        {"edge element", "ply\nformat ascii 1.0\nelement edge 1\nend_header\n",
         "Unknown header line \"element edge 1\"."},
        {"not a ply file", "PLY\n", "Not a PLY file"},
    };
    for (const Case& c : cases) {
        PlyFileReader reader;
        EXPECT_FALSE(reader.read(writeText("bad.ply", c.text))) << c.what;
        EXPECT_NE(reader.getError().find(c.message), std::string::npos) << c.what << ": " << reader.getError();
    }

    // A binary face whose count is far beyond the data.
    std::string bin = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
                      "element face 1\nproperty list int int vertex_indices\nend_header\n";
    const float x = 1;
    // 2^30 corners of 4 bytes are 2^32 bytes, which wraps to 0 in 32 bits, so the size has to be
    // compared with the file in wider arithmetic. The list declares its count as int, which is
    // what lets such a number in.
    const std::int32_t count = 1 << 30;
    bin.append(reinterpret_cast<const char*>(&x), 4).append(reinterpret_cast<const char*>(&count), 4);
    // One reader takes all the remaining files, so each message must replace the one before.
    PlyFileReader reader;
    EXPECT_FALSE(reader.read(writeText("bigface.ply", bin)));
    EXPECT_EQ(reader.getError(), "Face 0: the file ends inside it.");
    EXPECT_FALSE(reader.read(path("does-not-exist.ply")));
    EXPECT_EQ(reader.getError(), "Cannot open " + path("does-not-exist.ply") + ".");
    // A successful read clears the message.
    EXPECT_TRUE(reader.read(writeText("good.ply", head + "3 0 1 2\n")));
    EXPECT_EQ(reader.getError(), "");
}

// Checks both directions with an independent implementation: Open3D loads what the writer made in
// both formats, then writes a box and a point cloud for the reader. A mistake shared by our writer
// and reader would pass the round trips but not this.
TEST_F(PlyFiles, ExchangedWithOpen3d)
{
    const std::string python = open3dPython();
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";

    const int n = 50;
    const Eigen::MatrixXd vertices = someVertices(n);
    PLYMeshWriter::ByteMatrix colors(3, n);
    for (int i = 0; i < n; ++i)
        colors.col(i) << i, 2 * i, 255 - i;
    // A fan of 48 triangles around vertex 0: t = 0 gives (0, 1, 2) and t = 47 gives (0, 48, 49),
    // the last vertex.
    Eigen::MatrixXi faces(3 * (n - 2), 1);
    for (int t = 0; t < n - 2; ++t)
        faces.block(3 * t, 0, 3, 1) << 0, t + 1, t + 2;
    PLYMeshWriter writer;
    writer.setVertices(vertices);
    writer.setColors(colors);
    writer.setFaces(faces);
    ASSERT_TRUE(writer.write(path("ours_ascii.ply"), false));
    ASSERT_TRUE(writer.write(path("ours_binary.ply"), true));

    const std::string script = path("check.py");
    // The stream is a temporary that closes at the end of the statement, so the script is
    // completely on disk before Python starts.
    std::ofstream(script) << "import sys, open3d as o3d, numpy as np\n"
                             "for f in sys.argv[1:3]:\n"
                             "    m = o3d.io.read_triangle_mesh(f)\n"
                             "    v = np.asarray(m.vertices); c = np.asarray(m.vertex_colors)\n"
                             "    print(len(v), len(m.triangles), '%.6f' % v[7][1], int(round(c[7][2] * 255)))\n"
                             "m = o3d.geometry.TriangleMesh.create_box(1.0, 2.0, 3.0)\n"
                             "m.compute_vertex_normals()\n"
                             "o3d.io.write_triangle_mesh(sys.argv[3], m, write_ascii=False)\n"
                             "o3d.io.write_triangle_mesh(sys.argv[4], m, write_ascii=True)\n"
                             "p = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.array([[1.5, 2.5, 3.5], [4, 5, 6]])))\n"
                             "p.colors = o3d.utility.Vector3dVector(np.array([[1.0, 0, 0], [0, 0.5, 1]]))\n"
                             "o3d.io.write_point_cloud(sys.argv[5], p, write_ascii=False)\n";
    int status = 0;
    // The order of the arguments is the contract with the script: two files to load, then the
    // binary box, the ASCII box and the cloud to write.
    const std::string out = runCommand(python + " " + script + " " + path("ours_ascii.ply") + " " +
                                           path("ours_binary.ply") + " " + path("o3d_bin.ply") + " " +
                                           path("o3d_ascii.ply") + " " + path("o3d_cloud.ply"),
                                       status);
    ASSERT_EQ(status, 0) << out;
    // Vertex 7 has y = 0.125 - 8.75 = -8.625 and blue 255 - 7 = 248. The line appears twice, once
    // for each format.
    EXPECT_NE(out.find("50 48 -8.625000 248\n50 48 -8.625000 248\n"), std::string::npos) << out;

    for (const char* name : {"o3d_bin.ply", "o3d_ascii.ply"}) {
        PlyFileReader reader;
        ASSERT_TRUE(reader.read(path(name))) << name;
        // A box has 8 corners and 6 sides of two triangles each; its height of 3.0 is the largest
        // z.
        EXPECT_EQ(reader.getVertexCount(), 8) << name;
        EXPECT_EQ(reader.getFaceCount(), 12) << name;
        EXPECT_TRUE(reader.hasNormals()) << name;
        EXPECT_DOUBLE_EQ(reader.getVertices().row(2).maxCoeff(), 3.0) << name;
    }
    PlyFileReader cloud;
    ASSERT_TRUE(cloud.read(path("o3d_cloud.ply")));
    ASSERT_EQ(cloud.getVertexCount(), 2);
    EXPECT_EQ(cloud.getVertices().col(0), Eigen::Vector3d(1.5, 2.5, 3.5));
    ASSERT_TRUE(cloud.hasColors());
    // Open3D holds colours from 0 to 1. Full red becomes 255 without any rounding, which makes it
    // a stable value to compare.
    EXPECT_EQ(cloud.getColors()(0, 0), 255);
}

TEST_F(PlyFiles, OpenedByMeshlab)
{
    if (!VeskTest::haveMeshlab())
        GTEST_SKIP() << "meshlabserver or xvfb-run is not available";

    PLYMeshWriter writer;
    writer.setVertices(someVertices(4));
    Eigen::MatrixXi faces(6, 1);
    // The points of someVertices lie on one line, so both triangles have no area. Only counts are
    // checked here, and a step that removed such faces would change them.
    faces << 0, 1, 2, 0, 2, 3;
    writer.setFaces(faces);
    for (bool binary : {false, true}) {
        const std::string in = path(binary ? "in_b.ply" : "in_a.ply");
        const std::string out = path(binary ? "out_b.ply" : "out_a.ply");
        ASSERT_TRUE(writer.write(in, binary));
        int status = 0;
        bool headless = true;
        const std::string log = VeskTest::runMeshlab(in, out, status, headless);
        // Whether meshlab can run without a display is known only after a try, so the skip sits
        // inside the loop and ends the test there.
        if (!headless)
            GTEST_SKIP() << "meshlabserver does not run headless here";
        EXPECT_NE(log.find("loaded has 4 vn 2 fn"), std::string::npos) << log;
        // Reading the output of meshlab back also checks that the reader copes with a header that
        // our writer did not produce.
        PlyFileReader reader;
        ASSERT_TRUE(reader.read(out)) << log;
        EXPECT_EQ(reader.getVertexCount(), 4);
        EXPECT_EQ(reader.getFaceCount(), 2);
    }
}

TEST_F(PlyFiles, IdsKeepTheir32BitsInAsciiAsInBinary)
{
    const std::string header = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                               "property int id\nend_header\n";
    std::string binary = "ply\nformat binary_little_endian 1.0\n" + header;
    // -1 has all 32 bits set, so it would change if an id were treated as unsigned or passed
    // through a float colour or coordinate path.
    for (std::int32_t id : {-1, 0, 7}) {
        const float xyz[3] = {1, 2, 3};
        binary.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
        binary.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
    for (const std::string& text :
         {"ply\nformat ascii 1.0\n" + header + "1 2 3 -1\n1 2 3 0\n1 2 3 7\n", binary}) {
        PlyFileReader reader;
        ASSERT_TRUE(reader.read(writeText("ids.ply", text))) << reader.getError();
        // Ids come back as one row with a column per vertex; finished() turns the comma
        // initialiser into a matrix that can be compared.
        EXPECT_EQ(reader.getIds(), (Eigen::MatrixXi(1, 3) << -1, 0, 7).finished());
    }
    PlyFileReader reader;
    EXPECT_FALSE(reader.read(writeText("ids.ply", "ply\nformat ascii 1.0\n" + header + "1 2 3 -2147483649\n")));
}

TEST_F(PlyFiles, BodiesLargerThanTheReadWindowReadWhole)
{
    // About 12 MB of doubles, so that records straddle the reader's window.
    const int n = 500001;
    PLYMeshWriter writer;
    writer.setVertices(someVertices(n));
    ASSERT_TRUE(writer.write(path("big.ply"), true));
    PlyFileReader reader;
    ASSERT_TRUE(reader.read(path("big.ply"))) << reader.getError();
    // Exact equality is right here, because binary doubles are stored bit for bit. One lost or
    // repeated byte at a window boundary would shift all later values.
    EXPECT_EQ(reader.getVertices(), someVertices(n));

    // Dropping 5 bytes leaves 19 of the 24 bytes of the last vertex, so the shortage appears only
    // at the very end of the body.
    const std::string data = readAll(path("big.ply"));
    EXPECT_FALSE(reader.read(writeText("cut.ply", data.substr(0, data.size() - 5))));
    EXPECT_FALSE(reader.getError().empty());
}
