/*
 * Draws small synthetic clouds and meshes off screen and compares the pixels, vertex counts and
 * material state with values worked out by hand. Helpers build the workspace elements, a fixed
 * camera looks down at them, and blob centres or single pixels are read back from the grabbed
 * frame. Several tests run near the origin and again at georeferenced coordinates, to catch lost
 * precision. The dense cloud tests also follow the life of its chunks: hidden, built, shown, and
 * marked dirty after an update. In each drawing test the render object goes out of the scene
 * before it is destroyed.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "DozuViD/Point.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/PinnedBuffer.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"

using RenderingTest::GrabCamera;
using RenderingTest::StartedScene;

namespace {

// Neighbouring floats are 0.5 apart at 5e6, so coordinates cast to float without first taking off
// an origin would miss their pixels by far more than the tolerance.
const Eigen::Vector3d kGeoreferencedOrigin(5e6, 5e6, 300);

// A 4 x 3 grid of points 1 apart in x and y around centre, with a slope in z.
std::vector<Eigen::Vector3d> cloudTestGrid(const Eigen::Vector3d& centre)
{
    // The point with steps i and j has index 3 * i + j: points[0] is at (-1.5, -1, 0) from the
    // centre, points[1] one step further in y and points[3] one step further in x.
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            points.push_back(centre + Eigen::Vector3d(-1.5 + i, -1.0 + j, 0.1 * i - 0.05 * j));
    return points;
}

WorkspacePointCloudPtr sparseCloudAt(const std::vector<Eigen::Vector3d>& points, int r, int g, int b)
{
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (const Eigen::Vector3d& p : points) {
        auto* point = new DozuViD::Point;
        point->setPosition(p.x(), p.y(), p.z());
        point->setColor(r, g, b);
        cloud->addPoint(point);
    }
    WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
    element->setName("Sparse");
    return element;
}

WorkspaceStereoPointCloudPtr denseCloudAt(const std::vector<Eigen::Vector3d>& regular,
                                          const std::vector<Eigen::Vector3d>& densification)
{
    // Regular points are green and densification points blue, so a pixel's colour tells which set
    // it came from. Positions, colours and normals are parallel arrays with one column per point
    // and are resized together.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, Eigen::Index(regular.size()));
    cloud->colors().resize(3, Eigen::Index(regular.size()));
    cloud->normals().resize(3, Eigen::Index(regular.size()));
    for (std::size_t i = 0; i < regular.size(); ++i) {
        cloud->positions().col(Eigen::Index(i)) = regular[i];
        cloud->colors().col(Eigen::Index(i)) << 0, 255, 0;
        cloud->normals().col(Eigen::Index(i)) << 0.0f, 0.0f, 1.0f;
    }
    // The store is bound to the cloud's main frame while it is still empty, so the columns set
    // below are held as offsets in that frame. The in-place test depends on the regular and
    // densification points sharing it.
    cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
    cloud->densificationPositions().resize(3, Eigen::Index(densification.size()));
    cloud->densificationColors().resize(3, Eigen::Index(densification.size()));
    for (std::size_t i = 0; i < densification.size(); ++i) {
        cloud->densificationPositions().setCol(Eigen::Index(i), densification[i]);
        cloud->densificationColors().col(Eigen::Index(i)) << 0, 0, 255;
        // Each densification point gets an entry here, so this list stays as long as the position
        // and colour columns.
        cloud->densificationParents().push_back(0);
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName("Dense");
    return element;
}

WorkspaceStereoMeshPtr meshTestElement(const Eigen::MatrixXd& vertices, const std::vector<std::uint32_t>& triangles,
                              std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Three entries per triangle, each a column number of the vertex matrix. The list may be
    // empty, which MeshEdgeCases uses to get a mesh of bare vertices.
    VeskBramor::StereoMesh::IndexVector indices(Eigen::Index(triangles.size()));
    for (std::size_t i = 0; i < triangles.size(); ++i)
        indices(Eigen::Index(i)) = triangles[i];
    VeskBramor::StereoMesh::ByteMatrix colours(3, vertices.cols());
    for (Eigen::Index i = 0; i < vertices.cols(); ++i)
        colours.col(i) << r, g, b;
    // One normal per vertex, all along +z, the side from which cameraAboveScene looks.
    Eigen::MatrixXf normals(3, vertices.cols());
    normals.setZero();
    normals.row(2).setOnes();
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(vertices, indices, normals, colours))));
    element->setName("Mesh");
    return element;
}

GrabCamera cameraAboveScene(const Eigen::Vector3d& centre)
{
    // The eye is about 6.7 from the centre, where one unit covers roughly 1.732 * 120 / 6.7 = 31
    // pixels, so grid points 1 apart stay separate blobs at point size 3. The offset in x and y
    // also keeps the view from being parallel to the up vector.
    const Eigen::Vector3d eye = centre + Eigen::Vector3d(0.4, -3.0, 6.0);
    return GrabCamera{eye, RenderingTest::grabLookAt(eye, centre, Eigen::Vector3d::UnitZ())};
}

// Every expected pixel has a blob within a pixel, and there are no others.
void expectBlobsNear(const std::vector<Eigen::Vector2d>& blobs, const std::vector<Eigen::Vector2d>& expected)
{
    // The counts are compared first because the loop only looks for a blob near each expected
    // pixel. With equal counts, and expected pixels well over two pixels apart, no blob can serve
    // two of them, so a stray blob cannot hide. ASSERT leaves this helper only; the calling test
    // goes on.
    ASSERT_EQ(blobs.size(), expected.size());
    for (const Eigen::Vector2d& e : expected) {
        double nearest = 1e9;
        for (const Eigen::Vector2d& b : blobs)
            nearest = std::min(nearest, (b - e).norm());
        EXPECT_LT(nearest, 1.0) << "expected at " << e.transpose();
    }
}

// Counts the vertices in the buffers, whether or not they are visible or inside the view. An
// object without sections gives 0, and an indexed mesh counts a shared vertex once per section.
std::size_t drawnVertexCount(const Ogre::ManualObject* object)
{
    std::size_t count = 0;
    for (Ogre::ManualObject::ManualObjectSection* section : object->getSections())
        count += section->getRenderOperation()->vertexData->vertexCount;
    return count;
}

} // namespace

// The points are drawn within a pixel of their projection in doubles, near
// the origin and georeferenced, in their own colour.
TEST(CloudRenderObjects, SparseCloudPointsLandAtTheirProjections)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    // Zero() is an expression of its own type; eval() turns it into a Vector3d so that both
    // entries of the braced list have the same type.
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d::Zero().eval(), kGeoreferencedOrigin}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        // The render origin is set a little off the cloud's centre, so a mix-up of the origin and
        // the cloud's own centre would shift the picture. 0.3 in x is about 9 pixels here.
        started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.3, -0.2, 0.1));
        const std::vector<Eigen::Vector3d> points = cloudTestGrid(offset);
        PointCloudRenderObject cloud(sparseCloudAt(points, 255, 64, 0), started.scene.renderFrame());
        EXPECT_EQ(cloud.name(), "Point Cloud Sparse");
        cloud.setPointSize(3.0);
        started.scene.addRenderObject(&cloud);

        // The camera is placed in the scene's world frame, not in project coordinates, so the
        // centre and the expected points both go through worldFromProject first.
        const GrabCamera view = cameraAboveScene(started.scene.renderFrame().worldFromProject(offset));
        const QImage image = RenderingTest::grabFrame(started.scene, view);
        std::vector<Eigen::Vector2d> expected;
        for (const Eigen::Vector3d& p : points)
            expected.push_back(view.project(started.scene.renderFrame().worldFromProject(p)));
        expectBlobsNear(RenderingTest::litBlobCentres(image), expected);
        // Truncating a continuous coordinate gives the pixel that contains it. Expected pixels are
        // in the order of the points, so this is points[0].
        const QRgb centre = image.pixel(int(expected[0].x()), int(expected[0].y()));
        EXPECT_GT(qRed(centre), 240);
        EXPECT_NEAR(qGreen(centre), 64, 3);
        EXPECT_LT(qBlue(centre), 10);
        started.scene.removeRenderObject(&cloud);
    }
}

// A mask of the wrong length draws nothing; one of the right length turns
// its marked points pure red; a point size alone changes nothing until the
// next update.
TEST(CloudRenderObjects, SparseCloudSelectionMask)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const std::vector<Eigen::Vector3d> points = cloudTestGrid(Eigen::Vector3d::Zero());
    PointCloudRenderObject cloud(sparseCloudAt(points, 0, 0, 255), started.scene.renderFrame());
    cloud.setPointSize(3.0);
    started.scene.addRenderObject(&cloud);
    EXPECT_EQ(drawnVertexCount(cloud.manualObject()), points.size());
    // Position and colour, each once.
    EXPECT_EQ(cloud.manualObject()->getSections()[0]->getRenderOperation()->vertexData->vertexDeclaration
                  ->getElementCount(),
              2u);

    // Eleven marks for twelve points. They are all set, yet nothing may be drawn, so a wrong
    // length is not read as far as it goes.
    cloud.setSelectionMask(std::vector<char>(points.size() - 1, 1));
    EXPECT_EQ(drawnVertexCount(cloud.manualObject()), 0u);

    std::vector<char> mask(points.size(), 0);
    mask[0] = 1;
    // A negative entry is not a mark: this point has to stay blue below. Testing the mask for
    // nonzero instead would turn it red.
    mask[1] = -1;
    cloud.setSelectionMask(mask);
    const GrabCamera view = cameraAboveScene(Eigen::Vector3d::Zero());
    const QImage image = RenderingTest::grabFrame(started.scene, view);
    const Eigen::Vector2d marked = view.project(points[0]);
    const Eigen::Vector2d unmarked = view.project(points[1]);
    // The mask drops the alpha byte, so only red, green and blue are compared, and here exactly.
    EXPECT_EQ(image.pixel(int(marked.x()), int(marked.y())) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(int(unmarked.x()), int(unmarked.y())) & 0xFFFFFF, 0x0000FFu);

    // The pass is fetched once and read again after the update, so the new size has to arrive in
    // this same pass and not in a replaced material.
    const Ogre::Pass* pass = cloud.material()->getTechnique(0)->getPass(0);
    cloud.setPointSize(7.0);
    EXPECT_FLOAT_EQ(pass->getPointSize(), 3.0f);
    cloud.update(false);
    EXPECT_FLOAT_EQ(pass->getPointSize(), 7.0f);
    started.scene.removeRenderObject(&cloud);
}

// An empty cloud and a cloud of one position: the node at the origin (or
// the point) with the smallest scale.
TEST(CloudRenderObjects, SparseCloudDegenerateFrames)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    // Three equal points have no extent, just as the empty cloud has none. Their half size would
    // be 0, so the node's scale must show the floor kMinimumHalfExtent. The three copies are still
    // drawn as three vertices.
    for (const auto& points : {std::vector<Eigen::Vector3d>{},
                               std::vector<Eigen::Vector3d>(3, Eigen::Vector3d(2.0, 3.0, 4.0))}) {
        PointCloudRenderObject cloud(sparseCloudAt(points, 9, 9, 9), started.scene.renderFrame());
        started.scene.addRenderObject(&cloud);
        EXPECT_FLOAT_EQ(cloud.sceneNode()->getScale().x, float(NormalisedFrame::kMinimumHalfExtent));
        const Eigen::Vector3d at = points.empty() ? Eigen::Vector3d::Zero() : points[0];
        EXPECT_TRUE(cloud.sceneNode()->getPosition().positionEquals(started.scene.renderFrame().toOgre(at)));
        EXPECT_EQ(drawnVertexCount(cloud.manualObject()), points.size());
        started.scene.removeRenderObject(&cloud);
    }
}

TEST(CloudRenderObjects, PointBudgetIsClamped)
{
    // 5 million is the lower bound and 1000 million the upper one; values between them, such as 30
    // million, pass through unchanged.
    EXPECT_EQ(StereoPointCloudRenderObject::pointBudget(1000), 5000000u);
    EXPECT_EQ(StereoPointCloudRenderObject::pointBudget(30000000), 30000000u);
    EXPECT_EQ(StereoPointCloudRenderObject::pointBudget(2000000000), 1000000000u);
}

// Chunk a covers [S + a (P + 1), min(N, S + (a + 1)(P + 1))) with
// P = (N - S) / 10; regular points beyond the budget leave no room.
TEST(CloudRenderObjects, DensificationChunkRanges)
{
    struct Case {
        std::uint64_t R, D, B;
        unsigned a;
        std::uint64_t first, last;
    };
    // The rows agree with S = min(R, B) and N = min(R + D, B). For 5, 25, 100 that is S = 5, N =
    // 30, P = 2, so a chunk holds 3 points: chunk 7 is [26, 29), chunk 8 is cut to [29, 30), and
    // chunk 9 would start at 32 and is clamped to the empty [30, 30). Rounding up with P + 1 makes
    // ten chunks enough for the remainder of the division; with 5, 3, 100 it still gives one point
    // per chunk.
    for (const Case& c : {Case{5, 25, 100, 0, 5, 8}, Case{5, 25, 100, 7, 26, 29}, Case{5, 25, 100, 8, 29, 30},
                          Case{5, 25, 100, 9, 30, 30}, Case{5, 3, 100, 0, 5, 6}, Case{5, 3, 100, 2, 7, 8},
                          Case{5, 3, 100, 3, 8, 8}, Case{10, 100, 20, 0, 10, 12}, Case{10, 100, 20, 4, 18, 20},
                          Case{6000000, 100, 5000000, 0, 5000000, 5000000}}) {
        SCOPED_TRACE(testing::Message() << "R " << c.R << " D " << c.D << " B " << c.B << " chunk " << c.a);
        const auto range = StereoPointCloudRenderObject::chunkRange(c.a, c.R, c.D, c.B);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.second, c.last);
    }
}

// The regular points are drawn at their projections; the densification
// points come chunk by chunk while the camera rests (one per call, two when
// chunk 0 was hidden), never before the first setVisible, and all go while
// it moves.
TEST(CloudRenderObjects, DenseCloudShowsItsChunksWhileTheCameraRests)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    started.scene.setRenderOrigin(kGeoreferencedOrigin);
    const std::vector<Eigen::Vector3d> regular = cloudTestGrid(kGeoreferencedOrigin);
    // Twenty blue points 0.2 apart on the line y = 1.6, beyond the grid, which ends at y = 1, so
    // they do not cover the regular points.
    std::vector<Eigen::Vector3d> densification;
    for (int k = 0; k < 20; ++k)
        densification.push_back(kGeoreferencedOrigin + Eigen::Vector3d(-1.9 + 0.2 * k, 1.6, 0.0));
    StereoPointCloudRenderObject cloud(denseCloudAt(regular, densification), started.scene.renderFrame(), nullptr);
    EXPECT_EQ(cloud.name(), "Dense Point Cloud Dense");
    cloud.setPointSize(3.0);
    started.scene.addRenderObject(&cloud);
    ASSERT_EQ(cloud.chunks().size(), 10u);
    EXPECT_EQ(drawnVertexCount(cloud.manualObject()), regular.size());

    // Counts visibility flags, not points. Twelve regular and twenty densification points give
    // chunks of three, so chunks 7 to 9 are empty but still count as shown.
    auto shown = [&] {
        int n = 0;
        for (const Ogre::ManualObject* chunk : cloud.chunks())
            n += chunk->getVisible() ? 1 : 0;
        return n;
    };
    // As used in this test, the arguments say whether the camera rests, whether the chunks may all
    // come in one call, and how many clouds are visible.
    cloud.updateDensification(true, true, 1);
    EXPECT_EQ(shown(), 0) << "nothing before the first setVisible";

    const GrabCamera view = cameraAboveScene(started.scene.renderFrame().worldFromProject(kGeoreferencedOrigin));
    std::vector<Eigen::Vector2d> expected;
    for (const Eigen::Vector3d& p : regular)
        expected.push_back(view.project(started.scene.renderFrame().worldFromProject(p)));
    // The blob count must equal the number of regular points, so this frame also shows that no
    // densification point is drawn yet.
    expectBlobsNear(RenderingTest::litBlobCentres(RenderingTest::grabFrame(started.scene, view)), expected);

    cloud.setVisible(true);
    cloud.updateDensification(true, false, 1);
    // Chunk 0 was hidden, so this call brings chunks 0 and 1; the next finds chunk 0 shown and
    // adds only chunk 2. That is why chunk 3 is still dirty below: it has not been built.
    EXPECT_EQ(shown(), 2);
    cloud.updateDensification(true, false, 1);
    EXPECT_EQ(shown(), 3);
    EXPECT_FALSE(cloud.isChunkDirty(0));
    EXPECT_TRUE(cloud.isChunkDirty(3));
    // Three visible clouds: at most three chunks each.
    cloud.updateDensification(true, true, 3);
    EXPECT_EQ(shown(), 3);
    // Ten chunks shared by eleven clouds leave 10 / 11 = 0 for each in whole numbers, so even the
    // chunks already shown are hidden.
    cloud.updateDensification(true, true, 11);
    EXPECT_EQ(shown(), 0);
    cloud.updateDensification(true, true, 1);
    EXPECT_EQ(shown(), 10);
    // The number of vertex elements tells which attributes were written. A doubled declaration
    // would show up as a higher number, which a picture would not reveal.
    auto elements = [](const Ogre::ManualObject* object) {
        return object->getSections()[0]->getRenderOperation()->vertexData->vertexDeclaration->getElementCount();
    };
    for (const Ogre::ManualObject* object : {cloud.manualObject(), cloud.chunks()[0]})
        EXPECT_EQ(elements(object), 2u) << "unlit: position and colour, no normal";
    // Switching lighting on rebuilds with normals at the next update.
    cloud.setLightingEnabled(true);
    cloud.update(false);
    // The rebuild hides the chunks as well; they come back only with the next updateDensification,
    // which builds them in the new vertex layout.
    EXPECT_EQ(shown(), 0);
    cloud.updateDensification(true, true, 1);
    EXPECT_EQ(shown(), 10);
    for (const Ogre::ManualObject* object : {cloud.manualObject(), cloud.chunks()[0]})
        EXPECT_EQ(elements(object), 3u) << "lit: position, colour and normal, each once";
    // Lighting goes off again before the picture is taken, so the pixels below show the plain
    // vertex colours.
    cloud.setLightingEnabled(false);
    cloud.update(false);
    cloud.updateDensification(true, true, 1);
    EXPECT_EQ(elements(cloud.chunks()[0]), 2u);
    // Chunk 0 holds densification points 0 and 1, in blue.
    const QImage dense = RenderingTest::grabFrame(started.scene, view);
    // Point 19 is the last one and sits in chunk 6, the last chunk with points, so both ends of
    // the chunk sequence are checked.
    for (int k : {0, 1, 19}) {
        const Eigen::Vector2d at = view.project(started.scene.renderFrame().worldFromProject(densification[k]));
        EXPECT_GT(qBlue(dense.pixel(int(at.x()), int(at.y()))), 200) << k;
    }

    // A moving camera takes precedence: everything is hidden although the second argument asks for
    // all chunks.
    cloud.updateDensification(false, true, 1);
    EXPECT_EQ(shown(), 0);
    cloud.updateDensification(true, true, 1);
    // After a full update the chunks hold outdated geometry, so they are hidden and marked dirty
    // until the camera rests again.
    cloud.update(true);
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(cloud.isChunkDirty(0));
    started.scene.removeRenderObject(&cloud);
}

// Densification points in the regular points' frame are read from the
// cloud's offsets in place where the GL pins buffers: drawn as the copy
// would be, not drawn once an edit moved the offsets, let go at the rebuild.
TEST(CloudRenderObjects, DenseChunksReadTheCloudsOffsetsInPlace)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    // Asked only once the scene has started, since what the GL supports can be queried only with a
    // live context.
    if (!PinnedBuffer::available())
        GTEST_SKIP() << "the GL pins no buffers";
    const std::vector<Eigen::Vector3d> regular = cloudTestGrid(Eigen::Vector3d::Zero());
    std::vector<Eigen::Vector3d> densification;
    for (int k = 0; k < 20; ++k)
        densification.push_back(Eigen::Vector3d(-1.9 + 0.2 * k, 1.6, 0.0));
    // The element is kept in a variable because the test later edits the cloud behind the render
    // object's back.
    WorkspaceStereoPointCloudPtr element = denseCloudAt(regular, densification);
    StereoPointCloudRenderObject cloud(element, started.scene.renderFrame(), nullptr);
    cloud.setPointSize(3.0);
    started.scene.addRenderObject(&cloud);
    cloud.setVisible(true);
    // With 12 regular points the chunks start at index 12 and hold three points each. Chunk 6
    // covers [30, 32), so it has two, and chunks 7 to 9 are empty and have nothing to pin.
    cloud.updateDensification(true, true, 1);
    // Seven chunks of three points hold the twenty.
    for (unsigned a = 0; a < 10; ++a)
        EXPECT_EQ(cloud.isChunkPinned(a), a < 7) << a;
    const GrabCamera view = cameraAboveScene(Eigen::Vector3d::Zero());
    const Eigen::Vector2d at = view.project(densification[0]);
    // Grabs a new frame at each call, so it shows the state after the step just before it.
    auto blueAt = [&] { return qBlue(RenderingTest::grabFrame(started.scene, view).pixel(int(at.x()), int(at.y()))); };
    EXPECT_GT(blueAt(), 200);

    // An edit reallocates the offsets before the view hears of it.
    auto& offsets = element->getStereoPointCloud()->densificationPositions().offsets();
    // The copy has the same values in new memory. After the swap the cloud owns the new memory and
    // old keeps the former block alive to the end of the test, so drawing from the former address
    // would still give blue. A dark pixel therefore proves that the object noticed the move.
    Eigen::Matrix3Xf old = offsets;
    offsets.swap(old);
    EXPECT_LT(blueAt(), 50) << "not drawn from the old offsets";
    cloud.update(true);
    // update(true) lets go of the former offsets; the next updateDensification pins the new ones.
    // Their values are the same, so the point returns to the same pixel.
    EXPECT_FALSE(cloud.isChunkPinned(0));
    cloud.updateDensification(true, true, 1);
    EXPECT_TRUE(cloud.isChunkPinned(0));
    EXPECT_GT(blueAt(), 200);
    started.scene.removeRenderObject(&cloud);
}

// A cloud of regular points only (an imported cloud) shows its empty chunks
// and draws its points: the in-place path has no offsets to read.
TEST(CloudRenderObjects, DenseCloudWithoutDensificationPointsShowsItsRegularPoints)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const std::vector<Eigen::Vector3d> regular = cloudTestGrid(Eigen::Vector3d::Zero());
    // No densification points: with 12 regular points each chunk range is the empty [12, 12).
    StereoPointCloudRenderObject cloud(denseCloudAt(regular, {}), started.scene.renderFrame(), nullptr);
    cloud.setPointSize(3.0);
    started.scene.addRenderObject(&cloud);
    cloud.setVisible(true);
    // Both ways of showing chunks are tried, all in one call and step by step, since either may
    // meet an empty chunk.
    for (const bool all : {true, false})
        EXPECT_NO_THROW(cloud.updateDensification(true, all, 1)) << all;
    EXPECT_EQ(cloud.shownDensificationPoints(), 0u);
    const GrabCamera view = cameraAboveScene(Eigen::Vector3d::Zero());
    // The render origin is not set in this test, so points are projected without worldFromProject.
    std::vector<Eigen::Vector2d> expected;
    for (const Eigen::Vector3d& p : regular)
        expected.push_back(view.project(p));
    expectBlobsNear(RenderingTest::litBlobCentres(RenderingTest::grabFrame(started.scene, view)), expected);
    started.scene.removeRenderObject(&cloud);
}

// The colour switches and the confidence range: setColorMode restores the
// full range; a range above 0 leaves every densification point out.
TEST(CloudRenderObjects, DenseCloudColourModes)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const std::vector<Eigen::Vector3d> regular = cloudTestGrid(Eigen::Vector3d::Zero());
    WorkspaceStereoPointCloudPtr element = denseCloudAt(regular, {Eigen::Vector3d(0, 1.6, 0)});
    auto& visibility = element->getStereoPointCloud()->visibility();
    // One visibility list per regular point. Point i gets a single entry with the value 20 * (i +
    // 1), from 20 to 240, which fits into the eight bits for these twelve points.
    visibility.resize(regular.size());
    for (std::size_t i = 0; i < regular.size(); ++i)
        visibility[i].push_back(VeskBramor::StereoPointCloud::VisibilityEntry{0, std::uint8_t(20 * (i + 1))});
    StereoPointCloudRenderObject cloud(element, started.scene.renderFrame(), nullptr);
    cloud.setPointSize(3.0);
    started.scene.addRenderObject(&cloud);
    const GrabCamera view = cameraAboveScene(Eigen::Vector3d::Zero());
    auto colourAt = [&](const Eigen::Vector3d& p) {
        const QImage image = RenderingTest::grabFrame(started.scene, view);
        const Eigen::Vector2d at = view.project(p);
        return image.pixel(int(at.x()), int(at.y())) & 0xFFFFFF;
    };
    EXPECT_EQ(colourAt(regular[3]), 0x00FF00u);
    // Without its own colours the cloud is a flat light grey, 204 in each channel. The uniform
    // colour set next wins over it although colours are still switched off.
    cloud.setColorEnabled(false);
    EXPECT_EQ(colourAt(regular[3]), 0xCCCCCCu);
    cloud.setUniformColor(true, Ogre::ColourValue(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(colourAt(regular[3]), 0xFF00FFu);
    cloud.setUniformColor(false, Ogre::ColourValue::White);

    // Confidence ramp: the lowest blue, the highest red.
    cloud.setColorRange(true, 0.0f, 0.5f);
    EXPECT_EQ(cloud.rangeHigh(), 0.5f);
    EXPECT_EQ(drawnVertexCount(cloud.manualObject()), 6u) << "confidences 20/255 ... 120/255";
    cloud.setColorMode(true);
    // The lowest and highest finite float, so no confidence is filtered out and the twelve regular
    // points are back.
    EXPECT_EQ(cloud.rangeLow(), -3.4028235e38f);
    EXPECT_EQ(cloud.rangeHigh(), 3.4028235e38f);
    EXPECT_EQ(drawnVertexCount(cloud.manualObject()), regular.size());
    // The first point has the lowest confidence and the last the highest, so these two pixels show
    // the ends of the ramp.
    const QRgb lowest = colourAt(regular[0]);
    const QRgb highest = colourAt(regular.back());
    EXPECT_LT(qRed(lowest), 10);
    EXPECT_GT(qBlue(lowest), 245);
    EXPECT_GT(qRed(highest), 245);
    EXPECT_LT(qBlue(highest), 10);

    cloud.setVisible(true);
    // The smallest regular confidence is 20 / 255 = 0.08, above 0.01, so this lower bound drops
    // the densification point alone.
    cloud.setColorRange(true, 0.01f, 100.0f);
    cloud.updateDensification(true, true, 1);
    EXPECT_EQ(drawnVertexCount(cloud.chunks()[0]), 0u);
    cloud.setColorMode(false);
    cloud.updateDensification(true, true, 1);
    // setColorMode has widened the range again, so the point returns. With 12 regular points and
    // one densification point it is the only one in chunk 0, whose range is [12, 13).
    EXPECT_EQ(drawnVertexCount(cloud.chunks()[0]), 1u);
    started.scene.removeRenderObject(&cloud);
}

// A quad of two triangles covers exactly its projected corners, near the
// origin and georeferenced; culling and wireframe reach the pass.
TEST(MeshRenderObjects, MeshCoversItsProjection)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d::Zero().eval(), kGeoreferencedOrigin}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.25, 0.5, 0.0));
        Eigen::MatrixXd corners(3, 4);
        // The initialiser fills row by row: four x values, four y values, four z values. The
        // corners are (-1, -0.5), (1, -0.5), (1, 0.75) and (-1, 0.75), in order round the quad, so
        // both triangles share the diagonal from corner 0 to corner 2.
        corners << -1, 1, 1, -1, -0.5, -0.5, 0.75, 0.75, 0, 0, 0, 0;
        corners.colwise() += offset;
        StereoMeshRenderObject mesh(meshTestElement(corners, {0, 1, 2, 0, 2, 3}, 200, 100, 50), started.scene.renderFrame());
        EXPECT_EQ(mesh.name(), "StereoMeshMesh");
        started.scene.addRenderObject(&mesh);

        const GrabCamera view = cameraAboveScene(started.scene.renderFrame().worldFromProject(offset));
        const QImage image = RenderingTest::grabFrame(started.scene, view);
        // A flat convex quad in front of the camera projects to a convex quad, so the box round
        // its four projected corners bounds the whole drawing.
        Eigen::AlignedBox2d expected;
        for (int k = 0; k < 4; ++k)
            expected.extend(view.project(started.scene.renderFrame().worldFromProject(corners.col(k))));
        // Starts as an empty box with its limits reversed. If nothing were drawn it would stay so
        // and the comparisons below would fail.
        Eigen::AlignedBox2d drawn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 0)
                    drawn.extend(Eigen::Vector2d(x + 0.5, y + 0.5));
        // Pixel centres lie up to half a pixel inside a sharp corner.
        EXPECT_LT((drawn.min() - expected.min()).cwiseAbs().maxCoeff(), 1.5);
        EXPECT_LT((drawn.max() - expected.max()).cwiseAbs().maxCoeff(), 1.5);
        const Eigen::Vector2d mid = expected.center();
        // 0xC86432 is 200, 100, 50: the vertex colour arrives exactly, with no shading in between.
        EXPECT_EQ(image.pixel(int(mid.x()), int(mid.y())) & 0xFFFFFF, 0xC86432u);

        const Ogre::Pass* pass = mesh.material()->getTechnique(0)->getPass(0);
        EXPECT_EQ(pass->getCullingMode(), Ogre::CULL_NONE);
        // Culling reaches the pass with the next update, whereas the wireframe mode further down
        // is in force at once, with no update between the call and the check.
        mesh.setCullingEnabled(true);
        mesh.update(false);
        EXPECT_EQ(pass->getCullingMode(), Ogre::CULL_CLOCKWISE);
        mesh.setWireframeEnabled(true);
        EXPECT_EQ(pass->getPolygonMode(), Ogre::PM_WIREFRAME);
        // Ogre treats an infinite box as always in view, so the mesh is not dropped by frustum
        // culling.
        EXPECT_TRUE(mesh.manualObject()->getBoundingBox().isInfinite());
        started.scene.removeRenderObject(&mesh);
    }
}

// Vertices without triangles are a point list; a mask one entry short
// tints nothing; a selected vertex is tinted; the volume display without a
// second mesh keeps what was drawn.
TEST(MeshRenderObjects, MeshEdgeCases)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Eigen::MatrixXd corners(3, 4);
    corners << -1, 1, 1, -1, -0.5, -0.5, 0.75, 0.75, 0, 0, 0, 0;
    StereoMeshRenderObject points(meshTestElement(corners, {}, 10, 20, 30), started.scene.renderFrame());
    started.scene.addRenderObject(&points);
    ASSERT_EQ(points.manualObject()->getSections().size(), 1u);
    EXPECT_EQ(points.manualObject()->getSections()[0]->getRenderOperation()->operationType,
              Ogre::RenderOperation::OT_POINT_LIST);
    started.scene.removeRenderObject(&points);

    StereoMeshRenderObject mesh(meshTestElement(corners, {0, 1, 2, 0, 2, 3}, 128, 128, 128), started.scene.renderFrame());
    started.scene.addRenderObject(&mesh);
    const GrabCamera view = cameraAboveScene(Eigen::Vector3d::Zero());
    // A spot 0.05 inside corner 1, about one and a half pixels from either edge, where the colour
    // comes almost entirely from vertex 1.
    const Eigen::Vector2d nearCorner = view.project(Eigen::Vector3d(0.95, -0.45, 0.0));
    auto colourNearCorner = [&] {
        const QImage image = RenderingTest::grabFrame(started.scene, view);
        return image.pixel(int(nearCorner.x()), int(nearCorner.y())) & 0xFFFFFF;
    };
    EXPECT_EQ(colourNearCorner(), 0x808080u);
    // Three marks for four vertices. Vertex 1, next to the sampled spot, is marked, so the
    // unchanged grey shows that the whole mask is ignored.
    mesh.setSelectionMask({0, 1, 1});
    EXPECT_EQ(colourNearCorner(), 0x808080u);
    // With all four vertices marked, interpolation across the triangles cannot dilute the tint.
    // Red rises from 128 and green falls, so the base colour is mixed in, not replaced.
    mesh.setSelectionMask({1, 1, 1, 1});
    const QRgb tinted = colourNearCorner();
    EXPECT_NEAR(qRed(tinted), 205, 2);
    EXPECT_NEAR(qGreen(tinted), 52, 2);

    const std::size_t before = drawnVertexCount(mesh.manualObject());
    // Only the vertex count is compared: asking for a volume that is not there must not empty the
    // object.
    mesh.setVolumeVisible(true);
    EXPECT_EQ(drawnVertexCount(mesh.manualObject()), before);
    started.scene.removeRenderObject(&mesh);
}

// The volume display: triangles whose corners lie inside the mesh's own
// surface keep its colours; those touching its boundary, unmapped ones and
// slivers are dark red.
TEST(MeshRenderObjects, VolumeDisplayColoursBySurface)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    EXPECT_DOUBLE_EQ(StereoMeshRenderObject::smallestAngle(Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 0, 0),
                                                           Ogre::Vector3(0, 1, 0)),
                     45.0);
    // The tip lies 0.04 above the middle of a base of length 1, so the angles at the base are
    // atan(0.04 / 0.5), about 4.6 degrees, which must be below the sliver limit.
    EXPECT_LT(StereoMeshRenderObject::smallestAngle(Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 0, 0),
                                                    Ogre::Vector3(0.5f, 0.04f, 0)),
              StereoMeshRenderObject::kSliverDegrees);
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    // A 4 x 4 grid: vertices 5, 6, 9 and 10 are inside, the others on the
    // boundary.
    Eigen::MatrixXd grid(3, 16);
    std::vector<std::uint32_t> cells;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            grid.col(j * 4 + i) << i - 1.5, j - 1.5, 0.0;
    for (std::uint32_t j = 0; j < 3; ++j)
        for (std::uint32_t i = 0; i < 3; ++i) {
            // Corners of one cell in order round it, cut along the diagonal from a to c. The first
            // cell gives the triangles 0, 1, 5 and 0, 5, 4.
            const std::uint32_t a = j * 4 + i, b = a + 1, c = a + 5, d = a + 4;
            cells.insert(cells.end(), {a, b, c, a, c, d});
        }
    WorkspaceStereoMeshPtr element = meshTestElement(grid, cells, 0, 200, 0);
    // The volume repeats the sixteen grid vertices and adds vertex 16 at (0, -1.2), which has no
    // partner on the surface.
    Eigen::MatrixXd volumeVertices(3, 17);
    volumeVertices << grid, Eigen::Vector3d(0.0, -1.2, 0.0);
    // The first two triangles use inside vertices only, the third touches the boundary at 0 and 1,
    // and the fourth uses the unmapped vertex 16. The volume's own colour is black, so green in
    // the picture can only come from the surface mesh through the map.
    element->setSecondaryMesh(meshTestElement(volumeVertices, {5, 6, 10, 5, 10, 9, 0, 1, 5, 16, 6, 5}, 0, 0, 0)->getStereoMesh());
    // One entry per volume vertex, giving the matching surface vertex, or -1 for none.
    element->getVolumeVertexMap() = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1};
    StereoMeshRenderObject mesh(element, started.scene.renderFrame());
    started.scene.addRenderObject(&mesh);
    mesh.setVolumeVisible(true);
    // Four triangles with three vertices each: none are shared, so a dark red triangle does not
    // blend into a neighbour that keeps the surface colour.
    EXPECT_EQ(drawnVertexCount(mesh.manualObject()), 12u);
    const GrabCamera view = cameraAboveScene(Eigen::Vector3d::Zero());
    const QImage image = RenderingTest::grabFrame(started.scene, view);
    auto colourAt = [&](double x, double y) {
        const Eigen::Vector2d at = view.project(Eigen::Vector3d(x, y, 0.0));
        return image.pixel(int(at.x()), int(at.y()));
    };
    // (0.2, -0.1) lies in triangle 5, 6, 10, below the diagonal from (-0.5, -0.5) to (0.5, 0.5).
    EXPECT_EQ(colourAt(0.2, -0.1) & 0xFFFFFF, 0x00C800u) << "inside";
    // The first spot lies in the boundary triangle 0, 1, 5, the second in the one with vertex 16.
    // That triangle is well shaped, so the missing partner makes it red, not its angles.
    for (const auto& [x, y] : {std::pair{-0.7, -1.2}, {0.0, -0.75}}) {
        const QRgb c = colourAt(x, y);
        EXPECT_EQ(qRed(c), 204) << x << " " << y;
        EXPECT_NEAR(qGreen(c), 25, 1);
        EXPECT_NEAR(qBlue(c), 25, 1);
    }
    started.scene.removeRenderObject(&mesh);
}
