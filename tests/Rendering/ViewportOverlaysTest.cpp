// The viewport's overlays: the reference-system corner (its rectangle, the
// turned triad, the unit and the message line), the display layer's
// device coordinates and the confidence layer's size.
#include <gtest/gtest.h>

#include <Ogre.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ManualObjectReadback.h"
#include "Rendering/MovableText.h"
#include "Rendering/OffscreenCapture.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/Viewport/ConfidenceOverlay.h"
#include "Rendering/Viewport/DisplayOverlay.h"
#include "Rendering/Viewport/ReferenceSystemOverlay.h"

namespace {

void runOverlayEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Where a label's anchor lands in the overlay camera's view (x right,
// y up, both -1 to 1).
Ogre::Vector2 onOverlayScreen(const ReferenceSystemOverlay& overlay, int axis)
{
    overlay.axesNode()->_update(true, false);
    const Ogre::Vector3 p = overlay.label(axis)->getParentSceneNode()->_getDerivedPosition();
    const Ogre::Vector3 ndc = overlay.camera()->getProjectionMatrix() * (overlay.camera()->getViewMatrix() * p);
    return Ogre::Vector2(ndc.x, ndc.y);
}

} // namespace

// Corners put the square in the four corners of the window; a corner past
// 3 is the bottom-left one; sizes of 0 become 1; the confidence layer sits
// top left and only once it has a viewport.
TEST(ViewportOverlays, RectanglesFollowCornerAndSize)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::StartedScene s(RenderingTest::programFolder(), 1000, 500);
    ASSERT_TRUE(s.initialised);
    ReferenceSystemOverlay overlay("ReferenceSysOverlay");
    ASSERT_TRUE(overlay.createViewport(s.window, 1));
    overlay.setSize(100, 100);
    struct Case {
        unsigned corner;
        float left, top;
    };
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{1, 0.9f, 0.0f}, Case{2, 0.0f, 0.8f}, Case{3, 0.9f, 0.8f},
                          Case{7, 0.0f, 0.8f}}) {
        overlay.setCorner(c.corner);
        const Ogre::Viewport* v = overlay.viewport();
        EXPECT_FLOAT_EQ(v->getLeft(), c.left) << c.corner;
        EXPECT_FLOAT_EQ(v->getTop(), c.top) << c.corner;
        EXPECT_FLOAT_EQ(v->getWidth(), 0.1f);
        EXPECT_FLOAT_EQ(v->getHeight(), 0.2f);
        EXPECT_FLOAT_EQ(overlay.camera()->getAspectRatio(), 1.0f);
    }
    EXPECT_EQ(overlay.corner(), 2u);
    overlay.setSize(0, 0);
    EXPECT_EQ(overlay.width(), 1u);
    EXPECT_EQ(overlay.height(), 1u);

    ConfidenceOverlay confidence("ConfidenceOverlay");
    confidence.setSize(0, 0);
    EXPECT_EQ(confidence.width(), 1u);
    EXPECT_EQ(confidence.height(), 1u);
    confidence.setSize(100, 200);
    confidence.resize(1000, 500);
    EXPECT_EQ(confidence.viewport(), nullptr) << "nothing before its viewport";
    ASSERT_TRUE(confidence.createViewport(s.window, 2));
    confidence.resize(1000, 500);
    EXPECT_FLOAT_EQ(confidence.viewport()->getLeft(), 0.0f);
    EXPECT_FLOAT_EQ(confidence.viewport()->getTop(), 0.0f);
    EXPECT_FLOAT_EQ(confidence.viewport()->getWidth(), 0.1f);
    EXPECT_FLOAT_EQ(confidence.viewport()->getHeight(), 0.4f);
    EXPECT_FLOAT_EQ(confidence.camera()->getAspectRatio(), 0.5f);
}

// The triad shows the project's axes as the main camera sees them: X to
// the right and Y up for a camera looking along -Z; turned a quarter about
// Y (looking along -X), Z goes left and X points into the view.
TEST(ViewportOverlays, TriadTurnsWithTheCamera)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::StartedScene s;
    ASSERT_TRUE(s.initialised);
    ReferenceSystemOverlay overlay("ReferenceSysOverlay");
    Eigen::Quaterniond camera = Eigen::Quaterniond::Identity();
    overlay.setOrientationSource([&camera](Eigen::Quaterniond& c, Eigen::Quaterniond& w) {
        c = camera;
        w = Eigen::Quaterniond::Identity();
    });
    ASSERT_TRUE(overlay.createViewport(s.window, 1));
    // Labels in the order X, Z, Y.
    overlay.update();
    EXPECT_GT(onOverlayScreen(overlay, 0).x, 0.3f);
    EXPECT_NEAR(onOverlayScreen(overlay, 0).y, 0.0f, 1e-5f);
    EXPECT_GT(onOverlayScreen(overlay, 2).y, 0.3f);
    EXPECT_NEAR(onOverlayScreen(overlay, 2).x, 0.0f, 1e-5f);

    camera = Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2.0, Eigen::Vector3d::UnitY()));
    overlay.update();
    EXPECT_LT(onOverlayScreen(overlay, 1).x, -0.3f) << "Z to the left";
    EXPECT_NEAR(onOverlayScreen(overlay, 0).x, 0.0f, 1e-5f) << "X along the view";

    // Drawn in its corner: the red X axis in the bottom-left square and
    // nowhere else.
    overlay.setSize(100, 100);
    overlay.setCorner(ReferenceSystemOverlay::BottomLeft);
    camera = Eigen::Quaterniond::Identity();
    overlay.update();
    s.window->update(false);
    const QImage image = OffscreenCapture::readTarget(*s.window, false);
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const bool red = qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80;
            (x < 100 && y >= image.height() - 100 ? inside : outside) += red ? 1 : 0;
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

// The unit shows only once given; "m", "km", "mm" and "ft" are spelt out. A message
// shows the hidden triad with it and stays 1.5 s after the last call; the
// triad stays shown after the message goes.
TEST(ViewportOverlays, UnitAndMessageLine)
{
    EXPECT_EQ(ReferenceSystemOverlay::unitCaption("m"), "meters");
    EXPECT_EQ(ReferenceSystemOverlay::unitCaption("km"), "kilometers");
    EXPECT_EQ(ReferenceSystemOverlay::unitCaption("mm"), "millimeters");
    EXPECT_EQ(ReferenceSystemOverlay::unitCaption("ft"), "feet");
    EXPECT_EQ(ReferenceSystemOverlay::unitCaption("US survey foot"), "US survey foot");
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::ensureApplication();
    RenderingTest::StartedScene s;
    ASSERT_TRUE(s.initialised);
    ReferenceSystemOverlay overlay("ReferenceSysOverlay");
    ASSERT_TRUE(overlay.createViewport(s.window, 1));
    EXPECT_EQ(overlay.unitText()->textColour().a, 0.0f) << "no unit caption before setUnit";
    overlay.setUnit("m");
    EXPECT_EQ(overlay.unitText()->text(), "meters");
    EXPECT_FLOAT_EQ(overlay.unitText()->textColour().a, 0.8f);

    EXPECT_FALSE(overlay.isMessageVisible());
    overlay.setVisible(false);
    EXPECT_FALSE(overlay.isVisible());
    overlay.showMessage("Movement speed: 50");
    EXPECT_TRUE(overlay.isVisible()) << "the message shows the triad again";
    EXPECT_TRUE(overlay.isMessageVisible());
    EXPECT_EQ(overlay.messageText()->text(), "Movement speed: 50");
    runOverlayEvents(1000);
    overlay.showMessage("Movement speed: 60");
    runOverlayEvents(1000);
    EXPECT_TRUE(overlay.isMessageVisible()) << "1 s after the second message";
    runOverlayEvents(800);
    EXPECT_FALSE(overlay.isMessageVisible()) << "1.8 s after it";
    EXPECT_TRUE(overlay.isVisible());
    // Showing the overlay again leaves the old message hidden.
    overlay.setVisible(false);
    overlay.setVisible(true);
    EXPECT_FALSE(overlay.isMessageVisible());
}

// Widget pixels become device coordinates: one point draws nothing, the
// diagonal of the widget runs from (-1, 1) to (1, -1), a rectangle is a
// closed strip (a point when its corners coincide), and sections add up
// until clear.
TEST(ViewportOverlays, DisplayLayerDrawsInDeviceCoordinates)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::StartedScene s;
    ASSERT_TRUE(s.initialised);
    DisplayOverlay display("DisplayOverlay", s.window);
    display.resize(200, 100);
    const Ogre::ManualObject& canvas = *display.canvas();
    display.drawPolyline({{10, 10}}, Ogre::ColourValue::Red, true);
    EXPECT_EQ(RenderingTest::sectionCount(canvas), 0u);
    display.drawPolyline({{0, 0}, {200, 100}}, Ogre::ColourValue::Red, true);
    ASSERT_EQ(RenderingTest::sectionCount(canvas), 1u);
    const std::vector<Ogre::Vector3> diagonal = RenderingTest::positions(canvas, 0);
    ASSERT_EQ(diagonal.size(), 2u);
    EXPECT_EQ(diagonal[0], Ogre::Vector3(-1.0f, 1.0f, -0.5f));
    EXPECT_EQ(diagonal[1], Ogre::Vector3(1.0f, -1.0f, -0.5f));
    display.drawRectangle(50, 25, 50, 25, Ogre::ColourValue::Green);
    ASSERT_EQ(RenderingTest::sectionCount(canvas), 2u);
    const std::vector<Ogre::Vector3> point = RenderingTest::positions(canvas, 1);
    ASSERT_EQ(point.size(), 5u);
    for (const Ogre::Vector3& p : point)
        EXPECT_EQ(p, Ogre::Vector3(-0.5f, 0.5f, -0.5f));
    EXPECT_TRUE(canvas.getBoundingBox().isInfinite());
    // Independent segments take two points each.
    display.drawPolyline({{0, 0}, {100, 50}, {200, 100}}, Ogre::ColourValue::Blue, false);
    EXPECT_EQ(RenderingTest::vertexCount(canvas, 2), 2u);
    display.clear();
    EXPECT_EQ(RenderingTest::sectionCount(canvas), 0u);
    EXPECT_EQ(display.viewport()->getZOrder(), DisplayOverlay::kZOrder);
}
