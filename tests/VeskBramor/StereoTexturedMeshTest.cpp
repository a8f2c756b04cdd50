// The textured mesh: its record (fixture, identical bytes after a round
// trip, damaged records refused), the atlas image in both directions and
// the vertex normals.
#include "CloudTestSupport.h"

#include "VeskBramor/StereoTexturedMesh.h"
#include "support/LogCapture.h"

using namespace CloudTest;
using VeskBramor::StereoTexturedMesh;

namespace {

// Three vertices, one triangle and a 2 x 1 atlas, or the counts given.
struct TexturedRecord {
    std::int64_t vertexCount = 3;
    // Counts indices, not triangles. Like vertexCount, it changes only the stored number: three
    // vertices and three indices are written whatever it says.
    std::int64_t indexCount = 3;
    std::uint32_t lastIndex = 2;
    std::int64_t width = 2, height = 1;
    // Independent of width and height, so a record can promise more texels than it holds. At most
    // 2, the length of the texel table in texturedStream.
    int texelsWritten = 2;
};

// Builds the record by hand, without the class's own writer, so the tests pin the layout itself.
// The four counts are 64-bit; indices and texels are 32-bit.
std::vector<char> texturedStream(const TexturedRecord& r, const std::string& tag = "Pelvar_0430")
{
    Bytes s;
    s.data.assign(tag.begin(), tag.end());
    s.text("Top Level").text("VeskBramor.StereoTexturedMesh").i32(1).text("Textured");
    s.put(r.vertexCount);
    const double xyz[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float uv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.5f}};
    // Position and texture coordinate are interleaved per vertex: three doubles and two floats, 32
    // bytes.
    for (int k = 0; k < 3; ++k)
        s.f64(xyz[k][0]).f64(xyz[k][1]).f64(xyz[k][2]).f32(uv[k][0]).f32(uv[k][1]);
    s.put(r.indexCount);
    s.put(std::uint32_t(0)).put(std::uint32_t(1)).put(r.lastIndex);
    s.put(r.width).put(r.height);
    const std::uint32_t texels[2] = {0xFF102030u, 0xFF405060u};
    for (int k = 0; k < r.texelsWritten; ++k)
        s.put(texels[k]);
    return s.data;
}

// Returns null when the stream holds no textured mesh, which the damaged-record test accepts as a
// refusal.
StereoTexturedMesh* firstTexturedMesh(VeskCore::InStream& in)
{
    for (int i = 0; i < in.getNumObjects(); ++i)
        if (auto* m = dynamic_cast<StereoTexturedMesh*>(in.getObjectAt(i)))
            return m;
    return nullptr;
}

// Values are given plane after plane, not pixel by pixel: for a 2 x 1 image, {16, 1, 32, 2, 48, 3}
// makes the pixels (16, 32, 48) and (1, 2, 3). There must be no more than w · h · planes of them.
MobImage<unsigned char> planarImage(unsigned w, unsigned h, unsigned planes, std::vector<unsigned char> values)
{
    MobImage<unsigned char> image(w, h, planes, 1, 0);
    std::copy(values.begin(), values.end(), image.data());
    return image;
}

} // namespace

TEST(StereoTexturedMeshRecord, FixtureLoadsAndSavesToIdenticalBytes)
{
    const std::vector<char> bytes = texturedStream(TexturedRecord());
    auto in = loadObjects(bytes);
    ASSERT_TRUE(in);
    StereoTexturedMesh* mesh = firstTexturedMesh(*in);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getName(), "Textured");
    ASSERT_EQ(mesh->mVertices.cols(), 3);
    EXPECT_EQ(mesh->mVertices(0, 1), 1.0);
    EXPECT_EQ(mesh->mTexCoords(1, 2), 0.5f);
    ASSERT_EQ(mesh->mTriangles.rows(), 3);
    EXPECT_EQ(mesh->mTriangles(2), 2u);
    EXPECT_EQ(mesh->mTextureWidth, 2u);
    EXPECT_EQ(mesh->mTextureHeight, 1u);
    EXPECT_EQ(mesh->mTexture, (std::vector<std::uint32_t>{0xFF102030u, 0xFF405060u}));
    // Normals are not stored: the link pass recomputes them.
    ASSERT_EQ(mesh->mNormals.cols(), 3);
    EXPECT_NEAR(mesh->mNormals(2, 0), 1.0f, 1e-6f);

    // The comparison covers the tag too, so texturedStream's default tag has to match the one
    // saveObjects writes.
    EXPECT_EQ(saveObjects({mesh}), bytes);
}

TEST(StereoTexturedMeshRecord, WithoutTextureStoresTwoZeroCounts)
{
    StereoTexturedMesh mesh;
    mesh.mVertices = Eigen::MatrixXd::Random(3, 4);
    mesh.mTexCoords = Eigen::MatrixXf::Random(2, 4);
    mesh.mTriangles.resize(6);
    mesh.mTriangles << 0, 1, 2, 2, 1, 3;
    // Beyond the base size: 32 bytes for the four counts, 32 for each of 4 vertices and 4 for each
    // of 6 indices, 184 in all. Without an atlas, width and height still take their 16 bytes.
    EXPECT_EQ(mesh.getStreamingSize("Pelvar_0430"),
              VeskCore::Object::baseStreamingSize(&StereoTexturedMesh::sClassId, "") + 32 + 32 * 4 + 4 * 6);
    const std::vector<char> first = saveObjects({&mesh});
    auto in = loadObjects(first);
    ASSERT_TRUE(in);
    StereoTexturedMesh* loaded = firstTexturedMesh(*in);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->hasTexture());
    EXPECT_EQ(loaded->mVertices, mesh.mVertices);
    EXPECT_EQ(saveObjects({loaded}), first);
}

TEST(StereoTexturedMeshRecord, DamagedRecordsFailTheLoad)
{
    struct Case {
        const char* what;
        TexturedRecord record;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh valid record and changes one aspect, so a refusal can be
    // traced to that change.
    auto add = [&cases](const char* what, auto change) {
        TexturedRecord r;
        change(r);
        cases.push_back({what, r});
    };
    add("vertex count beyond the bytes", [](TexturedRecord& r) { r.vertexCount = 50000000; });
    add("negative vertex count", [](TexturedRecord& r) { r.vertexCount = -3; });
    // 2147483632 indices would need about 8.6 GB where 12 bytes follow. The count is also no
    // multiple of three, so either check may refuse it.
    add("index count beyond the bytes", [](TexturedRecord& r) { r.indexCount = 0x7FFFFFF0; });
    add("index naming no vertex", [](TexturedRecord& r) { r.lastIndex = 3; });
    // The product is 2^32, which wraps to 0 in 32-bit arithmetic; a size check done that way would
    // take the atlas for an empty one.
    add("atlas larger than the bytes", [](TexturedRecord& r) { r.width = 65536, r.height = 65536; });
    add("texels cut short", [](TexturedRecord& r) { r.texelsWritten = 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture per case, opened before the load, keeps a warning from an earlier case
        // from satisfying this one.
        VeskTest::LogCapture log;
        auto in = loadObjects(texturedStream(c.record));
        EXPECT_TRUE(!in || !firstTexturedMesh(*in));
        EXPECT_TRUE(log.contains("Warning: "));
    }
}

TEST(StereoTexturedMesh, ImageRoundTripAndPlaneRules)
{
    // The vertices are (0, 0, 0), (1, 0, 0), (0, 1, 0) and (5, 5, 5); the triangle leaves the last
    // one unused for the normal check below.
    const Eigen::MatrixXd vertices = (Eigen::MatrixXd(3, 4) << 0, 1, 0, 5, 0, 0, 1, 5, 0, 0, 0, 5).finished();
    StereoTexturedMesh::IndexColumn triangles(3);
    triangles << 0, 1, 2;
    const Eigen::MatrixXf uv = Eigen::MatrixXf::Zero(2, 4);

    // Three planes pack as R, G, B and come back unchanged.
    StereoTexturedMesh rgb(vertices, triangles, uv, Eigen::MatrixXf(), planarImage(2, 1, 3, {16, 1, 32, 2, 48, 3}));
    // 16, 32 and 48 are 0x10, 0x20 and 0x30, placed below a top byte of 0xFF.
    EXPECT_EQ(rgb.mTexture[0], 0xFF102030u);
    const MobImage<unsigned char> back = rgb.getTextureImage();
    ASSERT_EQ(back.depth(), 3u);
    EXPECT_EQ(std::vector<unsigned char>(back.data(), back.data() + 6),
              (std::vector<unsigned char>{16, 1, 32, 2, 48, 3}));
    // Normals were computed; the vertex of no triangle has none.
    EXPECT_NEAR(rgb.mNormals(2, 1), 1.0f, 1e-6f);
    // Exactly zero: a zero sum must not be divided by its length, which would give NaN.
    EXPECT_EQ(rgb.mNormals.col(3).squaredNorm(), 0.0f);

    struct PlaneCase {
        unsigned planes;
        std::vector<unsigned char> values;
        std::uint32_t texel;
    };
    // Other plane counts are reported but still packed. One plane fills all three channels; with
    // two, the second becomes green and blue repeats the first, so {9, 7} gives 09, 07, 09.
    for (const PlaneCase& c : {PlaneCase{1, {9}, 0xFF090909u}, PlaneCase{2, {9, 7}, 0xFF090709u}}) {
        SCOPED_TRACE(c.planes);
        VeskTest::LogCapture log;
        StereoTexturedMesh mesh(vertices, triangles, uv, Eigen::MatrixXf(), planarImage(1, 1, c.planes, c.values));
        EXPECT_TRUE(log.contains("Invalid texture data"));
        ASSERT_EQ(mesh.mTexture.size(), 1u);
        EXPECT_EQ(mesh.mTexture[0], c.texel);
    }
}

TEST(StereoTexturedMesh, NormalsAreUnweightedAndSkipDegenerateTriangles)
{
    StereoTexturedMesh mesh;
    // A large and a small triangle meeting at a right angle along x, and a
    // degenerate one on vertex 0.
    mesh.mVertices = (Eigen::MatrixXd(3, 5) << 0, 1, 0, 0, 2, 0, 0, 10, 0, 0, 0, 0, 0, 1, 0).finished();
    mesh.mTriangles.resize(9);
    mesh.mTriangles << 0, 1, 2, 0, 3, 1, 0, 1, 4;
    mesh.computeNormals();
    // The first triangle's cross product is (0, 0, 10) and the second's (0, 1, 0). Normalised
    // before summing they give (0, 1, 1); weighted by area the sum would be (0, 1, 10), nearly
    // along z.
    const Eigen::Vector3f expected = Eigen::Vector3f(0, 1, 1).normalized();
    EXPECT_TRUE(mesh.mNormals.col(0).isApprox(expected, 1e-5f)) << mesh.mNormals.col(0).transpose();
    // Vertex 4 belongs only to the triangle whose corners all lie on the x axis, so nothing is
    // added to its normal.
    EXPECT_TRUE(mesh.mNormals.col(4).isZero());
}

TEST(StereoTexturedMesh, CopyKeepsTheTexels)
{
    StereoTexturedMesh mesh;
    mesh.mTexture = {1, 2, 3, 4};
    mesh.mTextureWidth = 2;
    mesh.mTextureHeight = 2;
    const StereoTexturedMesh copy(mesh);
    EXPECT_EQ(copy.mTexture, mesh.mTexture);
    // The four texels stay in the vector while the size becomes 2 x 0. Assignment goes by the
    // dimensions, not the vector's length, so the target ends up with no texels.
    mesh.mTextureHeight = 0;
    StereoTexturedMesh none;
    none = mesh;
    EXPECT_TRUE(none.mTexture.empty());
}
