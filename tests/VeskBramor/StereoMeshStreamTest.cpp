// The dense mesh's record in its four layouts, the round trip to identical
// bytes, and damaged records.
#include "MeshTestSupport.h"

#include "support/LogCapture.h"

using namespace CloudTest;
using VeskBramor::StereoMesh;

namespace {

struct Fixture {
    std::vector<char> bytes;
    std::size_t meshStart = 0; // first byte of the mesh's fields after the object part
};

// Cameras with ids 1 and 2, then a top-level mesh (id 3) of one vertex, one
// triangle (0, 0, 0), two cameras and one group {camera 2, camera 1} that
// the vertex points at.
Fixture meshStream(const std::string& tag)
{
    Fixture f;
    Bytes s;
    s.data.assign(tag.begin(), tag.end());
    cameraRecord(s, tag, 1, 10);
    cameraRecord(s, tag, 2, 12);
    s.text("Top Level").text("VeskBramor.StereoMesh").i32(3).text("Mesh");
    f.meshStart = s.data.size();
    s.put(std::int64_t(1));
    if (tag >= "Pelvar_0406")
        s.f64(0.5).f64(-1.25).f64(2.0);
    else
        s.f32(0.5f).f32(-1.25f).f32(2.0f);
    s.u8(10).u8(20).u8(30);
    s.put(std::int64_t(3)).i32(0).i32(0).i32(0);
    s.i32(2).i32(1).i32(2);
    s.i32(1).i32(2);
    if (tag >= "Pelvar_0417")
        s.u16(1).u16(0);
    else
        s.i32(2).i32(1);
    if (tag >= "Pelvar_0408")
        s.i32(1).i32(0);
    f.bytes = s.data;
    return f;
}

StereoMesh* firstMesh(VeskCore::InStream& in)
{
    for (int i = 0; i < in.getNumObjects(); ++i)
        if (auto* m = dynamic_cast<StereoMesh*>(in.getObjectAt(i)))
            return m;
    return nullptr;
}

} // namespace

TEST(StereoMeshStream, EveryLayoutLoadsAndSavesAgainToTheSameBytes)
{
    const struct {
        const char* tag;
        std::size_t size;
    } cases[] = {{"Pelvar_0400", 71}, {"Pelvar_0406", 83}, {"Pelvar_0408", 91}, {"Pelvar_0417", 87}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const Fixture f = meshStream(c.tag);
        ASSERT_EQ(f.bytes.size() - f.meshStart, c.size);
        VeskTest::LogCapture log;
        auto in = loadObjects(f.bytes, c.tag);
        ASSERT_TRUE(in);
        EXPECT_EQ(log.text().find("Mismatched"), std::string::npos);
        StereoMesh* mesh = firstMesh(*in);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getName(), "Mesh");
        ASSERT_EQ(mesh->getNumVertices(), 1u);
        EXPECT_EQ(mesh->vertices().col(0), Eigen::Vector3d(0.5, -1.25, 2.0));
        EXPECT_EQ(mesh->colors().cast<int>().col(0), Eigen::Vector3i(10, 20, 30));
        EXPECT_EQ(mesh->triangles(), StereoMesh::IndexVector::Zero(3));
        ASSERT_EQ(mesh->cameras().size(), 2u);
        ASSERT_TRUE(mesh->cameras()[0] && mesh->cameras()[1]);
        EXPECT_EQ(mesh->cameras()[0]->getName(), "cam1");
        EXPECT_EQ(mesh->cameras()[1]->getName(), "cam2");
        EXPECT_EQ(mesh->vertexGroups(), std::vector<std::int32_t>{0});
        EXPECT_EQ(mesh->getVertexVisibility(0), (StereoMesh::VisibilityGroup{1, 0}));
        EXPECT_EQ(mesh->normals().cols(), 1);
        // Beyond the object part, the size the record takes in its own tag.
        const std::int64_t objectPart = VeskCore::Object::baseStreamingSize(&StereoMesh::sClassId, "Mesh");
        EXPECT_EQ(mesh->getStreamingSize(c.tag) - objectPart, static_cast<std::int64_t>(c.size));

        const std::vector<char> saved = saveObjects({mesh});
        auto again = loadObjects(saved);
        ASSERT_TRUE(again);
        ASSERT_TRUE(firstMesh(*again));
        EXPECT_EQ(saveObjects({firstMesh(*again)}), saved);
        EXPECT_EQ(log.text().find("Warning"), std::string::npos) << log.text();
    }
}

TEST(StereoMeshStream, OldListsTranslateCameraIdsAndUnknownIdsBecomeCameraZero)
{
    Fixture f = meshStream("Pelvar_0406");
    // The group's first entry names object 9, which is not a camera of the list.
    const std::size_t entry = f.bytes.size() - 8;
    const std::int32_t unknown = 9;
    std::memcpy(&f.bytes[entry], &unknown, 4);
    auto in = loadObjects(f.bytes, "Pelvar_0406");
    ASSERT_TRUE(in);
    EXPECT_EQ(firstMesh(*in)->getVertexVisibility(0), (StereoMesh::VisibilityGroup{0, 0}));
}

TEST(StereoMeshStream, MeshWithoutVisibilityAndMinusOneIndicesRoundTrip)
{
    Pointer0<DozuViD::Camera> a = lookAt({0, 0, 10}, {0, 0, 0});
    const MeshTest::BoxMesh box = MeshTest::boxMesh(2, 1.0);
    Pointer0<StereoMesh> plain(new StereoMesh(box.vertices, box.triangles, {a}, nullptr, false, false, false, false));
    plain->setColors(StereoMesh::ByteMatrix::Constant(3, box.vertices.cols(), 7));
    // Built without visibility: no group index is stored, one empty group comes back.
    auto in = loadObjects(saveObjects({plain.get()}));
    ASSERT_TRUE(in);
    StereoMesh* loaded = firstMesh(*in);
    EXPECT_EQ(loaded->visibilityGroups().size(), 1u);
    EXPECT_TRUE(loaded->visibilityGroups()[0].empty());
    EXPECT_EQ(loaded->vertexGroups(), std::vector<std::int32_t>(box.vertices.cols(), 0));
    EXPECT_EQ(loaded->triangles(), box.triangles);

    plain->visibilityGroups() = {{0}};
    plain->vertexGroups().assign(box.vertices.cols(), 0);
    plain->vertexGroups()[3] = -1;
    auto in2 = loadObjects(saveObjects({plain.get()}));
    ASSERT_TRUE(in2);
    // The loaded normals point the unseen vertex at an empty group.
    EXPECT_EQ(firstMesh(*in2)->vertexGroups().size(), plain->vertexGroups().size());
    EXPECT_TRUE(firstMesh(*in2)->getVertexVisibility(3).empty());
    EXPECT_EQ(firstMesh(*in2)->getVertexVisibility(2), StereoMesh::VisibilityGroup{0});
}

TEST(StereoMeshStream, DamagedRecordsFailTheLoad)
{
    const Fixture good = meshStream("Pelvar_0417");
    auto patched = [&](std::size_t at, auto value) {
        std::vector<char> b = good.bytes;
        std::memcpy(&b[good.meshStart + at], &value, sizeof value);
        return b;
    };
    // Offsets in the record: N at 0, vertex at 8, T at 35, indices at 43,
    // K at 55, ids at 59, G at 67, n at 71, entries at 75, M at 79.
    const struct {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"truncated", std::vector<char>(good.bytes.begin(), good.bytes.end() - 3)},
        {"vertex count beyond the data", patched(0, std::int64_t(0x7fffffff))},
        {"negative vertex count", patched(0, std::int64_t(-2))},
        {"index count beyond the data", patched(35, std::int64_t(1000000))},
        {"triangle index out of range", patched(47, std::int32_t(1))},
        {"camera count beyond the data", patched(55, std::int32_t(1 << 28))},
        {"group count beyond the data", patched(67, std::int32_t(1 << 28))},
        {"entry count beyond the data", patched(71, std::int32_t(1 << 28))},
        {"camera index out of range", patched(75, std::uint16_t(2))},
        {"vertex index count beyond the data", patched(79, std::int32_t(5000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeskTest::LogCapture log;
        EXPECT_FALSE(loadObjects(c.bytes, "Pelvar_0417"));
        EXPECT_NE(log.text().find("Warning"), std::string::npos);
    }

    // A vertex group index naming no group is reported and the vertex
    // left without visibility.
    VeskTest::LogCapture log;
    auto in = loadObjects(patched(83, std::int32_t(4)), "Pelvar_0417");
    ASSERT_TRUE(in);
    EXPECT_NE(log.text().find("Wrong Camera Visibility group"), std::string::npos);
    EXPECT_TRUE(firstMesh(*in)->getVertexVisibility(0).empty());
}
