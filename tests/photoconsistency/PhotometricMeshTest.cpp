/*
 * Checks the mesh that the refinement works on: its cached images and their files, the camera
 * record, the z-buffer, visibility, vertex moves and reprojection sizes. Most tests on a whole
 * mesh use a small bumpy sphere with three cameras, while the z-buffer tests feed hand-made
 * vertex, triangle and camera images straight to ZBufferData. Data is first prepared for a kind
 * and an index and then fetched with getHostImage, so the order of these calls matters. Where two
 * paths should give the same buffer, they are compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BumpySphereScene.h"
#include "support/TempFolder.h"
#include "MobCuda/DeviceSupport.h"
#include "MobCuda/MobImageCache.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/PhotometricMesh.h"
#include "photoconsistency/ZBufferData.h"

namespace fs = std::filesystem;

namespace {

// The sizes are halved evenly by the resolution test: 48 x 40 pixels with focal length 60 become
// 24 x 20 with 30.
BumpySphere::Options tinyScene()
{
    BumpySphere::Options o;
    o.cameras = 3;
    o.width = 48;
    o.height = 40;
    o.focal = 60;
    o.subdivisions = 1;
    o.sparsePoints = 50;
    return o;
}

// The members are initialised in the order declared, and each needs the one before: the scene
// writes into the folder, and the mesh starts from the scene. The mesh stores its image files in
// the same folder as the scene's photos.
struct Fixture {
    VeskTest::TempFolder folder{"pmesh"};
    BumpySphere::Scene scene{tinyScene(), folder.dir().string()};
    PhotometricMesh mesh{scene.startMesh()};
    Fixture()
    {
        mesh.addCameras(scene.cameras());
        mesh.setStorageFolder(folder.dir().string());
    }
};

// A record for a camera at the origin looking along +z, W x H pixels.
MobImage<double> record(double f, unsigned int W, unsigned int H)
{
    // Four columns by twelve rows. Rows 0 to 2 are the 3 x 4 projection matrix, which for this
    // camera is just the intrinsics, so a point lands at (f * x / z + W / 2, f * y / z + H / 2).
    // Row 11 starts with the image size. Entries not set below must be zero, not the undefined
    // value.
    MobImage<double> r(4, 12, 1, 1, -1.0);
    std::fill(r.mData, r.mData + 48, 0.0);
    auto at = [&](int row, int col) -> double& { return r.mData[row * 4 + col]; };
    at(0, 0) = f;
    at(0, 2) = W / 2.0;
    at(1, 1) = f;
    at(1, 2) = H / 2.0;
    at(2, 2) = 1;
    // Row 10, the camera centre, stays zero for a camera at the origin.
    at(8, 2) = 1;
    at(11, 0) = W;
    at(11, 1) = H;
    return r;
}

} // namespace

TEST(PhotometricMesh, ImageFilesRoundTripAreKeyedByIndexAndTruncationIsRebuilt)
{
    Fixture s;
    // Every camera is named "photo": the files must still be distinct.
    ASSERT_EQ(s.mesh.getCameraName(0), s.mesh.getCameraName(1));
    EXPECT_NE(s.mesh.imageFilePath(0), s.mesh.imageFilePath(1));
    s.mesh.configureStorage(0, 0); // nothing stays in memory: every request reads the file
    ASSERT_TRUE(s.mesh.prepareImage(0, false));
    ASSERT_TRUE(s.mesh.prepareImage(1, false));
    const std::string path0 = s.mesh.imageFilePath(0);
    ASSERT_TRUE(fs::exists(path0));
    // An 8-byte header and one 4-byte float per pixel: 7688 bytes.
    EXPECT_EQ(fs::file_size(path0), 8u + 48u * 40u * 4u);

    s.mesh.configureStorage(1, 1);
    ASSERT_TRUE(s.mesh.prepareImage(0, false));
    // This copy is the reference for the image rebuilt further down, after the storage has been
    // cleared.
    const MobImage<float> computed = MobImage<float>::clone(s.mesh.getHostImage<float>("image", 0, 0));
    // The caller sets the size before reading, and the file has to match it.
    MobImage<float> read(48, 40, 1, 1, 1e20f);
    EXPECT_TRUE(s.mesh.readImageFile(read, 0));
    EXPECT_TRUE(sameElements(read, computed));
    MobImage<float> other(48, 40, 1, 1, 1e20f);
    EXPECT_TRUE(s.mesh.readImageFile(other, 1));
    EXPECT_FALSE(sameElements(other, computed)); // camera 1 never reads camera 0's image

    // A file cut after its header is reported and rebuilt.
    fs::resize_file(path0, 8 + 100);
    {
        LogCapture log;
        // 100 bytes hold 25 of the 1920 pixels. The header is still whole, so only the length of
        // the data can give the damage away.
        MobImage<float> partial(48, 40, 1, 1, 1e20f);
        EXPECT_FALSE(s.mesh.readImageFile(partial, 0));
        EXPECT_TRUE(log.contains("Invalid file!"));
    }
    // Without this the image still held in memory would satisfy the request, and the cut file
    // would stay as it is.
    s.mesh.clearStorage(2);
    ASSERT_TRUE(s.mesh.prepareImage(0, false));
    EXPECT_EQ(fs::file_size(path0), 8u + 48u * 40u * 4u);
    EXPECT_TRUE(sameElements(s.mesh.getHostImage<float>("image", 0, 0), computed));
    // Another working size does not match the file.
    MobImage<float> smaller(24, 20, 1, 1, 1e20f);
    EXPECT_FALSE(s.mesh.readImageFile(smaller, 0));

    // Only the mesh's own files go; the photos they were computed from lie in the same folder and
    // must survive.
    s.mesh.removeImageFiles();
    EXPECT_FALSE(fs::exists(path0));
    EXPECT_TRUE(fs::exists(s.scene.cameras().empty() ? path0 : s.folder.path("photo_0.png")));

    s.mesh.setStorageFolder("");
    s.mesh.clearStorage(2);
    EXPECT_FALSE(s.mesh.prepareImage(0, false)); // computed and cached, but no file
    EXPECT_FALSE(s.mesh.getHostImage<float>("image", 0, 0).empty());
}

TEST(PhotometricMesh, CameraRecordAtWorkingResolution)
{
    Fixture s;
    // The limit applies to the longer side: 48 becomes 24, and the same factor of one half takes
    // the height from 40 to 20.
    s.mesh.setMaxResolution(24);
    EXPECT_EQ(s.mesh.getImageWidth(0), 24u);
    EXPECT_EQ(s.mesh.getImageHeight(0), 20u);
    ASSERT_TRUE(s.mesh.prepareCamera(0, false));
    // Three cameras have the indices 0 to 2, so 3 is refused.
    EXPECT_FALSE(s.mesh.prepareCamera(3, false));
    const MobImage<double> r = s.mesh.getHostImage<double>("camera", 0, 0);
    auto at = [&](int row, int col) { return r.mData[row * 4 + col]; };
    EXPECT_NEAR(at(3, 0), 30.0, 1e-9); // half the focal length
    // The principal point scales with the image, from 24 to 12. The camera centre, checked below,
    // is in world units and must not scale.
    EXPECT_NEAR(at(3, 2), 12.0, 1e-9);
    EXPECT_EQ(at(11, 0), 24);
    const Eigen::VectorXd& c = s.scene.cameras()[0]->getCenter();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(at(10, k), c(k), 1e-9);
    // A negative limit is stored as 0.
    s.mesh.setMaxResolution(-5);
    EXPECT_EQ(s.mesh.getMaxResolution(), 0);
}

TEST(PhotometricMesh, ZBufferOrientationOcclusionAndCoverage)
{
    // Two triangles facing the camera at depths 4 and 5, and a third one
    // with swapped corners (facing away) in front of them on the right.
    MobImage<float> vertices(9, 3, 1, 1, -1.0f);
    // With focal length 20 and centre 20, the far triangle covers pixels from (16, 16) to (24, 24)
    // and the near one from 17.5 to 22.5 both ways. The third has its corners at (20, 18), (22,
    // 22) and (22, 18).
    const float p[9][3] = {{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}, {-0.5f, -0.5f, 4}, {0.5f, -0.5f, 4},
                           {0, 0.5f, 4}, {0, -0.3f, 3}, {0.3f, 0.3f, 3}, {0.3f, -0.3f, 3}};
    // One row per coordinate: coordinate r of vertex j is at r * 9 + j. The triangle table is laid
    // out the same way, with one row per corner.
    for (int j = 0; j < 9; ++j)
        for (int r = 0; r < 3; ++r)
            vertices.mData[r * 9 + j] = p[j][r];
    MobImage<int> triangles(3, 3, 1, 1, -1);
    // The corner order decides the facing. The first two triangles turn one way in the image, the
    // third the other way.
    const int t[3][3] = {{0, 2, 1}, {3, 5, 4}, {6, 8, 7}};
    for (int f = 0; f < 3; ++f)
        for (int r = 0; r < 3; ++r)
            triangles.mData[r * 3 + f] = t[f][r];
    ZBufferData::Input in{triangles, vertices, record(20, 40, 40)};
    const ZBufferData::Output out = ZBufferData::computeZBuffer(in);
    auto index = [&](int x, int y) { return out.index.mData[y * 40 + x]; };
    auto depth = [&](int x, int y) { return out.depth.mData[y * 40 + x]; };
    EXPECT_EQ(index(20, 20), 1);
    EXPECT_NEAR(depth(20, 20), 4.0f, 1e-5);
    // This pixel is a corner of the far triangle and lies outside the near one.
    EXPECT_EQ(index(16, 16), 0);
    EXPECT_NEAR(depth(16, 16), 5.0f, 1e-5);
    // The near triangle covers this pixel too, at depth 4. The back-facing one at depth 3 wins the
    // depth test and then leaves the pixel empty; dropping such triangles before the test would
    // give 1 here.
    EXPECT_EQ(index(21, 19), -1); // the back-facing triangle hides what lies behind
    EXPECT_EQ(depth(21, 19), -1.0f);
    EXPECT_EQ(index(2, 2), -1);

    MobImage<int> cover(4, 1, 1, 1, -1);
    const int values[4] = {-1, 0, 5, -1};
    std::copy(values, values + 4, cover.mData);
    // Face 0 counts as covered, only negative entries don't: two of four pixels. An image without
    // pixels gives 0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(ZBufferData::computeCoverage(cover), 0.5);
    EXPECT_DOUBLE_EQ(ZBufferData::computeCoverage(MobImage<int>()), 0.0);
}

// A triangle's pixels lie around its projection: over triangles of four
// orientations at every subpixel offset their centre is the projected
// centroid's on average (a buffer that truncates the corners shifts them
// half a pixel up and left, and the refinement then moves every surface by
// as much).
TEST(PhotometricMesh, ZBufferPixelsAreCentredOnTheProjection)
{
    const unsigned int W = 40, H = 40;
    const MobImage<double> camera = record(20, W, H);
    const float shape[3][2] = {{-1, -0.5f}, {1, -0.5f}, {-0.3f, 1.1f}};
    double dx = 0, dy = 0;
    int n = 0;
    // Four quarter turns and 5 x 5 offsets make 100 placements. A single one may be off by part of
    // a pixel; only the mean has to vanish.
    for (int turn = 0; turn < 4; ++turn)
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                // At depth 5 a world unit is 4 pixels: offsets of 0 to 0.8 px.
                const float ox = 0.2f * i / 4, oy = 0.2f * j / 4;
                float p[3][3];
                for (int k = 0; k < 3; ++k) {
                    float x = shape[k][0], y = shape[k][1];
                    // One step maps (x, y) to (-y, x), a quarter turn. It isn't a mirroring, so
                    // the corner order below faces the camera in every placement.
                    for (int t = 0; t < turn; ++t)
                        std::swap(x, y), x = -x;
                    p[k][0] = x + ox;
                    p[k][1] = y + oy;
                    p[k][2] = 5;
                }
                MobImage<float> vertices(3, 3, 1, 1, -1.0f);
                for (int k = 0; k < 3; ++k)
                    for (int r = 0; r < 3; ++r)
                        vertices.mData[r * 3 + k] = p[k][r];
                MobImage<int> triangles(1, 3, 1, 1, -1);
                const int corners[3] = {0, 2, 1};
                std::copy(corners, corners + 3, triangles.mData);
                const ZBufferData::Output out = ZBufferData::computeZBuffer({triangles, vertices, camera});
                double sx = 0, sy = 0, count = 0;
                for (unsigned int y = 0; y < H; ++y)
                    for (unsigned int x = 0; x < W; ++x)
                        if (out.index.mData[y * W + x] == 0) {
                            sx += x;
                            sy += y;
                            ++count;
                        }
                // The triangle covers about 25.6 pixels: an area of 1.6 at 16 pixels per square
                // unit. The check also ends the test before a division by a zero count.
                ASSERT_GT(count, 10) << turn << " " << i << " " << j;
                double cx = 0, cy = 0;
                for (const auto& q : p) {
                    // The depth is the same at all three corners, so the mean of the projected
                    // corners is the centroid of the projected triangle.
                    cx += (20 * q[0] / q[2] + W / 2.0) / 3;
                    cy += (20 * q[1] / q[2] + H / 2.0) / 3;
                }
                dx += sx / count - cx;
                dy += sy / count - cy;
                ++n;
            }
    // Truncated corners would show up here as about -0.5, well outside the tolerance.
    EXPECT_NEAR(dx / n, 0.0, 0.1);
    EXPECT_NEAR(dy / n, 0.0, 0.1);
}

// Enough triangles for the buffer's loops to run on the threads: many of
// them overlap at a few shared depths, so a pixel's triangle is settled by
// its index as often as by its depth; the buffer must be the one a plain
// loop over the triangles in order gives.
TEST(PhotometricMesh, ZBufferOfManyOverlappingTrianglesIsTheSerialOne)
{
    const unsigned int nf = 20000, nv = 3 * nf, W = 64, H = 48;
    MobImage<float> vertices(nv, 3, 1, 1, -1.0f);
    MobImage<int> triangles(nf, 3, 1, 1, -1);
    // A fixed seed keeps the scene the same in every run. Dropping the low 8 bits leaves 24, which
    // a float holds exactly, so after the division by 2^24 the result stays below 1.
    std::uint32_t state = 12345;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (unsigned int f = 0; f < nf; ++f) {
        const float x = 2.0f * uniform() - 1.0f, y = 2.0f * uniform() - 1.0f;
        // Depths of 4, 4.5 and 5 only, so a third of the triangles share each plane and ties are
        // frequent.
        const float z = 4.0f + 0.5f * static_cast<float>(f % 3);
        // With both draws below 1 the corners turn the same way in each triangle, the way that
        // faces the camera. A triangle spans at most 7.5 pixels, and some reach past the image
        // border and have to be clipped.
        const float corner[3][2] = {{0, 0}, {0.3f * uniform(), 0.3f}, {0.3f, 0.3f * uniform()}};
        for (int k = 0; k < 3; ++k) {
            const unsigned int j = 3 * f + static_cast<unsigned int>(k);
            vertices.mData[j] = x + corner[k][0];
            vertices.mData[nv + j] = y + corner[k][1];
            vertices.mData[2 * nv + j] = z;
            triangles.mData[k * nf + f] = static_cast<int>(j);
        }
    }
    const MobImage<double> camera = record(100, W, H);
    const ZBufferData::Output out = ZBufferData::computeZBuffer({triangles, vertices, camera});
    ASSERT_FALSE(out.index.empty());

    const auto rec = [&camera](unsigned int row, unsigned int col) { return camera.mData[row * camera.mWidth + col]; };
    // Four floats are reserved per projected vertex.
    std::vector<float> projected(4 * std::size_t(nv));
    for (unsigned int j = 0; j < nv; ++j)
        ZBufferData::projectVertex(rec, vertices.mData[j], vertices.mData[nv + j], vertices.mData[2 * nv + j],
                                   &projected[4 * j]);
    // A packed pixel orders by depth first and by face index second, so the smaller value is the
    // one to keep. The empty value must compare above any packed one, or the first triangle would
    // never be stored.
    std::vector<std::uint64_t> pixels(std::size_t(W) * H, ZBufferData::emptyPixel());
    // The same projection and rasterisation functions serve the reference, so a difference can
    // only come from how the buffer combines the triangles.
    for (unsigned int f = 0; f < nf; ++f)
        ZBufferData::rasterizeTriangle(&projected[4 * triangles.mData[f]], &projected[4 * triangles.mData[nf + f]],
                                       &projected[4 * triangles.mData[2 * nf + f]], int(f), int(W), int(H),
                                       [&](int x, int y, std::uint64_t packed) {
                                           std::uint64_t& p = pixels[std::size_t(y) * W + x];
                                           p = std::min(p, packed);
                                       });
    std::size_t seen = 0, mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        float depth;
        int index;
        ZBufferData::unpack(pixels[i], depth, index);
        seen += index >= 0;
        mismatches += index != out.index.mData[i] || depth != out.depth.mData[i];
    }
    // Two empty buffers would agree as well; this makes sure the comparison is about something.
    EXPECT_GT(seen, pixels.size() / 2);
    EXPECT_EQ(mismatches, 0u);

    // The faces in reverse table order, with the mesh face of each: the
    // same buffer, its pixels naming the table's faces. The triangles lie
    // in three planes: equal depths keep the lower mesh face.
    MobImage<int> reversed(nf, 3, 1, 1, -1);
    std::vector<std::uint32_t> meshFaces(nf), tableFaces(nf);
    // Table row 0 holds mesh face 19999, row 1 holds 19998 and so on; tableFaces is the inverse
    // mapping.
    for (unsigned int j = 0; j < nf; ++j) {
        meshFaces[j] = nf - 1 - j;
        tableFaces[nf - 1 - j] = j;
        for (unsigned int k = 0; k < 3; ++k)
            reversed.mData[k * nf + j] = triangles.mData[k * nf + meshFaces[j]];
    }
    ZBufferData::Input ordered{reversed, vertices, camera};
    // Plain pointers: the two vectors have to outlive the call below. Without the mapping, equal
    // depths would go to the lower table row, which here is the higher mesh face.
    ordered.meshFaces = meshFaces.data();
    ordered.tableFaces = tableFaces.data();
    const ZBufferData::Output back = ZBufferData::computeZBuffer(ordered);
    ASSERT_FALSE(back.index.empty());
    mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int f = back.index.mData[i];
        // The buffer names table rows, so they are turned back into mesh faces first. Empty pixels
        // skip the lookup, as -1 is no valid index.
        mismatches += (f < 0 ? -1 : static_cast<int>(meshFaces[static_cast<std::size_t>(f)])) != out.index.mData[i] ||
                      back.depth.mData[i] != out.depth.mData[i];
    }
    EXPECT_EQ(mismatches, 0u);
}

class PhotometricMeshOnDevice : public EmulatedDevice {};

TEST_F(PhotometricMeshOnDevice, DeviceZBufferAndVisibilityEqualTheHost)
{
    Fixture s;
    // Taken before a device is set, so these lists come from the host and serve as the reference
    // below.
    const PhotometricMesh::VisibilityLists hostLists = s.mesh.computeVisibility();
    ASSERT_EQ(hostLists.size(), s.mesh.n_vertices());
    // getHostImage below relies on these three having been prepared, the camera for index 1 in
    // particular.
    s.mesh.prepareVertices(false);
    s.mesh.prepareTriangles(false);
    s.mesh.prepareCamera(1, false);
    ZBufferData::Input in{s.mesh.getHostImage<int>("triangles", 0, 0), s.mesh.getHostImage<float>("vertices", 0, 0),
                          s.mesh.getHostImage<double>("camera", 1, 0)};
    const ZBufferData::Output host = ZBufferData::computeZBuffer(in);
    ZBufferData::DeviceInput din{MobDeviceImage<int>(in.triangles, false), MobDeviceImage<float>(in.vertices, false),
                                 MobDeviceImage<double>(in.camera, false)};
    const ZBufferData::DeviceOutput dev = ZBufferData::computeDeviceZBuffer(din);
    EXPECT_TRUE(sameElements(host.index, MobImage<int>(dev.index)));
    EXPECT_TRUE(sameElements(host.depth, MobImage<float>(dev.depth)));
    // Guards against two buffers that are equal because both are empty.
    EXPECT_GT(ZBufferData::computeCoverage(host.index), 0.1);

    // Only device 0 survives: "abc" is no number, 1 is not accepted here, and 99999999999 doesn't
    // fit a 32-bit int.
    s.mesh.setCudaDevices("abc 0,1 99999999999");
    ASSERT_EQ(s.mesh.getCudaDevices(), std::vector<int>{0});
    s.mesh.configureStorage(1, 1);
    // The same call now has a device to run on and must give the same lists, in the same order.
    EXPECT_EQ(s.mesh.computeVisibility(), hostLists);
    std::size_t seen = 0;
    for (const auto& l : hostLists)
        seen += !l.empty();
    EXPECT_GT(seen, s.mesh.n_vertices() / 2);
    s.mesh.setCudaDevices("-1");
    EXPECT_TRUE(s.mesh.getCudaDevices().empty());
}

TEST(PhotometricMesh, MovesInnerVerticesOnlyAndRebuildsTheGeometry)
{
    // A fan of four triangles around vertex 0; the rim is boundary.
    Eigen::MatrixXf V(3, 5);
    // Eigen fills row by row: five x values, five y values, five z values. Vertex 0 is (1, 1, 1),
    // and the rim is the square from 0 to 2 around it.
    V << 1, 0, 2, 2, 0, 1, 0, 0, 2, 2, 1, 1, 1, 1, 1;
    VeskCore::Mesh::IndexMatrix T(3, 4);
    T << 0, 0, 0, 0, 1, 2, 3, 4, 2, 3, 4, 1;
    PhotometricMesh mesh{VeskCore::Mesh(V, T)};
    ASSERT_EQ(mesh.n_vertices(), 5u);
    // Puts the old positions in the cache, so the check after the move shows that the vertex image
    // was rebuilt.
    mesh.prepareVertices(false);
    MobImage<double> d(3, 5, 1, 1, -1.0);
    for (int v = 0; v < 5; ++v) {
        // Here the three coordinates of a vertex lie next to each other, unlike in the vertex
        // image with its one row per coordinate.
        d.mData[3 * v] = 2;
        d.mData[3 * v + 1] = 0;
        d.mData[3 * v + 2] = -4;
    }
    // The scaled vector is subtracted: (1, 1, 1) - 0.5 * (2, 0, -4) = (0, 1, 3). Rim vertices have
    // the same entries and still must not move.
    mesh.moveVertices(d, 0.5);
    EXPECT_EQ(mesh.point(PhotometricMesh::VertexHandle(0)), OpenMesh::Vec3f(0, 1, 3));
    EXPECT_EQ(mesh.point(PhotometricMesh::VertexHandle(1)), OpenMesh::Vec3f(0, 0, 1));
    const MobImage<float> vertices = mesh.getHostImage<float>("vertices", 0, 0);
    EXPECT_EQ(vertices.mData[0], 0.0f);
    EXPECT_EQ(vertices.mData[2 * 5], 3.0f);
    // Six entries for five vertices: a size that doesn't match changes nothing, rather than moving
    // the first five.
    MobImage<double> tooMany(3, 6, 1, 1, -1.0);
    std::fill(tooMany.mData, tooMany.mData + 18, 1.0);
    mesh.moveVertices(tooMany, 1.0);
    EXPECT_EQ(mesh.point(PhotometricMesh::VertexHandle(0)), OpenMesh::Vec3f(0, 1, 3));
}

TEST(PhotometricMesh, ReprojectionSizesAreClampedAndStable)
{
    Fixture s;
    // The sizes end up in a face property looked up by name, which exists only after this call.
    ASSERT_TRUE(s.mesh.computeReprojections());
    OpenMesh::FPropHandleT<float> size;
    ASSERT_TRUE(s.mesh.get_property_handle(size, "reprojection_size"));
    std::vector<float> first;
    for (auto f : s.mesh.faces())
        first.push_back(s.mesh.property(size, f));
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 1.0f); // seen faces cover pixels
    for (float v : first) {
        EXPECT_GE(v, 0.5f);
        EXPECT_LE(v, 1000.0f);
    }
    // A second computation must reuse the property. Adding another of the same name would raise
    // the count with every call.
    const std::size_t properties = s.mesh.n_fprops();
    ASSERT_TRUE(s.mesh.computeReprojectionSizes());
    EXPECT_EQ(s.mesh.n_fprops(), properties);
    std::size_t k = 0;
    for (auto f : s.mesh.faces())
        EXPECT_EQ(s.mesh.property(size, f), first[k++]);

    PhotometricMesh alone(s.scene.startMesh()); // no cameras: every face 0.5
    ASSERT_TRUE(alone.computeReprojections());
    // The handle is looked up again because it belongs to one mesh; its index needn't be the same
    // in another.
    ASSERT_TRUE(alone.get_property_handle(size, "reprojection_size"));
    for (auto f : alone.faces())
        EXPECT_EQ(alone.property(size, f), 0.5f);
    // One list per vertex even without cameras, so callers can index by vertex without a check.
    EXPECT_EQ(alone.computeVisibility().size(), alone.n_vertices());
}
