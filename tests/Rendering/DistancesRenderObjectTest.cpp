/*
 * Checks how measured distances are labelled and drawn, first through the static functions for
 * text, opacity and roll, then in rendered images. Distances reach the object through a source
 * callback that a forced update reads, or directly as a list to synchronise with. For each image
 * the camera is placed, the node positions are refreshed, the labels are fitted to that camera and
 * the frame is captured. The pixels are then compared with projections worked out separately.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/DistancesRenderObject.h"
#include "Rendering/MovableText.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectCapture.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"

using RenderingTest::StartedScene;

namespace {

// Each call makes two points of its own, so passing the same position twice gives a distance of
// length zero between two different points.
WorkspaceDistancePtr makeMeasuredDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    WorkspaceControlPointPtr first(new WorkspaceControlPoint());
    first->setPosition(a);
    WorkspaceControlPointPtr second(new WorkspaceControlPoint());
    second->setPosition(b);
    WorkspaceDistancePtr distance(new WorkspaceDistance());
    distance->setFirstControlPoint(first);
    distance->setSecondControlPoint(second);
    return distance;
}

QImage grabDistances(StartedScene& started, DistancesRenderObject& distances, Ogre::Camera* camera)
{
    using namespace RenderObjectTest;
    OffscreenCapture capture;
    // A failed start is only recorded here, because the ASSERT macros of the test library cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(capture.start(camera, kWidth, kHeight, Ogre::ColourValue::Black));
    // The node positions must be current before the labels are fitted to the camera, and both must
    // be done before the frame is rendered.
    started.scene.sceneManager()->getRootSceneNode()->_update(true, false);
    distances.updateLabelsForCamera(camera);
    started.scene.fireFrameStarted();
    capture.renderFrame();
    started.scene.fireFrameEnded();
    QImage image = capture.grabImage(false);
    capture.stop();
    return image;
}

// A line pixel has red below 100 and a text pixel has red above 150, so no pixel counts as both.
bool distanceLinePixel(QRgb p) { return qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 140; }
bool distanceTextPixel(QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150; }

} // namespace

TEST(DistancesRenderObject, LengthTextsOpacityAndRoll)
{
    // The text has four decimals: 12.3456789 rounds up to 12.3457, and neither tiny nor large
    // lengths switch to an exponent.
    const std::pair<double, const char*> texts[] = {
        {12.3456789, "12.3457"}, {0.5, "0.5000"},       {10010503.69, "10010503.6900"},
        {0.0, "0.0000"},         {0.000123456789, "0.0001"},
    };
    for (const auto& [length, text] : texts)
        EXPECT_EQ(DistancesRenderObject::lengthText(length), text);

    const std::pair<double, float> opacities[] = {{10, 1.0f}, {23, 1.0f}, {30, 1.0f / 3}, {40, 1.0f / 6}, {41, 0.0f}};
    for (const auto& [distance, alpha] : opacities)
        EXPECT_FLOAT_EQ(DistancesRenderObject::labelOpacity(distance), alpha) << distance;

    // With a viewport of 1 by 1 both axes have the same scale, so the angle put in is the angle on
    // screen.
    const auto rollOf = [](double degrees) {
        const double r = degrees * M_PI / 180;
        return DistancesRenderObject::screenRoll(Eigen::Vector2d::Zero(), Eigen::Vector2d(std::cos(r), std::sin(r)),
                                                 1.0, 1.0) * 180 / M_PI;
    };
    // A line pointing to the left is turned by half a circle so that its text is not upside down:
    // 100 becomes 280 and -100 becomes 80. Exactly 90 stays as it is, and the result is not
    // brought back into a fixed range.
    EXPECT_NEAR(rollOf(100), 280, 1e-9);
    EXPECT_NEAR(rollOf(90), 90, 1e-9);
    EXPECT_NEAR(rollOf(-80), -80, 1e-9);
    EXPECT_NEAR(rollOf(-100), 80, 1e-9);
    // A zero-length line keeps its label level; pixels, not NDC, set the angle.
    EXPECT_EQ(DistancesRenderObject::screenRoll(Eigen::Vector2d(0.2, 0.3), Eigen::Vector2d(0.2, 0.3), 320, 240), 0.0);
    // The same step in both directions covers 320 pixels across but 240 up, which gives about 36.9
    // degrees instead of 45.
    EXPECT_NEAR(DistancesRenderObject::screenRoll(Eigen::Vector2d::Zero(), Eigen::Vector2d(1, 1), 320, 240),
                std::atan2(240.0, 320.0), 1e-12);
}

// The line lands on its Eigen projection and the label beside its middle,
// at georeferenced coordinates too; the label keeps its size on screen and
// fades with distance; records follow the distance list.
TEST(RenderObjects, DistancesDrawLinesAndLabels)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5e6, -3e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        scene.setRenderOrigin(offset);
        DistancesRenderObject distances("DistancesRenderObject", nullptr, &scene.renderFrame());
        EXPECT_EQ(distances.type(), RenderObjectType::Distances);
        scene.addRenderObject(&distances);
        const Eigen::Vector3d a = offset + Eigen::Vector3d(-1.0, -0.25, 0.0);
        const Eigen::Vector3d b = offset + Eigen::Vector3d(1.5, 0.5, -0.5);
        const WorkspaceDistancePtr distance = makeMeasuredDistance(a, b);
        const WorkspaceDistancePtr coincident = makeMeasuredDistance(a, a);
        distances.setDistanceSource([&] { return DistancesRenderObject::DistanceList{distance, coincident}; });
        // Without the force flag the source is not read, so setting it has no effect on the
        // records until the forced update.
        distances.update(false);
        EXPECT_EQ(distances.count(), 0u);
        distances.update(true);
        ASSERT_EQ(distances.count(), 2u);
        ASSERT_NE(distances.label(distance), nullptr);
        // The difference is (2.5, 0.75, -0.5), whose length of about 2.65754 reads as 2.6575 at
        // either offset.
        EXPECT_EQ(distances.label(distance)->text(), DistancesRenderObject::lengthText((b - a).norm()));
        EXPECT_EQ(distances.label(coincident)->text(), "0.0000");

        const Eigen::Vector3d middle = 0.5 * a + 0.5 * b;
        const Eigen::Vector3d world = scene.renderFrame().worldFromProject(middle);
        double screenSize = 0.0;
        // Two distances lie where the labels are opaque and one where they have faded to a third.
        for (double away : {4.0, 12.0, 30.0}) {
            SCOPED_TRACE(away);
            const View view = viewFrom(world + Eigen::Vector3d(0, 0, away), world);
            Ogre::Camera* camera = placeCamera(started, view);
            const QImage image = grabDistances(started, distances, camera);
            if (away == 4.0)
                saveShot(image, offset.isZero() ? "control-distances" : "control-distances-georeferenced");
            for (double f : {0.2, 0.4, 0.6, 0.8}) {
                const Eigen::Vector3d p = scene.renderFrame().worldFromProject(a + f * (b - a));
                EXPECT_LE(nearestPixel(image, view.project(p), 3, distanceLinePixel), 2.0) << f;
            }
            // The node scale grows with the distance: constant on screen (the
            // viewport rays start at the near plane, a per cent at 4 units).
            const float scale = distances.labelNode(distance)->getScale().x;
            // Zero stands for not measured yet: the view from 4 units sets the reference, and the
            // two farther ones must match it within two per cent. From 30 units the node scale is
            // thus about 7.5 times as large.
            if (screenSize == 0.0)
                screenSize = scale / away;
            EXPECT_NEAR(scale / away, screenSize, 0.02 * screenSize);
            const float alpha = distances.label(distance)->textColour().a;
            EXPECT_FLOAT_EQ(alpha, DistancesRenderObject::labelOpacity(away));
            const int text = countPixels(image, distanceTextPixel);
            // At 30 units the alpha is 1/3, and a third of full white over the black background is
            // about 85, below the 150 that the text test asks for. The label is still there but no
            // longer counts.
            if (away < 20.0)
                EXPECT_GT(text, 20);
            else
                EXPECT_EQ(text, 0);
        }

        // Hidden labels stay hidden until the object is shown again.
        distances.setVisible(false);
        distances.setTextVisible(true);
        EXPECT_FALSE(distances.labelNode(distance)->getAttachedObject(0)->isVisible());
        distances.setVisible(true);
        EXPECT_TRUE(distances.labelNode(distance)->getAttachedObject(0)->isVisible());

        const Rendering::MovableText* before = distances.label(distance);
        // The name is copied because the synchronisation could destroy the label. An unchanged
        // name afterwards shows that an unchanged list keeps its labels instead of building new
        // ones.
        const std::string beforeName = before->getName();
        distances.synchronise({distance, coincident});
        EXPECT_EQ(distances.count(), 2u);
        EXPECT_EQ(distances.label(distance)->getName(), beforeName);
        // A distance missing from the new list loses its record, and asking for its label then
        // gives null.
        distances.synchronise({coincident});
        EXPECT_EQ(distances.label(distance), nullptr);
        distances.synchronise({});
        EXPECT_EQ(distances.count(), 0u);
        // The object is destroyed before the scene that holds a pointer to it, so it is removed
        // first.
        scene.removeRenderObject(&distances);
    }
}
