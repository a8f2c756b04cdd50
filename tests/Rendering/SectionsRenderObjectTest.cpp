// The sections ghost: the node's place and scale for the plane list, the
// rectangles and arrows in local coordinates, the colour's alpha, and one
// picture.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/CaptureTestSupport.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectCapture.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/SectionsRenderObject.h"
#include "VeskCore/Settings/SettingsXml.h"

using RenderingTest::GrabCamera;
using RenderingTest::StartedScene;

namespace {

SectionPlane sectionsTestPlane(const Eigen::Vector3d& centre, double width, double height, double depth)
{
    SectionPlane plane;
    plane.centre = centre;
    plane.normal = Eigen::Vector3d::UnitX();
    plane.uAxis = Eigen::Vector3d::UnitY();
    plane.vAxis = Eigen::Vector3d::UnitZ();
    plane.width = width;
    plane.height = height;
    plane.depth = depth;
    return plane;
}

// Sections per plane: the rectangle, two arrows of three, the normal's segment.
constexpr std::size_t kSectionsPerPlane = 8;

} // namespace

// Node place and scale: none (the project origin, 2^-23), one plane (its centre, 1,
// whatever its size), two planes 10 apart along x (their middle, 5, local
// centres at -1 and +1); the rectangle's corners, the arrows' tips and the
// normal marker's length with and without the depth.
TEST(SectionsRenderObject, PlanesAndArrowsInTheNodesFrame)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const Eigen::Vector3d offset(5e6, 5e6, 300);
    started.scene.setRenderOrigin(offset);
    const RenderFrame& frame = started.scene.renderFrame();
    SectionsRenderObject ghost("SectionsGhost", frame, nullptr);
    started.scene.addRenderObject(&ghost);
    Ogre::ManualObject& object = *ghost.manualObject();
    EXPECT_EQ(object.getRenderQueueGroup(), 100);
    EXPECT_EQ(RenderingTest::sectionCount(object), 0u);
    EXPECT_TRUE(ghost.sceneNode()->getPosition().positionEquals(frame.toOgre(Eigen::Vector3d::Zero())));
    EXPECT_FLOAT_EQ(ghost.sceneNode()->getScale().x, 1.1920928955078125e-7f);

    struct Case {
        const char* name;
        std::vector<SectionPlane> planes;
        Eigen::Vector3d node;
        double scale;
        std::vector<Ogre::Vector3> localCentres;
    };
    const std::vector<Case> cases = {
        {"one plane", {sectionsTestPlane(offset + Eigen::Vector3d(3, 4, 5), 40, 20, 2)},
         offset + Eigen::Vector3d(3, 4, 5), 1.0, {Ogre::Vector3(0, 0, 0)}},
        {"two planes",
         {sectionsTestPlane(offset + Eigen::Vector3d(-5, 1, 0), 20, 10, 4),
          sectionsTestPlane(offset + Eigen::Vector3d(5, 1, 0), 20, 10, 4)},
         offset + Eigen::Vector3d(0, 1, 0), 5.0, {Ogre::Vector3(-1, 0, 0), Ogre::Vector3(1, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ghost.setSections(c.planes);
        ghost.update(true);
        ASSERT_EQ(RenderingTest::sectionCount(object), kSectionsPerPlane * c.planes.size());
        EXPECT_TRUE(ghost.sceneNode()->getPosition().positionEquals(frame.toOgre(c.node), 1e-4f));
        EXPECT_FLOAT_EQ(ghost.sceneNode()->getScale().x, float(c.scale));
        for (std::size_t i = 0; i < c.planes.size(); ++i) {
            const SectionPlane& p = c.planes[i];
            const float hw = float(p.width / c.scale / 2), hh = float(p.height / c.scale / 2);
            const Ogre::Vector3 a = c.localCentres[i];
            const std::size_t first = i * kSectionsPerPlane;
            // c1, c2, c3, c1, c3, c4 with u along y and v along z.
            const std::vector<Ogre::Vector3> corners = RenderingTest::positions(object, first);
            ASSERT_EQ(corners.size(), 6u);
            const Ogre::Vector3 expected[6] = {a + Ogre::Vector3(0, hw, hh), a + Ogre::Vector3(0, hw, -hh),
                                               a + Ogre::Vector3(0, -hw, -hh), a + Ogre::Vector3(0, hw, hh),
                                               a + Ogre::Vector3(0, -hw, -hh), a + Ogre::Vector3(0, -hw, hh)};
            for (int k = 0; k < 6; ++k)
                EXPECT_TRUE(corners[std::size_t(k)].positionEquals(expected[k], 1e-5f)) << "corner " << k;
            // Each arrow's shaft ends at its tip; the marker's end.
            EXPECT_TRUE(RenderingTest::positions(object, first + 1)[2].positionEquals(a + Ogre::Vector3(0, hw, 0), 1e-5f));
            EXPECT_TRUE(RenderingTest::positions(object, first + 4)[2].positionEquals(a + Ogre::Vector3(0, 0, hh), 1e-5f));
            const float depthLength = float(p.depth / c.scale / 2);
            EXPECT_TRUE(RenderingTest::positions(object, first + 7)[2].positionEquals(
                a + Ogre::Vector3(depthLength, 0, 0), 1e-5f));
        }
    }
    ghost.setShowDepth(false);
    ghost.update(true);
    EXPECT_TRUE(RenderingTest::positions(object, 7)[2].positionEquals(Ogre::Vector3(-1 + 20.0f / 5 / 4, 0, 0), 1e-5f))
        << "a quarter of the width without the depth";
    ghost.setSections({});
    ghost.update(true);
    EXPECT_EQ(RenderingTest::sectionCount(object), 0u);
    EXPECT_FLOAT_EQ(ghost.sceneNode()->getScale().x, 1.1920928955078125e-7f);
    started.scene.removeRenderObject(&ghost);
}

// The colour starts white with the ghosts' alpha, which every setColour
// puts back; a later alpha reaches the colour only at the next setColour.
// The rectangles' material blends and tests depth; a second sections ghost
// has a material of its own, and each goes with its ghost.
TEST(SectionsRenderObject, ColourAlphaAndMaterial)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    VeskCore::SettingsXml settings;
    settings.setValue("Rendering", "GhostsAlpha", 0.4);
    auto& materials = Ogre::MaterialManager::getSingleton();
    {
        SectionsRenderObject ghost("SectionsGhost", started.scene.renderFrame(), &settings);
        EXPECT_EQ(ghost.colour(), Ogre::ColourValue(1, 1, 1, 0.4f));
        ghost.setColour(Ogre::ColourValue(0.2f, 0.4f, 0.9f, 0.6f));
        EXPECT_EQ(ghost.colour(), Ogre::ColourValue(0.2f, 0.4f, 0.9f, 0.4f));
        ghost.setAlpha(0.7);
        EXPECT_FLOAT_EQ(ghost.colour().a, 0.4f);
        ghost.setColour(ghost.colour());
        EXPECT_FLOAT_EQ(ghost.colour().a, 0.7f);
        started.scene.addRenderObject(&ghost);
        ASSERT_TRUE(ghost.sectionsMaterial());
        EXPECT_EQ(ghost.sectionsMaterial()->getName(), "SectionsGhostMaterial");
        const Ogre::Pass* pass = ghost.sectionsMaterial()->getTechnique(0)->getPass(0);
        EXPECT_FALSE(pass->getLightingEnabled());
        EXPECT_TRUE(pass->getDepthCheckEnabled());
        EXPECT_TRUE(pass->getDepthWriteEnabled());
        EXPECT_EQ(pass->getCullingMode(), Ogre::CULL_NONE);
        EXPECT_EQ(pass->getSourceBlendFactor(), Ogre::SBF_SOURCE_ALPHA);
        EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
        SectionsRenderObject second("StereoMeshPlaneEditGhost", started.scene.renderFrame(), &settings);
        ASSERT_TRUE(second.sectionsMaterial());
        EXPECT_NE(second.sectionsMaterial()->getName(), "SectionsGhostMaterial");
        started.scene.removeRenderObject(&ghost);
    }
    EXPECT_FALSE(materials.resourceExists("SectionsGhostMaterial", SingleManualObject::kMaterialGroup));
    EXPECT_FALSE(materials.resourceExists("SectionsGhostMaterial_1", SingleManualObject::kMaterialGroup));
}

// One plane seen from its normal, georeferenced: the rectangle covers its
// projection in the blended colour, the red arrow runs along u over it.
TEST(SectionsRenderObject, Picture)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const Eigen::Vector3d offset(5e6, 5e6, 300);
    started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.2, 0.1, -0.3));
    const RenderFrame& frame = started.scene.renderFrame();
    SectionsRenderObject ghost("SectionsGhost", frame, nullptr);
    SectionPlane plane;
    plane.centre = offset;
    plane.normal = Eigen::Vector3d::UnitZ();
    plane.uAxis = Eigen::Vector3d::UnitX();
    plane.vAxis = Eigen::Vector3d::UnitY();
    plane.width = 4;
    plane.height = 2;
    plane.depth = 1;
    ghost.setSections({plane});
    ghost.setColour(Ogre::ColourValue(0.2f, 0.4f, 0.9f));
    started.scene.addRenderObject(&ghost);

    const Eigen::Vector3d world = frame.worldFromProject(offset);
    const Eigen::Vector3d eye = world + Eigen::Vector3d(0, 0, 5);
    const GrabCamera view{eye, RenderingTest::grabLookAt(eye, world, Eigen::Vector3d::UnitY())};
    const QImage image = RenderingTest::grabFrame(started.scene, view);
    RenderObjectTest::saveShot(image, "SectionsGhost");
    auto at = [&](double x, double y) {
        const Eigen::Vector2d p = view.project(frame.worldFromProject(offset + Eigen::Vector3d(x, y, 0)));
        return image.pixel(int(p.x()), int(p.y()));
    };
    // Inside, away from the arrows: the colour at the default alpha 0.75
    // over the black background.
    for (const Eigen::Vector2d& p : {Eigen::Vector2d(-1.2, -0.5), Eigen::Vector2d(1.5, 0.6), Eigen::Vector2d(-1.7, 0.8)}) {
        const QRgb c = at(p.x(), p.y());
        EXPECT_NEAR(qRed(c), 38, 6) << p.transpose();
        EXPECT_NEAR(qGreen(c), 77, 6) << p.transpose();
        EXPECT_NEAR(qBlue(c), 172, 6) << p.transpose();
    }
    // Outside: background.
    EXPECT_EQ(qGray(at(2.4, 0)), 0);
    EXPECT_EQ(qGray(at(0, 1.3)), 0);
    // The red arrow along u, over the rectangle.
    const QRgb red = at(1.0, 0.0);
    EXPECT_GT(qRed(red), 150);
    EXPECT_LT(qGreen(red), 100);
    const QRgb green = at(0.0, 0.6);
    EXPECT_GT(qGreen(green), 150);
    EXPECT_LT(qRed(green), 100);
    started.scene.removeRenderObject(&ghost);
}
