// The point-cloud alignment object: colours per mode, the pick radius,
// picking along a ray, and one picture.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/CaptureTestSupport.h"
#include "Rendering/PointCloudAlignRenderObject.h"
#include "Rendering/RenderObjectCapture.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SceneTestSupport.h"

namespace {

// n points 1 apart along x.
std::vector<Eigen::Vector3d> alignLine(int n)
{
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(double(i), 0.0, 0.0);
    return points;
}

PickingRay alignRay(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    PickingRay ray;
    ray.origin = origin;
    ray.direction = direction;
    return ray;
}

} // namespace

// Per-point colours with fewer columns than points leave the rest uniform;
// the ramp runs from blue at the smallest scalar to white at the largest,
// and all-equal scalars are white; other modes are uniform.
TEST(PointCloudAlignRenderObject, ColourModes)
{
    PointCloudAlignRenderObject cloud("Align");
    EXPECT_EQ(cloud.type(), RenderObjectType::PointCloudAlign);
    EXPECT_EQ(cloud.scalarMinimum(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(cloud.scalarMaximum(), -std::numeric_limits<float>::infinity());
    cloud.setPoints(alignLine(4));
    PointCloudAlignRenderObject::ByteMatrix colours(3, 2);
    colours << 255, 0, 0, 255, 51, 0;
    cloud.setPointColours(colours);
    cloud.setUniformColour(Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1.0f));
    const Ogre::ColourValue grey(0.5f, 0.5f, 0.5f, 1.0f), blue(0, 0, 1, 1), white(1, 1, 1, 1);

    cloud.setColourMode(PointCloudAlignRenderObject::PointColours);
    EXPECT_EQ(cloud.pointColour(0), Ogre::ColourValue(1, 0, 0.2f, 1));
    EXPECT_EQ(cloud.pointColour(1), Ogre::ColourValue(0, 1, 0, 1));
    EXPECT_EQ(cloud.pointColour(2), grey);
    EXPECT_EQ(cloud.pointColour(3), grey);

    cloud.setColourMode(PointCloudAlignRenderObject::ScalarRamp);
    cloud.setScalars({2.0f, 6.0f, 4.0f});
    EXPECT_FLOAT_EQ(cloud.scalarMinimum(), 2.0f);
    EXPECT_FLOAT_EQ(cloud.scalarMaximum(), 6.0f);
    EXPECT_EQ(cloud.pointColour(0), blue);
    EXPECT_EQ(cloud.pointColour(1), white);
    EXPECT_EQ(cloud.pointColour(2), Ogre::ColourValue(0.5f, 0.5f, 1, 1));
    EXPECT_EQ(cloud.pointColour(3), grey) << "no scalar: uniform";
    cloud.setScalars({3.0f, 3.0f, 3.0f, 3.0f});
    for (Eigen::Index i = 0; i < 4; ++i)
        EXPECT_EQ(cloud.pointColour(i), white);

    for (int mode : {0, 3, -1}) {
        cloud.setColourMode(mode);
        EXPECT_EQ(cloud.pointColour(1), grey) << mode;
    }
}

// The pick radius is the mean distance to the nearest other point (0.1
// below two points); a ray picks within the radius, else within twice it,
// the candidate nearest to its origin and never one behind it.
TEST(PointCloudAlignRenderObject, PickRadiusAndPickingAlongARay)
{
    PointCloudAlignRenderObject cloud("Align");
    EXPECT_FLOAT_EQ(cloud.pickRadius(), 0.1f);
    cloud.setPoints(alignLine(1));
    EXPECT_FLOAT_EQ(cloud.pickRadius(), 0.1f);
    cloud.setPoints(alignLine(5));
    EXPECT_FLOAT_EQ(cloud.pickRadius(), 1.0f);
    cloud.setPoints(std::vector<Eigen::Vector3d>{{0, 0, 0}, {1, 0, 0}, {4, 0, 0}});
    EXPECT_FLOAT_EQ(cloud.pickRadius(), float((1.0 + 1.0 + 3.0) / 3.0));

    // Points 1 apart up the z axis: radius 1. Every point of a vertical
    // line lies at the same distance from it, and the topmost is the
    // nearest to an origin above.
    std::vector<Eigen::Vector3d> column;
    for (int k = 0; k < 5; ++k)
        column.emplace_back(0.0, 0.0, double(k));
    cloud.setPoints(column);
    Eigen::Vector3d hit;
    struct Case {
        const char* name;
        Eigen::Vector3d origin, direction;
        bool found;
        Eigen::Vector3d point;
    };
    const std::vector<Case> cases = {
        {"through the points", {0, 0, 10}, {0, 0, -1}, true, {0, 0, 4}},
        {"1.5 radii off: second attempt", {1.5, 0, 10}, {0, 0, -3}, true, {0, 0, 4}},
        {"2.5 radii off", {0, 2.5, 10}, {0, 0, -1}, false, {}},
        {"from between: the nearest in front", {0, 0, 2.5}, {0, 0, -1}, true, {0, 0, 2}},
        {"all behind the origin", {0, 0, 4.5}, {0, 0, 1}, false, {}},
        {"across, 0.8 off the middle point", {5, 0.8, 2}, {-1, 0, 0}, true, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hit = Eigen::Vector3d(9, 9, 9);
        ASSERT_EQ(cloud.findPointOnRay(alignRay(c.origin, c.direction), hit), c.found);
        EXPECT_EQ(hit, c.found ? c.point : Eigen::Vector3d(9, 9, 9));
    }
    cloud.setPoints(Eigen::MatrixXd::Zero(2, 4));
    EXPECT_FALSE(cloud.findPointOnRay(alignRay({0, 0, 5}, {0, 0, -1}), hit));
    EXPECT_FLOAT_EQ(cloud.pickRadius(), 0.1f);
    cloud.setPoints(std::vector<Eigen::Vector3d>{});
    EXPECT_FALSE(cloud.findPointOnRay(alignRay({0, 0, 5}, {0, 0, -1}), hit));
}

// Three points, georeferenced, drawn within a pixel of their projections in
// their own colours; the OGRE names follow the object's; hidden, nothing
// is drawn; removal destroys the node and the object.
TEST(PointCloudAlignRenderObject, Picture)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::StartedScene started;
    ASSERT_TRUE(started.initialised);
    const Eigen::Vector3d offset(5e6, 5e6, 300);
    started.scene.setRenderOrigin(offset + Eigen::Vector3d(0.3, -0.2, 0.1));
    const RenderFrame& frame = started.scene.renderFrame();
    Ogre::SceneManager* manager = started.scene.sceneManager();
    {
        PointCloudAlignRenderObject cloud("Preview", &frame);
        ASSERT_TRUE(cloud.material());
        EXPECT_EQ(cloud.material()->getName(), "PointCloudAlignPreview");
        const std::vector<Eigen::Vector3d> points = {offset + Eigen::Vector3d(-1, -0.5, 0),
                                                     offset + Eigen::Vector3d(1, 0, 0.2),
                                                     offset + Eigen::Vector3d(0, 1, -0.1)};
        cloud.setPoints(points);
        PointCloudAlignRenderObject::ByteMatrix colours(3, 3);
        colours << 255, 0, 0, 0, 255, 0, 0, 0, 255;
        cloud.setPointColours(colours);
        cloud.setColourMode(PointCloudAlignRenderObject::PointColours);
        cloud.setPointSize(3.0);
        started.scene.addRenderObject(&cloud);
        EXPECT_EQ(cloud.sceneNode()->getName(), "SceneNode_Preview_rootNode");
        EXPECT_EQ(cloud.manualObject()->getName(), "SceneNode_Preview_manualObject");
        EXPECT_FLOAT_EQ(cloud.material()->getTechnique(0)->getPass(0)->getPointSize(), 3.0f);

        const Eigen::Vector3d world = frame.worldFromProject(offset);
        const Eigen::Vector3d eye = world + Eigen::Vector3d(0.2, -1.0, 5.0);
        const RenderingTest::GrabCamera view{eye, RenderingTest::grabLookAt(eye, world, Eigen::Vector3d::UnitY())};
        const QImage image = RenderingTest::grabFrame(started.scene, view);
        RenderObjectTest::saveShot(image, "PointCloudAlign");
        const std::vector<Eigen::Vector2d> blobs = RenderingTest::litBlobCentres(image, 100);
        ASSERT_EQ(blobs.size(), 3u);
        const int channels[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Eigen::Vector2d p = view.project(frame.worldFromProject(points[i]));
            double nearest = 1e9;
            for (const Eigen::Vector2d& b : blobs)
                nearest = std::min(nearest, (b - p).norm());
            EXPECT_LT(nearest, 1.0) << "point " << i;
            const QRgb c = image.pixel(int(p.x()), int(p.y()));
            EXPECT_EQ(qRed(c) > 200, channels[i][0] == 1) << "point " << i;
            EXPECT_EQ(qGreen(c) > 200, channels[i][1] == 1) << "point " << i;
            EXPECT_EQ(qBlue(c) > 200, channels[i][2] == 1) << "point " << i;
        }
        cloud.setVisible(false);
        EXPECT_FALSE(cloud.isVisible());
        EXPECT_TRUE(RenderingTest::litBlobCentres(RenderingTest::grabFrame(started.scene, view), 100).empty());
        started.scene.removeRenderObject(&cloud);
        EXPECT_EQ(cloud.sceneNode(), nullptr);
        EXPECT_FALSE(manager->hasManualObject("SceneNode_Preview_manualObject"));
        EXPECT_FALSE(manager->hasSceneNode("SceneNode_Preview_rootNode"));
    }
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists("PointCloudAlignPreview",
                                                                      SingleManualObject::kMaterialGroup));
}
