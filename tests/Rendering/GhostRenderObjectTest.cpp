/*
 * Draws tool ghosts into a real Ogre scene and reads back their sections, vertices, node
 * transforms and material states, and for the axis ghost the pixels. The first two tests pin down
 * the vertex layout that LineDrawer writes; the later ones rely on it when they pick a section and
 * a vertex index. Ghosts are handed to the scene by address and taken out before they are
 * destroyed. The Line material is shared, so its thickness and depth states are those of the last
 * drawer to set them.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/AxisAlignRenderObject.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/FillHolesRenderObject.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/NormalisedFrame.h"
#include "Rendering/OrthoPhotoRenderObject.h"
#include "Rendering/ProjectionVolumeRenderObject.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/ThreePointsAlignRenderObject.h"
#include "Rendering/TriangleAlignRenderObject.h"
#include "VeskCore/Settings/SettingsXml.h"

using RenderingTest::GrabCamera;
using RenderingTest::StartedScene;

namespace {

// The value of the "thickness" parameter of a pass of the line material.
float lineThicknessOf(int passIndex)
{
    Ogre::MaterialPtr line = Ogre::MaterialManager::getSingleton().getByName("Line");
    const Ogre::GpuProgramParametersSharedPtr parameters =
        line->getTechnique(0)->getPass(unsigned(passIndex))->getVertexProgramParameters();
    const Ogre::GpuConstantDefinition* definition = parameters->_findNamedConstantDefinition("thickness");
    // -1 marks a vertex program without the constant and equals none of the expected thicknesses.
    return definition ? *parameters->getFloatPointer(definition->physicalIndex) : -1.0f;
}

// Lit pixels (brightest channel above 100) in the row through the pixel,
// counted outwards from it.
int litRunAcross(const QImage& image, const Eigen::Vector2d& at)
{
    const int y = int(at.y()), x0 = int(at.x());
    // Columns outside the image count as dark. The row is not checked, so the point must lie
    // within the image's height.
    auto lit = [&](int x) {
        if (x < 0 || x >= image.width())
            return false;
        const QRgb c = image.pixel(x, y);
        return std::max({qRed(c), qGreen(c), qBlue(c)}) > 100;
    };
    int run = 0;
    // Sums over a window of 17 pixels without stopping at a dark one, so nothing else bright may
    // lie within 8 pixels of the point on its row.
    for (int x = x0 - 8; x <= x0 + 8; ++x)
        run += lit(x);
    return run;
}

// Dereferences without a check, so the ghost must have its manual object by then.
Ogre::ManualObject& ghostObject(const SingleManualObject& ghost) { return *ghost.manualObject(); }

} // namespace

// Vertex counts of open and closed polylines, the quad and joint layout of
// a closed polyline of two points (there and back), and the shared line
// material's states.
TEST(GhostRenderObjects, LineDrawerWritesQuadsAndJoints)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::ManualObject* object = started.scene.sceneManager()->createManualObject("LineDrawerTest");
    // Each segment is a quad of 6 vertices, and each joint takes 6 more. Open, n points give n - 1
    // quads and n - 2 joints: 3 points make 12 + 6 = 18. Closed, they give n quads and n - 1
    // joints, with none at the starting point: 4 points make 24 + 18 = 42. With fewer than two
    // points no section is written.
    struct Case {
        int points;
        bool closed;
        std::size_t sections, vertices;
    };
    for (const Case& c : {Case{0, false, 0, 0}, Case{1, true, 0, 0}, Case{2, false, 1, 6}, Case{2, true, 1, 18},
                          Case{3, false, 1, 18}, Case{3, true, 1, 30}, Case{4, true, 1, 42}}) {
        SCOPED_TRACE(testing::Message() << c.points << " points, closed " << c.closed);
        object->clear();
        std::vector<Ogre::Vector3> points;
        // The points lie on a parabola, so no three are in line and the joints sit at real
        // corners.
        for (int i = 0; i < c.points; ++i)
            points.emplace_back(float(i), float(i * i), 0.0f);
        LineDrawer(object, false).drawPolyline(points, c.closed);
        ASSERT_EQ(RenderingTest::sectionCount(*object), c.sections);
        // An object without sections has no section 0 to read.
        if (c.sections)
            EXPECT_EQ(RenderingTest::vertexCount(*object, 0), c.vertices);
    }

    object->clear();
    const Ogre::Vector3 p(0, 0, 0), q(2, 0, 0), d = q - p;
    LineDrawer drawer(object, true);
    // The setter scales by 1e-5 and thickness() returns the scaled value, so 0.3 reads back as
    // 0.000003.
    drawer.setThickness(0.3);
    EXPECT_DOUBLE_EQ(drawer.thickness(), 0.000003);
    drawer.drawPolyline({p, q}, true);
    const std::vector<Ogre::Vector3> at = RenderingTest::positions(*object, 0);
    const std::vector<Ogre::Vector3> towards = RenderingTest::tangents(*object, 0);
    ASSERT_EQ(at.size(), 18u);
    ASSERT_EQ(towards.size(), 18u);
    // Vertices 0 to 5 are the quad from p to q, 6 to 11 the one back, and 12 to 17 the joint at q.
    // The two sides of a quad share their positions, so it has no area until the vertex program
    // widens it.
    const Ogre::Vector3 expectedAt[18] = {p, p, q, q, q, p, q, q, p, p, p, q, q, q, q, q, q, q};
    // The tangent slot holds a point one segment length ahead of or behind the vertex, and the
    // sign tells the two sides apart. The way back repeats the pattern with d negated, so it
    // starts with q - d.
    const Ogre::Vector3 expectedTowards[18] = {p + d, p - d, q + d, q + d, q - d, p - d,
                                               q - d, q + d, p - d, p - d, p + d, q + d,
                                               q + d, q - d, q - d, q - d, q + d, q - d};
    for (int i = 0; i < 18; ++i) {
        EXPECT_TRUE(at[i].positionEquals(expectedAt[i])) << "vertex " << i;
        EXPECT_TRUE(towards[i].positionEquals(expectedTowards[i])) << "vertex " << i;
    }
    const Ogre::Pass* first = Ogre::MaterialManager::getSingleton().getByName("Line")->getTechnique(0)->getPass(0);
    // The drawer's second constructor argument decides the depth check of the shared material.
    EXPECT_TRUE(first->getDepthCheckEnabled());
    EXPECT_NEAR(lineThicknessOf(0), 0.000003f, 1e-12f);
    EXPECT_NEAR(lineThicknessOf(1), 0.000003f, 1e-12f);
    object->clear();
    // The pointer first still refers to the same pass, so it shows the states this other drawer
    // has set.
    LineDrawer(object, false).drawPolyline({p, q}, false);
    EXPECT_FALSE(first->getDepthCheckEnabled());
    EXPECT_FALSE(first->getDepthWriteEnabled());
    started.scene.sceneManager()->destroyManualObject(object);
}

// Barbs 0.03 of the shaft long, 30 degrees off it; about an axis along the
// shaft they lie on it; a zero-length arrow has zero-length barbs.
TEST(GhostRenderObjects, ArrowBarbs)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::ManualObject* object = started.scene.sceneManager()->createManualObject("ArrowTest");
    // A shaft of length 10 makes the barbs 0.3 long. Section 0 is the shaft, sections 1 and 2 are
    // the barbs.
    const Ogre::Vector3 from(0, 0, 0), to(10, 0, 0);
    LineDrawer(object, false).drawArrow(from, to, Ogre::Vector3::UNIT_Z);
    ASSERT_EQ(RenderingTest::sectionCount(*object), 3u);
    for (std::size_t barb : {1u, 2u}) {
        // Vertex 2 is the first one at a segment's far end, here the free end of the barb.
        const Ogre::Vector3 tip = RenderingTest::positions(*object, barb)[2];
        const Ogre::Vector3 along = tip - to;
        EXPECT_NEAR(along.length(), 0.3f, 1e-5f);
        // Measured against the direction back along the shaft, so the barbs must point backwards
        // from the tip.
        EXPECT_NEAR(along.angleBetween(from - to).valueDegrees(), 30.0f, 1e-3f);
        // The barbs are turned about the given axis, which is perpendicular to the shaft here, so
        // they stay in the plane z = 0.
        EXPECT_NEAR(along.z, 0.0f, 1e-6f);
    }
    object->clear();
    LineDrawer(object, false).drawArrow(from, to, Ogre::Vector3::UNIT_X);
    // Turning about the shaft's own direction moves nothing, so both barbs end at 10 - 0.3 = 9.7.
    for (std::size_t barb : {1u, 2u})
        EXPECT_TRUE(RenderingTest::positions(*object, barb)[2].positionEquals(Ogre::Vector3(9.7f, 0, 0), 1e-5f));
    object->clear();
    LineDrawer(object, false).drawArrow(to, to, Ogre::Vector3::UNIT_Z);
    // A NaN from normalising a zero-length direction would fail this comparison as well.
    for (const Ogre::Vector3& v : RenderingTest::positions(*object, 1))
        EXPECT_TRUE(v.positionEquals(to));
    started.scene.sceneManager()->destroyManualObject(object);
}

// The axis ghost is a band of the same few pixels near and far, in its
// colour, drawn over an opaque cube in front of it, near the origin and
// georeferenced.
TEST(GhostRenderObjects, AxisGhostIsABandOfConstantWidthOnTop)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d::Zero().eval(), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.4, -0.3, 0.2));
        const RenderFrame& frame = started.scene.renderFrame();
        AxisAlignRenderObject ghost("AxisAlignGhost", frame, nullptr);
        ghost.setFirstPoint(offset + Eigen::Vector3d(0, -2, 0));
        ghost.setSecondPoint(offset + Eigen::Vector3d(0, 3, 0));
        RenderingTest::TestShapes cube(started.scene, "AxisGhostCube");
        // The cube is pure blue, so green read over it comes from the ghost.
        cube.items.push_back({offset + Eigen::Vector3d(0, 0.5, 0), 0.3, Eigen::Vector3f(0, 0, 1)});
        started.scene.addRenderObject(&cube);
        started.scene.addRenderObject(&ghost);
        EXPECT_EQ(ghost.manualObject()->getRenderQueueGroup(), 100);

        const Eigen::Vector3d world = frame.worldFromProject(offset);
        // From here y = -1 is about 4.2 units away and y = 2.5 about 7.2, so a band of fixed world
        // width would shrink noticeably. The axis runs up the image, so a row of pixels cuts
        // straight across it.
        const Eigen::Vector3d eye = world + Eigen::Vector3d(0, -4, 3);
        const GrabCamera view{eye, RenderingTest::grabLookAt(eye, world, Eigen::Vector3d::UnitZ())};
        const QImage image = RenderingTest::grabFrame(started.scene, view);
        const Eigen::Vector2d near = view.project(frame.worldFromProject(offset + Eigen::Vector3d(0, -1, 0)));
        const Eigen::Vector2d far = view.project(frame.worldFromProject(offset + Eigen::Vector3d(0, 2.5, 0)));
        const int nearRun = litRunAcross(image, near), farRun = litRunAcross(image, far);
        EXPECT_GE(nearRun, 2);
        EXPECT_LE(nearRun, 4);
        // One pixel of slack allows for how the band falls on the pixel grid.
        EXPECT_LE(std::abs(nearRun - farRun), 1);
        const QRgb colour = image.pixel(int(near.x()), int(near.y()));
        EXPECT_NEAR(qRed(colour), 189, 6);
        EXPECT_GT(qGreen(colour), 245);
        EXPECT_LT(qBlue(colour), 10);
        // Over the cube: the first pass blends in without a depth test.
        const Eigen::Vector2d overCube = view.project(frame.worldFromProject(offset + Eigen::Vector3d(0, 0.5, 0)));
        const QRgb covered = image.pixel(int(overCube.x()), int(overCube.y()));
        // The limit is lower than the 245 on the bare axis, as the cube's colour is mixed in.
        EXPECT_GT(qGreen(covered), 150);
        started.scene.removeRenderObject(&ghost);
        started.scene.removeRenderObject(&cube);
    }
}

// What each tool ghost draws for its input, as sections (one per polyline,
// three per arrow, two last for the marker of each pick); update(false)
// and setAlpha leave the drawing alone.
TEST(GhostRenderObjects, ToolGhostsDrawWhatTheirInputAsks)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const RenderFrame& frame = started.scene.renderFrame();

    ThreePointsAlignRenderObject three("ThreePointsAlignGhost", frame, nullptr);
    started.scene.addRenderObject(&three);
    three.setOrigin(Eigen::Vector3d(1, 1, 0));
    three.setCursor(Eigen::Vector3d(2, 1, 0), true);
    three.update(true);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(three)), 3u);
    three.setFirstAxis(Eigen::Vector3d(1, 0, 0));
    three.setCursor(Eigen::Vector3d(1, 2, 0), false);
    three.update(true);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(three)), 9u);
    three.setSecondAxis(Eigen::Vector3d(0, 1, 0));
    // Setting the second axis does not redraw by itself: the count stays at 9 until update(true)
    // brings it to 12.
    three.update(false);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(three)), 9u);
    three.update(true);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(three)), 12u);
    // The blue normal: |first axis| along first axis x (cursor - origin).
    const Ogre::Vector3 normalTip = RenderingTest::positions(ghostObject(three), 7)[2];
    // (1, 0, 0) x (0, 1, 0) = (0, 0, 1), of length 1 like the first axis. The tip is relative to
    // the picked origin (1, 1, 0); otherwise it would read (1, 1, 1).
    EXPECT_TRUE(normalTip.positionEquals(Ogre::Vector3(0, 0, 1), 1e-6f));
    three.setAlpha(0.2);
    EXPECT_DOUBLE_EQ(three.alpha(), 0.2);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(three)), 12u);

    TriangleAlignRenderObject triangle("TriangleAlignGhost", frame, nullptr);
    started.scene.addRenderObject(&triangle);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(triangle)), 0u);
    // Unlike the ghost above, this one redraws from its setters, with no update call.
    triangle.setCursor(Eigen::Vector3d(1, 0, 0));
    triangle.setPoints({Eigen::Vector3d(0, 0, 0)});
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(triangle)), 5u);
    triangle.setPoints({Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0)});
    triangle.setCursor(Eigen::Vector3d(1, 1, 0));
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(triangle)), 17u);
    // The normal by winding and the Z arrow, both 2 |P0 - G| long from G.
    const Eigen::Vector3d g(2.0 / 3.0, 1.0 / 3.0, 0.0);
    const float twiceY = float(2.0 * g.norm());
    const Ogre::Vector3 gLocal(float(g.x()), float(g.y()), 0.0f);
    // Sections 7 and 10 are the shafts of the two arrows. The corners run counterclockwise, so
    // both point up and end at the same tip.
    EXPECT_TRUE(RenderingTest::positions(ghostObject(triangle), 7)[2].positionEquals(
        gLocal + Ogre::Vector3(0, 0, twiceY), 1e-5f));
    EXPECT_TRUE(RenderingTest::positions(ghostObject(triangle), 10)[2].positionEquals(
        gLocal + Ogre::Vector3(0, 0, twiceY), 1e-5f));
    // Mirroring the cursor reverses the winding, so the normal flips to -z. The centroid stays as
    // far from P0 as before, so twiceY still holds.
    triangle.setCursor(Eigen::Vector3d(1, -1, 0));
    EXPECT_TRUE(RenderingTest::positions(ghostObject(triangle), 7)[2].positionEquals(
        Ogre::Vector3(float(2.0 / 3.0), float(-1.0 / 3.0), -twiceY), 1e-5f));

    started.scene.removeRenderObject(&three);
    started.scene.removeRenderObject(&triangle);
}

// The other ghosts: fill holes (an outline of one point stops the update, a
// remainder of indices is ignored), the projection volume (nothing below
// three base points; walls as a closed strip) and the orthophoto outline
// (coincident corners give the smallest scale).
TEST(GhostRenderObjects, PatchVolumeAndOrthophotoGhosts)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const RenderFrame& frame = started.scene.renderFrame();
    VeskCore::SettingsXml settings;
    settings.setValue("Rendering", "GhostsAlpha", 0.4);
    settings.setValue("Rendering", "LineWidth", 0.25);

    FillHolesRenderObject holes("FillHolesGhost", frame, &settings);
    // The constructor takes the alpha from the settings; no setter has been called yet.
    EXPECT_DOUBLE_EQ(holes.alpha(), 0.4);
    started.scene.addRenderObject(&holes);
    const FillHolesRenderObject::Outline square{Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0),
                                                Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 1, 0)};
    Eigen::Matrix3Xd vertices(3, 3);
    // Eigen fills this row by row, so the columns are the points (0, 0, 0), (1, 0, 0) and (0, 1,
    // 0).
    vertices << 0, 1, 0, 0, 0, 1, 0, 0, 0;
    FillHolesRenderObject::ByteMatrix colours(3, 3);
    colours.setConstant(200);
    FillHolesRenderObject::IndexColumn indices(5);
    // One whole triangle and two indices left over, so the patch is expected to have 3.
    indices << 0, 1, 2, 0, 1;
    holes.setHoleBoundaries({square, square});
    holes.setPatch(vertices, colours, indices);
    holes.update(true);
    // The two outlines come first and the patch last, as section 2.
    ASSERT_EQ(RenderingTest::sectionCount(ghostObject(holes)), 3u);
    EXPECT_EQ(RenderingTest::indexCount(ghostObject(holes), 2), 3u);
    // The first square is drawn before the single point is met; the square after it and the patch
    // are then left out.
    holes.setHoleBoundaries({square, {Eigen::Vector3d(5, 5, 5)}, square});
    holes.update(true);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(holes)), 1u);

    ProjectionVolumeRenderObject volume("ProjectionVolumeGhost", frame, nullptr);
    started.scene.addRenderObject(&volume);
    volume.setBasePolygon({Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0)});
    volume.update(true);
    EXPECT_EQ(RenderingTest::sectionCount(ghostObject(volume)), 0u);
    std::vector<Eigen::Vector3d> top;
    for (const Eigen::Vector3d& p : square)
        top.push_back(p + Eigen::Vector3d(0, 0, 1));
    volume.setBasePolygon(square);
    volume.setTopPolygon(top);
    volume.setPosition(Eigen::Vector3d(10, 20, 30));
    volume.setScale(2.0);
    volume.update(true);
    ASSERT_EQ(RenderingTest::sectionCount(ghostObject(volume)), 7u);
    // The strip has a bottom and a top vertex for each of the 4 corners and repeats the first pair
    // to close: 2 * 5 = 10.
    EXPECT_EQ(RenderingTest::vertexCount(ghostObject(volume), 6), 10u);
    // Position and scale go straight to the node, while the polygons are given relative to it.
    EXPECT_TRUE(volume.sceneNode()->getPosition().positionEquals(frame.toOgre(Eigen::Vector3d(10, 20, 30))));
    EXPECT_FLOAT_EQ(volume.sceneNode()->getScale().x, 2.0f);

    OrthoPhotoRenderObject ortho("OrthoPhotoGhostRenderObject", frame, &settings);
    started.scene.addRenderObject(&ortho);
    // Four equal corners have a half-extent of 0, and dividing by it would give vertices that are
    // not finite; the lower bound prevents that.
    ortho.setCorners({Eigen::Vector3d(3, 3, 3), Eigen::Vector3d(3, 3, 3), Eigen::Vector3d(3, 3, 3),
                      Eigen::Vector3d(3, 3, 3)});
    EXPECT_FLOAT_EQ(ortho.sceneNode()->getScale().x, float(NormalisedFrame::kMinimumHalfExtent));
    EXPECT_TRUE(std::isfinite(RenderingTest::positions(ghostObject(ortho), 0)[0].x));
    ortho.setCorners({Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(4, 0, 0), Eigen::Vector3d(4, 2, 0),
                      Eigen::Vector3d(0, 2, 0)});
    // The node sits at the centre of the 4 by 2 rectangle, and the larger half-extent, 4 / 2 = 2,
    // is its scale.
    EXPECT_TRUE(ortho.sceneNode()->getPosition().positionEquals(frame.toOgre(Eigen::Vector3d(2, 1, 0))));
    EXPECT_FLOAT_EQ(ortho.sceneNode()->getScale().x, 2.0f);
    // A closed outline of four points, as in the last case of the LineDrawer table.
    EXPECT_EQ(RenderingTest::vertexCount(ghostObject(ortho), 0), 42u);
    // Twice the LineWidth of 0.25 set above, times 1e-5.
    EXPECT_NEAR(lineThicknessOf(0), 0.000005f, 1e-12f);

    started.scene.removeRenderObject(&holes);
    started.scene.removeRenderObject(&volume);
    started.scene.removeRenderObject(&ortho);
}

// Two ghosts of one name each have a material of their own, removed with
// the ghost; the axis ghosts' shared material stays.
TEST(GhostRenderObjects, OwnMaterialsLiveAndGoWithTheirGhost)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    auto& materials = Ogre::MaterialManager::getSingleton();
    {
        // The inner block destroys the ghosts before the last checks, while the scene and the
        // material manager still exist.
        auto first = std::make_unique<TriangleAlignRenderObject>("TriangleAlignGhost", started.scene.renderFrame(), nullptr);
        auto second = std::make_unique<TriangleAlignRenderObject>("TriangleAlignGhost", started.scene.renderFrame(), nullptr);
        started.scene.addRenderObject(first.get());
        started.scene.addRenderObject(second.get());
        EXPECT_TRUE(materials.resourceExists("TriangleAlignGhost", SingleManualObject::kMaterialGroup));
        // A name already taken gets a numbered suffix, so the second ghost does not end up sharing
        // the first one's material.
        EXPECT_TRUE(materials.resourceExists("TriangleAlignGhost_1", SingleManualObject::kMaterialGroup));
        started.scene.removeRenderObject(first.get());
        started.scene.removeRenderObject(second.get());
        AxisAlignRenderObject axis("AxisAlignGhost", started.scene.renderFrame(), nullptr);
        started.scene.addRenderObject(&axis);
        started.scene.removeRenderObject(&axis);
    }
    EXPECT_FALSE(materials.resourceExists("TriangleAlignGhost", SingleManualObject::kMaterialGroup));
    EXPECT_FALSE(materials.resourceExists("TriangleAlignGhost_1", SingleManualObject::kMaterialGroup));
    // This is one fixed name for the whole class, so removing it with one ghost would take it away
    // from any other axis ghost.
    EXPECT_TRUE(materials.resourceExists(AxisAlignRenderObject::kMaterialName, SingleManualObject::kMaterialGroup));
}
