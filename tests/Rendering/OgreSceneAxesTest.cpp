#include <gtest/gtest.h>

#include <OgreVector.h>

#include "Rendering/OgreScene.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

Eigen::Vector3d axisVector(const Ogre::Vector3& v) { return RenderFrame::direction(v); }

} // namespace

// Application/UpAxis "Y" in any case is Y up; anything else is Z up. The
// three axes follow the workspace orientation.
TEST(OgreSceneAxes, FollowTheUpAxisSettingAndTheWorkspaceOrientation)
{
    struct Case {
        const char* upAxis;
        Eigen::Vector3d up, back, left;
    };
    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(), z = Eigen::Vector3d::UnitZ();
    for (const Case& c : {Case{"Y", y, z, -x}, Case{"y", y, z, -x}, Case{"Z", z, y, x}, Case{"X", z, y, x},
                          Case{"", z, y, x}}) {
        SCOPED_TRACE(c.upAxis);
        VeskCore::SettingsXml settings;
        settings.setValue("Application", "UpAxis", std::string(c.upAxis));
        const ApplicationContext context(&settings);
        OgreScene scene(context);
        EXPECT_LT((axisVector(scene.upVector()) - c.up).norm(), 1e-6);
        EXPECT_LT((axisVector(scene.backVector()) - c.back).norm(), 1e-6);
        EXPECT_LT((axisVector(scene.leftVector()) - c.left).norm(), 1e-6);
        EXPECT_LT((axisVector(scene.groundAxisU()) - c.left).norm(), 1e-6);
        EXPECT_LT((axisVector(scene.groundAxisV()) - c.back).norm(), 1e-6);
        // (left, back, up) is right-handed.
        EXPECT_LT((c.left.cross(c.back) - c.up).norm(), 1e-12);

        const Eigen::Quaterniond turn(Eigen::AngleAxisd(M_PI / 2, z));
        scene.setWorldTransform(Eigen::Vector3d(1, 2, 3), 2.0, turn);
        EXPECT_LT((axisVector(scene.upVector()) - turn * c.up).norm(), 1e-6);
        EXPECT_LT((axisVector(scene.leftVector()) - turn * c.left).norm(), 1e-6);
        EXPECT_EQ(scene.worldScale(), Eigen::Vector3d(2, 2, 2));
        EXPECT_EQ(scene.worldPosition(), Eigen::Vector3d(1, 2, 3));
    }
    // No settings store: Z up.
    OgreScene scene(ApplicationContext::quiet());
    EXPECT_LT((axisVector(scene.upVector()) - z).norm(), 1e-6);
}

// The objects transform is R = Rx Ry Rz of the angles; its components come
// back, and are not unique at gimbal lock.
TEST(OgreSceneAxes, ObjectsTransformComponentsInvertTheTransform)
{
    OgreScene scene(ApplicationContext::quiet());
    struct Case {
        Eigen::Vector3d angles;
        bool unique;
    };
    for (const Case& c : {Case{{10, -20, 30}, true}, Case{{0, 0, 0}, true}, Case{{-170, 45, 120}, true},
                          Case{{25, 90, 0}, false}}) {
        scene.setObjectsTransform(Eigen::Vector3d(1, 2, 3), c.angles, Eigen::Vector3d(1, 2, 0.5));
        Eigen::Vector3d position, angles, scale;
        EXPECT_EQ(scene.objectsTransformComponents(position, angles, scale), c.unique);
        EXPECT_EQ(position, Eigen::Vector3d(1, 2, 3));
        EXPECT_EQ(scale, Eigen::Vector3d(1, 2, 0.5));
        // The angles give the same rotation.
        const Eigen::Matrix4d before = scene.objectsTransform();
        scene.setObjectsTransform(position, angles, scale);
        EXPECT_LT((scene.objectsTransform() - before).norm(), 1e-9) << c.angles.transpose();
    }
    const Eigen::Matrix3d r = (Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(0.2, Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    scene.setObjectsTransform(Eigen::Vector3d::Zero(), Eigen::Vector3d(0.1, 0.2, 0.3) * 180.0 / M_PI,
                              Eigen::Vector3d::Ones());
    EXPECT_LT((scene.objectsTransform().topLeftCorner<3, 3>() - r).norm(), 1e-12);
    scene.resetObjectsTransform();
    EXPECT_TRUE(scene.objectsTransform().isIdentity());
}

// Without the GL plug-in OGRE does not start: false, a log line, no scene
// manager; the scene still shuts down cleanly. Needs no display.
TEST(OgreSceneStart, AMissingRenderSystemFailsTheStart)
{
    const VeskTest::TempFolder plugins("no-plugins");
    VeskTest::LogCapture log;
    {
        OgreScene scene(ApplicationContext::quiet());
        EXPECT_FALSE(scene.initialise(plugins.dir().string()));
        EXPECT_EQ(scene.sceneManager(), nullptr);
        EXPECT_TRUE(log.contains("Unable to load the 3-D plug-in " + plugins.path("RenderSystem_GL")));
    }
    // The next scene starts afresh.
    OgreScene again(ApplicationContext::quiet());
    EXPECT_FALSE(again.initialise(plugins.dir().string()));
}
