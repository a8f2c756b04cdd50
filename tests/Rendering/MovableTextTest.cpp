/*
 * Checks the caption text in two stages. The layout tests need no scene: they feed made-up glyph
 * sizes to the static layout function and compare the resulting quads with sums done by hand. The
 * scene tests then use a real font to follow the dirty flags from a setter to the rebuild at the
 * next draw, and look at the drawn pixels. Both scene tests are skipped where there is no display.
 */
#include <gtest/gtest.h>

#include <Ogre.h>
#include <Overlay/OgreFont.h>

#include "Rendering/MovableText.h"
#include "Rendering/RenderObjectCapture.h"

using Rendering::MovableText;
using RenderingTest::StartedScene;

namespace {

// A font whose glyphs are all square but 'A' (twice as wide as high) and
// 'c' (half as wide); texture rectangles carry the code.
MovableText::GlyphSource textTestGlyphs()
{
    MovableText::GlyphSource glyphs;
    glyphs.aspect = [](unsigned char c) { return c == 'A' ? 2.0f : c == 'c' ? 0.5f : 1.0f; };
    // The left and right texture coordinates are the character code and the code plus one, so a
    // vertex's u tells which glyph it belongs to.
    glyphs.rectangle = [](unsigned char c) { return Ogre::FloatRect(c, 0.f, c + 1.f, 1.f); };
    return glyphs;
}

// A quad is six vertices, the first at the top left and the second at the bottom left. Spaces and
// line breaks make no quad, so the quad number counts visible characters only.
float quadLeft(const MovableText::Layout& l, std::size_t quad) { return l.vertices[6 * quad].x; }
float quadTop(const MovableText::Layout& l, std::size_t quad) { return l.vertices[6 * quad].y; }
float quadBottom(const MovableText::Layout& l, std::size_t quad) { return l.vertices[6 * quad + 1].y; }

} // namespace

// Pen advance, spaces, line breaks and the quads' corners and texture.
TEST(MovableTextLayout, PlacesTheQuadsOfEachCharacter)
{
    const MovableText::Layout l = MovableText::layout("A B", 1.0, MovableText::Left, MovableText::Below,
                                                      textTestGlyphs());
    // Two visible characters give 2 x 6 vertices; the space only moves the pen.
    ASSERT_EQ(l.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(quadLeft(l, 0), -1.0f);
    // The glyph of A, then the space, which advances by the width of A.
    EXPECT_FLOAT_EQ(quadLeft(l, 1), -1.0f + 2 * 2.0f + 2 * 2.0f);
    const MovableText::Vertex* b = &l.vertices[6];
    // A glyph is 2 x height x aspect wide. A takes 4 and the space another 4, so B starts at -1 +
    // 8 = 7 and, being square, ends at 9. The order is top left, bottom left, top right, then top
    // right, bottom left, bottom right.
    const float corners[6][4] = {{-1 + 8.f, 1, 'B', 0},       {-1 + 8.f, -1, 'B', 1},     {-1 + 10.f, 1, 'B' + 1, 0},
                                 {-1 + 10.f, 1, 'B' + 1, 0}, {-1 + 8.f, -1, 'B', 1}, {-1 + 10.f, -1, 'B' + 1, 1}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(b[k].x, corners[k][0]) << k;
        EXPECT_FLOAT_EQ(b[k].y, corners[k][1]) << k;
        EXPECT_FLOAT_EQ(b[k].z, -1.0f);
        EXPECT_FLOAT_EQ(b[k].u, corners[k][2]) << k;
        EXPECT_FLOAT_EQ(b[k].v, corners[k][3]) << k;
    }
    EXPECT_FLOAT_EQ(l.minimum.x, -1.0f);
    EXPECT_FLOAT_EQ(l.maximum.x, 9.0f);
    // The radius is measured from the origin to the farthest corner, (9, 1, -1): the square root
    // of 83, about 9.11.
    EXPECT_FLOAT_EQ(l.radius, std::sqrt(81.0f + 1.0f + 1.0f));
}

TEST(MovableTextLayout, CentresEachLineByItsOwnWidth)
{
    const double h = 0.5;
    const MovableText::Layout l =
        MovableText::layout("ab\nc", h, MovableText::Centred, MovableText::Below, textTestGlyphs());
    ASSERT_EQ(l.vertices.size(), 18u);
    // First line 2 + 2 wide at h = 0.5 (squares of 1), centred on -1.
    EXPECT_FLOAT_EQ(quadLeft(l, 0), -1.0f - 1.0f);
    // Each square glyph is 2 x 0.5 = 1 wide, so the line of two starts at -2 and b at -1.
    EXPECT_FLOAT_EQ(quadLeft(l, 1), -1.0f);
    // Second line: c alone, 0.5 wide.
    EXPECT_FLOAT_EQ(quadLeft(l, 2), -1.0f - 0.25f);
    // One line break lowers the pen by a full glyph height, 2h = 1.
    EXPECT_FLOAT_EQ(quadTop(l, 2), quadTop(l, 0) - float(2 * h));
    // Any horizontal value but Left centres.
    const MovableText::Layout other = MovableText::layout("ab\nc", h, 7, MovableText::Below, textTestGlyphs());
    EXPECT_FLOAT_EQ(quadLeft(other, 2), quadLeft(l, 2));
}

TEST(MovableTextLayout, VerticalAlignmentRaisesTheLines)
{
    // One alignment with the expected top of the first quad and bottom of the last, which together
    // fix both the shift and the line spacing.
    struct Case {
        int vertical;
        const char* text;
        float firstTop, lastBottom;
    };
    const double h = 0.75;
    const float hf = float(h);
    // With h = 0.75, Below runs from 1 down to -0.5, Middle from 1.375 to -0.125 and Above from
    // 1.75 to 0.25. A second line under Above raises the first top to 3.25 and leaves the last
    // bottom at 0.25: the text grows upwards. The unlisted value 3 gives the same result as Below.
    for (const Case& c : {Case{MovableText::Above, "x", 1 + hf, 1 - hf}, Case{MovableText::Below, "x", 1, 1 - 2 * hf},
                          Case{MovableText::Middle, "x", 1 + 0.5f * hf, 1 - 1.5f * hf},
                          Case{MovableText::Above, "x\ny", 1 + 3 * hf, 1 - hf}, Case{3, "x", 1, 1 - 2 * hf}}) {
        SCOPED_TRACE(std::to_string(c.vertical) + " " + c.text);
        const MovableText::Layout l = MovableText::layout(c.text, h, MovableText::Left, c.vertical, textTestGlyphs());
        const std::size_t last = l.vertices.size() / 6 - 1;
        EXPECT_FLOAT_EQ(quadTop(l, 0), c.firstTop);
        EXPECT_FLOAT_EQ(quadBottom(l, last), c.lastBottom);
    }
}

TEST(MovableTextLayout, BlankTextDrawsNothing)
{
    for (const char* text : {"", "   ", " \n \n"}) {
        const MovableText::Layout l = MovableText::layout(text, 1.0, MovableText::Left, 0, textTestGlyphs());
        EXPECT_TRUE(l.vertices.empty()) << '"' << text << '"';
        // No quad ever widens the bounds, so the radius stays at zero.
        EXPECT_EQ(l.radius, 0.0f);
    }
}

// With the program's font: buffers, lazy rebuilds, the material's depth
// state, an unknown font, and the text drawn facing the camera.
TEST(OgreSceneObjects, MovableTextBuildsLazilyAndKeepsItsMaterial)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    MovableText text("Label", "A B", "DefaultRenderingFont", 1.0, Ogre::ColourValue::White);
    EXPECT_EQ(text.getName(), "Label");
    EXPECT_EQ(text.getMovableType(), "MovableText");
    // The buffer has room for all three characters, 3 x 6 = 18, while only the 12 vertices of A
    // and B are drawn.
    EXPECT_EQ(text.bufferVertexCount(), 18u);
    EXPECT_EQ(text.drawnVertexCount(), 12u);
    // The constructor has already built the geometry and colours, so nothing is pending before the
    // first change.
    EXPECT_FALSE(text.isGeometryDirty());
    EXPECT_FALSE(text.areColoursDirty());
    ASSERT_TRUE(text.getMaterial());
    EXPECT_EQ(text.getMaterial()->getName(), "LabelMaterial");
    EXPECT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("LabelMaterial"));

    // Same values mark nothing; a change waits for the next draw.
    text.setText("A B");
    text.setTextHeight(1.0);
    // Zero for both alignments is what a new text starts with, otherwise this call would mark the
    // geometry.
    text.setAlignment(0, 0);
    text.setTextColour(Ogre::ColourValue::White);
    EXPECT_FALSE(text.isGeometryDirty());
    EXPECT_FALSE(text.areColoursDirty());
    // Colour has its own flag, so a recolouring does not force the quads to be laid out again.
    text.setTextColour(Ogre::ColourValue(1, 0, 0, 0));
    EXPECT_TRUE(text.areColoursDirty());
    EXPECT_FALSE(text.isGeometryDirty());
    text.setCaption("Hello");
    EXPECT_TRUE(text.isGeometryDirty());
    const unsigned builds = text.buildCount();
    Ogre::RenderOperation op;
    // Asking for the render operation is what triggers the pending work. It rebuilds once, five
    // letters x 6 = 30 vertices, and also clears the colour flag set earlier; the second request
    // finds nothing to do.
    text.getRenderOperation(op);
    EXPECT_EQ(text.buildCount(), builds + 1);
    EXPECT_EQ(op.vertexData->vertexCount, 30u);
    EXPECT_FALSE(text.areColoursDirty());
    text.getRenderOperation(op);
    EXPECT_EQ(text.buildCount(), builds + 1);

    Ogre::Pass* pass = text.getMaterial()->getTechnique(0)->getPass(0);
    EXPECT_TRUE(pass->getDepthCheckEnabled());
    EXPECT_FALSE(pass->getDepthWriteEnabled());
    EXPECT_FALSE(pass->getLightingEnabled());
    text.setAlwaysOnTop(true);
    // On top means that the depth check goes off and depth writing comes on, the reverse of the
    // starting state, along with a constant bias of 1.
    EXPECT_FALSE(pass->getDepthCheckEnabled());
    EXPECT_TRUE(pass->getDepthWriteEnabled());
    EXPECT_FLOAT_EQ(pass->getDepthBiasConstant(), 1.0f);
    // The same value again leaves a hand-made change alone.
    pass->setDepthCheckEnabled(true);
    text.setAlwaysOnTop(true);
    EXPECT_TRUE(pass->getDepthCheckEnabled());

    try {
        // The constructor itself must throw. Reaching the next line records a failure, and an
        // exception of another type is not caught here.
        MovableText missing("Missing", "x", "NoSuchFont", 1.0, Ogre::ColourValue::White);
        ADD_FAILURE() << "an unknown font was accepted";
    } catch (const Ogre::ItemIdentityException& e) {
        EXPECT_NE(e.getDescription().find("Could not find font NoSuchFont"), std::string::npos);
    }
}

TEST(OgreSceneObjects, MovableTextIsDrawnFacingTheCameraAndHiddenAtAlphaZero)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::SceneNode* node = started.scene.sceneManager()->getRootSceneNode()->createChildSceneNode();
    MovableText text("Drawn", "WWW", "DefaultRenderingFont", 1.0, Ogre::ColourValue(1, 1, 0, 1));
    text.setAlignment(MovableText::Centred, MovableText::Middle);
    node->attachObject(&text);
    node->setScale(2, 2, 2);
    // The limits are well below full yellow, so that blended glyph edges count as well.
    auto yellow = [](QRgb p) { return qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) < 60; };

    // From the front and from the side: the caption faces each camera.
    for (const Eigen::Vector3d& eye : {Eigen::Vector3d(0, 0, 8), Eigen::Vector3d(8, 0, 0)}) {
        const View view = viewFrom(eye, Eigen::Vector3d::Zero());
        Ogre::Camera* camera = placeCamera(started, view);
        const QImage image = grabFrame(started, camera);
        saveShot(image, eye.x() > 0 ? "movable-text-side" : "movable-text-front");
        const int lit = countPixels(image, yellow);
        EXPECT_GT(lit, 100);
        // Glyph pixels lie left of the anchor (the frame's x = -1 is at the
        // anchor minus half the node scale), within the text's height.
        const Eigen::Vector2d anchor = view.project(Eigen::Vector3d::Zero());
        // Counts only by rows: a yellow pixel more than 60 rows above or below the projected
        // anchor is outside, whatever its column.
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (yellow(image.pixel(x, y)) && std::abs(y - anchor.y()) > 60)
                    ++outside;
        EXPECT_EQ(outside, 0);
    }
    // Red and green stay at 1 and only alpha drops to 0, so the yellow can vanish only through
    // transparency. The change reaches the buffer when the next frame is drawn.
    text.setTextColour(Ogre::ColourValue(1, 1, 0, 0));
    const View view = viewFrom(Eigen::Vector3d(0, 0, 8), Eigen::Vector3d::Zero());
    EXPECT_EQ(countPixels(grabFrame(started, placeCamera(started, view)), yellow), 0);
    // The text is a local object that is destroyed before the scene, so the node must let go of it
    // first.
    node->detachAllObjects();
}
