#pragma once
// A camera-facing text label: a movable object that is its own renderable,
// one textured quad per character from an OGRE font, turned towards the
// last notified camera whenever OGRE asks for its world transform. The
// parent node gives the anchor and the scale, the camera the orientation,
// the screen roll a turn about the viewing axis.
//
// Each byte of the text is one character (0 to 255); byte 10 ends a line.
// A glyph quad is 2 h high in the label's frame, h in the world at node
// scale 1. The vertex data is rebuilt lazily, just before the next draw,
// and only when text, height, alignment or font changed; a colour change
// rewrites only the colour stream. Owned by whoever creates it; the
// destructor detaches it from its node. GUI thread only.
#include <functional>
#include <string>
#include <vector>

#include <OgreColourValue.h>
#include <OgreMovableObject.h>
#include <OgreRenderOperation.h>
#include <OgreRenderable.h>

namespace Ogre {
class Font;
}

namespace Rendering {

class MovableText : public Ogre::MovableObject, public Ogre::Renderable {
public:
    enum HorizontalAlignment { Left = 0, Centred = 1 };
    enum VerticalAlignment { Below = 0, Above = 1, Middle = 2 };

    // Throws Ogre::Exception (item not found) when the font does not exist.
    MovableText(const std::string& name, const std::string& text, const std::string& fontName, double charHeight,
                const Ogre::ColourValue& colour);
    ~MovableText() override;
    MovableText(const MovableText&) = delete;
    MovableText& operator=(const MovableText&) = delete;

    void setFontName(const std::string& fontName);
    void setText(const std::string& text);
    void setTextHeight(double height);
    void setTextColour(const Ogre::ColourValue& colour);
    // Any horizontal value but Left centres; a vertical value outside
    // 0 to 2 acts as Below.
    void setAlignment(int horizontal, int vertical);
    // Offset in the camera-aligned frame, used from the next frame on.
    void setBillboardOffset(const Ogre::Vector3& offset) { mBillboardOffset = offset; }
    void setScreenRoll(const Ogre::Radian& roll) { mScreenRoll = roll; }
    // True: drawn over the scene (no depth check, depth written).
    void setAlwaysOnTop(bool onTop);

    const std::string& text() const { return mText; }
    const std::string& fontName() const { return mFontName; }
    double textHeight() const { return mCharHeight; }
    const Ogre::ColourValue& textColour() const { return mColour; }
    int horizontalAlignment() const { return mHorizontalAlignment; }
    int verticalAlignment() const { return mVerticalAlignment; }
    bool isAlwaysOnTop() const { return mAlwaysOnTop; }
    const Ogre::Vector3& billboardOffset() const { return mBillboardOffset; }
    bool isGeometryDirty() const { return mGeometryDirty; }
    bool areColoursDirty() const { return mColoursDirty; }
    // Vertices the buffers were sized for, and those drawn.
    std::size_t bufferVertexCount() const { return mBufferVertices; }
    std::size_t drawnVertexCount() const;
    // Number of vertex-data builds so far.
    unsigned buildCount() const { return mBuildCount; }

    // The quads of a text in the label's frame, six vertices each, for a
    // font given by its glyph aspect ratios and texture rectangles.
    struct Vertex {
        float x, y, z, u, v;
    };
    struct GlyphSource {
        // Width over height of a glyph; 1 when the font has none.
        std::function<float(unsigned char)> aspect;
        // (left, top, right, bottom); all 0 when the font has none.
        std::function<Ogre::FloatRect(unsigned char)> rectangle;
    };
    struct Layout {
        std::vector<Vertex> vertices;
        Ogre::Vector3 minimum{Ogre::Vector3::ZERO};
        Ogre::Vector3 maximum{Ogre::Vector3::ZERO};
        float radius = 0.0f;
    };
    static Layout layout(const std::string& text, double charHeight, int horizontal, int vertical,
                         const GlyphSource& glyphs);

    // Ogre::MovableObject
    const Ogre::String& getMovableType() const override;
    void _notifyCurrentCamera(Ogre::Camera* camera) override { mCamera = camera; }
    const Ogre::AxisAlignedBox& getBoundingBox() const override { return mBoundingBox; }
    Ogre::Real getBoundingRadius() const override { return mRadius; }
    void _updateRenderQueue(Ogre::RenderQueue* queue) override;
    void visitRenderables(Ogre::Renderable::Visitor* visitor, bool debugRenderables) override;

    // Ogre::Renderable
    const Ogre::MaterialPtr& getMaterial() const override { return mMaterial; }
    void getRenderOperation(Ogre::RenderOperation& op) override;
    void getWorldTransforms(Ogre::Matrix4* xform) const override;
    Ogre::Real getSquaredViewDepth(const Ogre::Camera*) const override { return 0; }
    const Ogre::LightList& getLights() const override { return mLights; }

    static const char* const kMovableType;

    // ---- Aliases: other names of operations above ----
    void setCaption(const std::string& text) { setText(text); }
    void setOffset(const Ogre::Vector3& offset) { setBillboardOffset(offset); }
    // ---- end of aliases ----

private:
    void rebuildGeometry();
    void refreshVertexColours();
    void applyDepthState();
    void prepareForDrawing();

    std::string mFontName;
    std::string mText;
    int mHorizontalAlignment = Left;
    int mVerticalAlignment = Below;
    Ogre::ColourValue mColour;
    Ogre::RenderOperation mRenderOp;
    Ogre::AxisAlignedBox mBoundingBox;
    Ogre::LightList mLights;
    double mCharHeight;
    bool mGeometryDirty = false;
    bool mColoursDirty = true;
    bool mAlwaysOnTop = false;
    Ogre::Real mRadius = 0;
    Ogre::Vector3 mBillboardOffset{Ogre::Vector3::ZERO};
    Ogre::Camera* mCamera = nullptr;
    Ogre::Font* mFont = nullptr;
    Ogre::MaterialPtr mMaterial;
    Ogre::Radian mScreenRoll{0};
    std::size_t mBufferVertices = 0;
    unsigned mBuildCount = 0;
};

} // namespace Rendering
