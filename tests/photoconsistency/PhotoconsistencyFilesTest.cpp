/*
 * Checks the binary image files, the PLY meshes and shapes, and the step lines of the log that go
 * with the photometric refinement. The format tests write into a temporary folder, compare the
 * result with bytes spelled out by hand, and read it back through the matching reader. Damaged
 * copies are then made by editing a good file's bytes, so that one property at a time is wrong.
 * The shape tests build in memory and check counts, indices and distances, and the last test
 * captures the log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MobCuda/TestSupport.h"
#include <cstring>
#include <unistd.h>
#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/PhotometricGradientComputation.h"
#include "photoconsistency/PhotometricPly.h"
#include "photoconsistency/PhotometricPlyShapes.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Reads through stream buffer iterators, which hand over every byte; formatted extraction would
// skip bytes that look like white space. A file that can't be opened gives an empty vector, so a
// comparison with expected bytes fails rather than crashes.
std::vector<unsigned char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is replaced. The stream closes on return, so a reader called next finds the
// bytes on disk.
void writeBytes(const std::string& path, const std::vector<unsigned char>& b)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace

TEST(MobImageBinary, GoldenBytesOfAFloatImage)
{
    const VeskTest::TempFolder dir("mob-files");
    MobImage<float> img(2, 1, 1, 1, -1.0f);
    img(0, 0) = 1.0f;
    img(1, 0) = 0.5f;
    ASSERT_TRUE(writeMobImageBinary(img, dir.path("a.mib")));
    // Six magic bytes, a type byte, four little-endian 32-bit dimensions (2, 1, 1, 1) and the
    // undefined value -1.0f, whose bytes are 00 00 80 BF, followed by a 32-bit 8. That makes 6 + 1
    // + 16 + 4 + 4 = 31 bytes.
    std::vector<unsigned char> expected = {'M', 'I', 'B', '0', '2', '1', 2, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                           0, 0, 0x00, 0x00, 0x80, 0xBF, 8, 0, 0, 0};
    // 32 zero bytes end the header at 63. The two floats, 1.0f and 0.5f, take the remaining 8 of
    // the 71.
    expected.resize(expected.size() + 32, 0);
    for (unsigned char b : {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F})
        expected.push_back(b);
    EXPECT_EQ(expected.size(), 71u);
    EXPECT_EQ(bytesOf(dir.path("a.mib")), expected);
    MobImage<float> back;
    ASSERT_TRUE(readMobImageBinary(dir.path("a.mib"), back));
    EXPECT_TRUE(sameElements(img, back));
    EXPECT_EQ(back.undefinedValue(), -1.0f);
}

TEST(MobImageBinary, MarkerDictionaryRoundTripAndRefusals)
{
    const VeskTest::TempFolder dir("mob-files");
    // 4 x 4 x 224 gives 3584 one-byte elements. The values i * 7 wrap at 256, and as 7 is odd any
    // 256 neighbours differ, so a shifted or swapped block would show.
    MobImage<unsigned char> markers(4, 4, 224, 1, 255);
    for (std::uint64_t i = 0; i < markers.elementCount(); ++i)
        markers.mData[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(writeMobImageBinary(markers, dir.path("m.mib")));
    std::vector<unsigned char> bytes = bytesOf(dir.path("m.mib"));
    // The header is 60 bytes here and 63 for floats, because the undefined value is stored in the
    // element's own type: one byte instead of four.
    EXPECT_EQ(bytes.size(), 60u + 3584u);
    EXPECT_EQ(bytes[6], 0);
    MobImage<unsigned char> back = readMobImageBinary(dir.path("m.mib"));
    EXPECT_TRUE(sameElements(markers, back));
    EXPECT_EQ(back.undefinedValue(), 255);
    // The returned image must be the sole owner of its elements.
    EXPECT_EQ(back.useCount(), 1);

    std::vector<unsigned char> wrong = bytes;
    wrong[5] = '2';
    writeBytes(dir.path("magic.mib"), wrong);
    EXPECT_TRUE(readMobImageBinary(dir.path("magic.mib")).empty());
    // One missing byte at the end is enough for a refusal; the reader must not return a partly
    // filled image.
    std::vector<unsigned char> shortFile(bytes.begin(), bytes.end() - 1);
    writeBytes(dir.path("short.mib"), shortFile);
    EXPECT_TRUE(readMobImageBinary(dir.path("short.mib")).empty());
    std::vector<unsigned char> huge = bytes;
    // The dimensions start at byte 7, so the depth is at 15 to 18. Its value goes from 224 to
    // 0xFFFFFF = 16777215, which would need about 268 million bytes of elements.
    huge[15] = huge[16] = huge[17] = 0xFF; // depth far beyond the file
    writeBytes(dir.path("huge.mib"), huge);
    EXPECT_TRUE(readMobImageBinary(dir.path("huge.mib")).empty());
    MobImage<float> asFloat;
    // The type byte must match the element type asked for: 0 was written for unsigned char, 2 for
    // float.
    EXPECT_FALSE(readMobImageBinary(dir.path("m.mib"), asFloat));
    EXPECT_TRUE(readMobImageBinary(dir.path("missing.mib")).empty());
    EXPECT_FALSE(writeMobImageBinary(markers, dir.path("no/such/folder/x.mib")));
    // On Linux this device opens normally and then fails writes for lack of space. Buffered bytes
    // may meet that failure only at the flush or close, so the writer has to check the stream
    // after that point.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(writeMobImageBinary(markers, "/dev/full"));
    }
}

TEST(MobImageBinary, FaceMapDiagnostics)
{
    const VeskTest::TempFolder dir("mob-files");
    MobImage<int> faces(3, 1, 1, 1, -1);
    faces.mData[0] = 0;
    faces.mData[1] = 7;
    faces.mData[2] = -1;
    MobImage<int> colours = faceMapColourRendering(faces);
    // The face index seeds the generator, so a face keeps its colour from run to run. For face 7
    // the first state is 214013 * 7 + 2531011 = 4029102; its upper bits give 61, and (61 + 50) *
    // 256 = 28416.
    std::uint32_t x = 7;
    for (int k = 0; k < 3; ++k) {
        x = 214013u * x + 2531011u;
        EXPECT_EQ(colours(1, 0, 0, k), int((((x >> 16) & 0x7fff) % 200) + 50) * 256);
    }
    // A pixel without a face keeps the undefined value instead of getting a colour.
    EXPECT_EQ(colours(2, 0, 0, 2), -1);
    // The folder is used as a plain prefix and needs its trailing slash. The face map file holds
    // the rendered colours, not the face indices.
    ASSERT_TRUE(writeCameraDiagnostics(dir.dir().string() + "/", "cam1", constantImage(3, 1, 2.0f), faces));
    MobImage<int> back;
    ASSERT_TRUE(readMobImageBinary(dir.path("face_map_cam1.mib"), back));
    EXPECT_TRUE(sameElements(back, colours));
    EXPECT_TRUE(fs::exists(dir.path("depth_map_cam1.mib")));
}

TEST(PhotometricPly, GoldenBytesAndRoundTrip)
{
    const VeskTest::TempFolder dir("mob-files");
    PhotometricPly ply;
    EXPECT_EQ(ply.addVertex(PhotometricPly::Vertex(1.0f, 2.0f, 3.0f, 10, 20, 30, 40)), 0);
    ply.addEdge(PhotometricPly::Edge(0, 0));
    ASSERT_TRUE(ply.save(dir.path("one.ply")));
    const std::string header =
        "ply\nformat binary_little_endian 1.0\ncomment qel generated\nelement vertex 1\nproperty float x\n"
        "property float y\nproperty float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
        "property uchar alpha\nelement face 0\nproperty list uchar int vertex_indices\nelement edge 1\n"
        "property int vertex1\nproperty int vertex2\nproperty uchar red\nproperty uchar green\n"
        "property uchar blue\nproperty uchar alpha\nend_header\n";
    std::vector<unsigned char> expected(header.begin(), header.end());
    for (unsigned char b : {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 10, 20, 30, 40})
        expected.push_back(b);
    // Two 32-bit vertex indices, then the colour: an edge built without one is opaque white.
    for (unsigned char b : {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255})
        expected.push_back(b);
    EXPECT_EQ(bytesOf(dir.path("one.ply")), expected);

    PhotometricPly mesh;
    // The shapes object only appends to the mesh it points to, so a temporary will do. The sphere
    // is an icosahedron: 12 vertices and 20 faces.
    PhotometricPlyShapes(&mesh).addSphere(PhotometricPly::Vertex(1, 2, 3, 9, 8, 7, 6), 2.0f);
    mesh.addEdge(PhotometricPly::Edge(1, 2, 5, 6, 7, 8));
    ASSERT_TRUE(mesh.save(dir.path("mesh.ply")));
    PhotometricPly back(dir.path("mesh.ply"));
    ASSERT_EQ(back.vertexCount(), 12u);
    ASSERT_EQ(back.faceCount(), 20u);
    ASSERT_EQ(back.edgeCount(), 1u);
    EXPECT_EQ(std::memcmp(&back.vertex(5), &mesh.vertex(5), 16), 0);
    // 13 bytes are what a face takes in the file: a one-byte count and three 4-byte indices.
    EXPECT_EQ(std::memcmp(&back.face(19), &mesh.face(19), 13), 0);
    EXPECT_EQ(back.edge(0).alpha, 8);

    PhotometricPly empty;
    ASSERT_TRUE(empty.save(dir.path("empty.ply")));
    EXPECT_EQ(PhotometricPly(dir.path("empty.ply")).vertexCount(), 0u);
}

TEST(PhotometricPly, RefusesForeignAndInconsistentFiles)
{
    const VeskTest::TempFolder dir("mob-files");
    // The header must have bare newlines. The constructor reports a failed load only by leaving
    // the mesh without vertices.
    std::vector<unsigned char> crlf = {'p', 'l', 'y', '\r', '\n'};
    writeBytes(dir.path("crlf.ply"), crlf);
    EXPECT_EQ(PhotometricPly(dir.path("crlf.ply")).vertexCount(), 0u);
    // The header promises four billion vertices and no data follows; the count must not be
    // believed before it is compared with the file.
    const std::string big = "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nend_header\n";
    writeBytes(dir.path("big.ply"), std::vector<unsigned char>(big.begin(), big.end()));
    EXPECT_EQ(PhotometricPly(dir.path("big.ply")).vertexCount(), 0u);
    EXPECT_EQ(PhotometricPly(dir.path("none.ply")).vertexCount(), 0u);
    EXPECT_FALSE(PhotometricPly().save(dir.path("no/dir/x.ply")));
    if (fs::exists("/dev/full")) {
        PhotometricPly ply;
        ply.addVertex(PhotometricPly::Vertex());
        EXPECT_FALSE(ply.save("/dev/full"));
    }
}

TEST(PhotometricPlyShapes, Shapes)
{
    PhotometricPly ply;
    PhotometricPlyShapes shapes(&ply);
    PhotometricPly::Vertex c = shapes.centroid();
    EXPECT_EQ(c.x + c.y + c.z, 0.0f);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(shapes.diameter(), 0.0f);

    // A vertex already present shifts the sphere's indices by one: its faces must refer to
    // vertices 1 to 12, not 0 to 11.
    ply.addVertex(PhotometricPly::Vertex(9, 9, 9));
    shapes.addSphere(PhotometricPly::Vertex(0, 0, 0), 1.0f);
    ASSERT_EQ(ply.vertexCount(), 13u);
    ASSERT_EQ(ply.faceCount(), 20u);
    for (std::size_t i = 1; i < 13; ++i) {
        const auto& v = ply.vertex(i);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-6);
    }
    EXPECT_EQ(ply.face(0).v[0], 1);
    EXPECT_EQ(ply.face(0).v[1], 12);

    PhotometricPly line;
    PhotometricPlyShapes l(&line);
    // Three dots split the line into four equal parts, so they lie at x = 1, 2 and 3. They are
    // vertices 2 to 4, and the index of the last one is returned. Their colour is the mean of the
    // two ends, 255 / 2 cut to 127, and doesn't vary along the line.
    const int last = l.addDottedLine(PhotometricPly::Vertex(0, 0, 0, 255, 0, 0, 255),
                                     PhotometricPly::Vertex(4, 0, 0, 0, 0, 255, 255), 3);
    ASSERT_EQ(line.vertexCount(), 5u);
    EXPECT_EQ(last, 4);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(line.vertex(1 + i).x, float(i));
        EXPECT_EQ(line.vertex(1 + i).red, 127);
        EXPECT_EQ(line.vertex(1 + i).blue, 127);
    }
    // Coincident ends give no direction to place dots along: two vertices are still added, but the
    // result is 0.
    EXPECT_EQ(l.addDottedLine(PhotometricPly::Vertex(1, 1, 1), PhotometricPly::Vertex(1, 1, 1), 3), 0);
    EXPECT_EQ(line.vertexCount(), 7u);
    l.addLine(PhotometricPly::Vertex(0, 0, 0), PhotometricPly::Vertex(1, 0, 0, 1, 2, 3, 4));
    EXPECT_EQ(line.faceCount(), 1u);
    // Seven vertices were there before, so index 9 is the third one of the line's face; it has the
    // second end's colour.
    EXPECT_EQ(line.vertex(9).red, 1);

    PhotometricPly a, b;
    // The points must come out the same, bit for bit, in every run. The number asked for is only
    // approximate, hence the lower bound of 40 for 50.
    PhotometricPlyShapes(&a).addSpherePoints(PhotometricPly::Vertex(1, 1, 1), 2.0f, 50);
    PhotometricPlyShapes(&b).addSpherePoints(PhotometricPly::Vertex(1, 1, 1), 2.0f, 50);
    ASSERT_EQ(a.vertexCount(), b.vertexCount());
    EXPECT_GT(a.vertexCount(), 40u);
    for (std::size_t i = 0; i < a.vertexCount(); ++i) {
        EXPECT_EQ(std::memcmp(&a.vertex(i), &b.vertex(i), 16), 0);
        const auto& v = a.vertex(i);
        EXPECT_NEAR(std::sqrt((v.x - 1) * (v.x - 1) + (v.y - 1) * (v.y - 1) + (v.z - 1) * (v.z - 1)), 2.0f, 1e-5);
    }
    MarkerMesh marker;
    marker.addIcosahedron(PhotometricPly::Vertex(0, 0, 0), 1.0f);
    EXPECT_EQ(marker.faceCount(), 20u);
}

TEST(PhotometricGradientComputation, StepLines)
{
    EXPECT_EQ(PhotometricGradientComputation::stepLine("depths", 0.0035), "      -> [0.003500] depths");
    // Times below 0.00001 get a fixed text, since six decimals would show hardly anything of them.
    EXPECT_EQ(PhotometricGradientComputation::stepLine("x", 0.000009), "      -> [<0.00001] x");
    EXPECT_EQ(PhotometricGradientComputation::stepLine("", 0.25), "      -> [0.250000] Done!");
    LogCapture log;
    PhotometricGradientComputation quiet(nullptr);
    quiet.setVerbosity(1);
    quiet.beginStep("cameras");
    quiet.endStep("cameras", 0.0);
    // The log is shared with the second object below, so its emptiness has to be checked before
    // that one writes.
    EXPECT_EQ(log.text(), "");
    PhotometricGradientComputation loud(nullptr);
    EXPECT_EQ(loud.score(), 0.0);
    loud.setVerbosity(2);
    loud.beginStep("images");
    loud.endStep("images", 0.0);
    loud.endStep("skipped", 1.0);
    EXPECT_TRUE(log.contains("images\n"));
    EXPECT_TRUE(log.contains("      -> ["));
    EXPECT_FALSE(log.contains("skipped"));
}
