/*
 * Draws a text label as textured quads that turn with the camera. Setters only record a change and
 * raise a dirty flag, except those for font and depth, which also work on the material at once.
 * prepareForDrawing, called from both OGRE draw callbacks, turns the flags into buffer writes:
 * rebuildGeometry runs the static layout function and fills the position stream,
 * refreshVertexColours fills the colour stream. Position, facing and scale stay out of the buffers
 * and are worked out in getWorldTransforms, so moving the camera or the node needs no rebuild.
 */
#include "Rendering/MovableText.h"

#include <algorithm>
#include <cmath>

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreNode.h>
#include <OgreRenderQueue.h>
#include <OgreRoot.h>
#include <OgreTechnique.h>
#include <OgreVertexIndexData.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>

namespace Rendering {

const char* const MovableText::kMovableType = "MovableText";

namespace {

constexpr unsigned short kTextPositionBinding = 0;
constexpr unsigned short kTextColourBinding = 1;
constexpr std::size_t kTextVerticesPerGlyph = 6;

// Rounds a single step to float precision, while the running positions it is added to stay double.
double textSingleStep(double step) { return double(float(step)); }

} // namespace

MovableText::MovableText(const std::string& name, const std::string& text, const std::string& fontName,
                         double charHeight, const Ogre::ColourValue& colour)
    : Ogre::MovableObject(name), mText(text), mColour(colour), mCharHeight(charHeight)
{
    mRenderOp.vertexData = nullptr;
    // The font comes first because the layout needs its glyph metrics. Building straight away
    // gives the label valid bounds before its first draw.
    setFontName(fontName);
    rebuildGeometry();
}

MovableText::~MovableText()
{
    // The render operation does not free its vertex data, so the label has to.
    delete mRenderOp.vertexData;
    // By handle: a later label of the same name may have registered its own.
    if (mMaterial)
        Ogre::MaterialManager::getSingleton().remove(mMaterial);
}

void MovableText::setFontName(const std::string& fontName)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const std::string materialName = getName() + "Material";
    // A leftover of that name (another label's, or one not cleaned up) goes;
    // our own clone stays while the font is the same.
    Ogre::MaterialPtr existing = materials.getByName(materialName);
    if (existing && existing != mMaterial)
        materials.remove(existing);
    if (fontName == mFontName && mMaterial && mFont)
        return;
    mFontName = fontName;
    Ogre::FontPtr font =
        Ogre::FontManager::getSingleton().getByName(fontName, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!font)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND, "Could not find font " + fontName,
                    "MovableText::setFontName");
    mFont = font.get();
    mFont->load();
    // The new clone takes the same name as the old one, so the old one must leave the manager
    // first.
    if (mMaterial) {
        materials.remove(mMaterial);
        mMaterial.reset();
    }
    // A clone per label keeps the depth and lighting states set below from reaching other users of
    // the font's material.
    mMaterial = mFont->getMaterial()->clone(materialName, true, mFont->getMaterial()->getGroup());
    if (!mMaterial->isLoaded())
        mMaterial->load();
    applyDepthState();
    mMaterial->setLightingEnabled(false);
    // Glyph widths and texture rectangles belong to the font, so the old quads no longer fit.
    mGeometryDirty = true;
}

// Needs mMaterial to be set; setAlwaysOnTop checks this, and setFontName calls it just after
// cloning. No rebuild follows, as only material states change.
void MovableText::applyDepthState()
{
    mMaterial->setDepthCheckEnabled(!mAlwaysOnTop);
    mMaterial->setDepthBias(1.0f, 1.0f);
    mMaterial->setDepthWriteEnabled(mAlwaysOnTop);
}

void MovableText::setText(const std::string& text)
{
    if (text == mText)
        return;
    mText = text;
    mGeometryDirty = true;
}

void MovableText::setTextHeight(double height)
{
    if (height == mCharHeight)
        return;
    mCharHeight = height;
    mGeometryDirty = true;
}

void MovableText::setTextColour(const Ogre::ColourValue& colour)
{
    if (colour == mColour)
        return;
    mColour = colour;
    // The quads stay valid, so only the colour stream is marked for rewriting.
    mColoursDirty = true;
}

void MovableText::setAlignment(int horizontal, int vertical)
{
    if (horizontal != mHorizontalAlignment) {
        mHorizontalAlignment = horizontal;
        mGeometryDirty = true;
    }
    if (vertical != mVerticalAlignment) {
        mVerticalAlignment = vertical;
        mGeometryDirty = true;
    }
}

void MovableText::setAlwaysOnTop(bool onTop)
{
    if (onTop == mAlwaysOnTop)
        return;
    mAlwaysOnTop = onTop;
    if (mMaterial)
        applyDepthState();
}

std::size_t MovableText::drawnVertexCount() const
{
    return mRenderOp.vertexData ? mRenderOp.vertexData->vertexCount : 0;
}

// Works from the text and the glyph source alone, without touching a label or a buffer. Quads
// start at x = -1 and lie in the plane z = -1. Spaces and line ends move the position but add no
// vertices; a text without glyphs yields zero extents and radius.
MovableText::Layout MovableText::layout(const std::string& text, double charHeight, int horizontal, int vertical,
                                        const GlyphSource& glyphs)
{
    Layout result;
    result.vertices.reserve(kTextVerticesPerGlyph * text.size());
    const double h = charHeight;
    // A space is as wide as the font's 'A'. The factor 2 here and below matches the quads' height
    // of 2 h.
    const double space = double(glyphs.aspect('A')) * h * 2.0;
    const double offset = vertical == Above ? h : vertical == Middle ? h * 0.5 : 0.0;
    double top = 1.0 + offset;
    // Each line end raises the start so that the block grows in the right direction. With h = 0.5,
    // one line set Above spans y 0.5 to 1.5 and two lines span 0.5 to 2.5, so the bottom stays.
    // Set Middle, they span 0.25 to 1.25 and -0.25 to 1.75, so the centre stays. For Below the
    // offset is 0 and the top stays at 1.
    for (char c : text)
        if (c == '\n')
            top += textSingleStep(2.0 * offset);
    double x = -1.0;
    double lineWidth = 0.0;
    bool lineStart = true;
    bool first = true;
    float squaredRadius = 0.0f;
    auto addVertex = [&](double px, double py, float u, float v) {
        const Ogre::Vector3 p(float(px), float(py), -1.0f);
        // The first vertex seeds both corners; starting from the zero defaults would pull the
        // origin into the box.
        if (first) {
            result.minimum = result.maximum = p;
            first = false;
        }
        result.minimum.makeFloor(p);
        result.maximum.makeCeil(p);
        // The added 1 is the square of z = -1.
        squaredRadius = std::max(squaredRadius, p.x * p.x + p.y * p.y + 1.0f);
        result.vertices.push_back({p.x, p.y, p.z, u, v});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Centring needs the full width before the first glyph is placed, so the line is measured
        // ahead up to its line end.
        if (lineStart) {
            lineWidth = 0.0;
            for (std::size_t j = i; j < text.size() && text[j] != '\n'; ++j) {
                const unsigned char d = static_cast<unsigned char>(text[j]);
                lineWidth += d == ' ' ? space : double(glyphs.aspect(d)) * h * 2.0;
            }
            lineStart = false;
        }
        if (c == '\n') {
            x = -1.0;
            top -= textSingleStep(2.0 * h);
            lineStart = true;
            continue;
        }
        if (c == ' ') {
            x += textSingleStep(space);
            continue;
        }
        const double advance = textSingleStep(double(glyphs.aspect(c)) * h * 2.0);
        const Ogre::FloatRect uv = glyphs.rectangle(c);
        // Only the drawn corner is shifted by half the width; x itself keeps counting from -1, so
        // the shift is not added up from glyph to glyph.
        const double x0 = horizontal != Left ? x - lineWidth * 0.5 : x;
        const double bottom = top - 2.0 * h;
        // Two triangles, top left, bottom left, top right and then top right, bottom left, bottom
        // right, share the diagonal; no index buffer is used.
        addVertex(x0, top, uv.left, uv.top);
        addVertex(x0, bottom, uv.left, uv.bottom);
        addVertex(x0 + advance, top, uv.right, uv.top);
        addVertex(x0 + advance, top, uv.right, uv.top);
        addVertex(x0, bottom, uv.left, uv.bottom);
        addVertex(x0 + advance, bottom, uv.right, uv.bottom);
        x += advance;
    }
    result.radius = std::sqrt(squaredRadius);
    return result;
}

void MovableText::rebuildGeometry()
{
    // Sized for every byte, spaces and line ends included: "a b" reserves 18 vertices but draws
    // 12.
    const std::size_t capacity = kTextVerticesPerGlyph * mText.size();
    if (mRenderOp.vertexData) {
        delete mRenderOp.vertexData;
        mRenderOp.vertexData = nullptr;
        // The new colour buffer starts without content, so the colours must be written again even
        // if unchanged.
        mColoursDirty = true;
    }
    mRenderOp.vertexData = new Ogre::VertexData;
    mRenderOp.vertexData->vertexStart = 0;
    mRenderOp.vertexData->vertexCount = 0;
    mRenderOp.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    mRenderOp.useIndexes = false;
    mRenderOp.indexData = nullptr;
    mBufferVertices = capacity;

    Ogre::Font* font = mFont;
    GlyphSource glyphs;
    glyphs.aspect = [font](unsigned char c) { return float(font->getGlyphAspectRatio(c)); };
    glyphs.rectangle = [font](unsigned char c) {
        const Ogre::Font::UVRect& r = font->getGlyphTexCoords(c);
        return Ogre::FloatRect(float(r.left), float(r.top), float(r.right), float(r.bottom));
    };
    const Layout quads = layout(mText, mCharHeight, mHorizontalAlignment, mVerticalAlignment, glyphs);

    if (capacity > 0) {
        Ogre::VertexDeclaration* declaration = mRenderOp.vertexData->vertexDeclaration;
        if (!declaration->findElementBySemantic(Ogre::VES_POSITION)) {
            // Three position floats take 12 bytes, so the texture coordinates start there. The
            // copy loop below must write five floats in this order.
            declaration->addElement(kTextPositionBinding, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
            declaration->addElement(kTextPositionBinding, 12, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
        }
        // Colours get a buffer of their own, so that a colour change need not touch the positions.
        if (!declaration->findElementBySemantic(Ogre::VES_DIFFUSE))
            declaration->addElement(kTextColourBinding, 0, Ogre::VET_COLOUR, Ogre::VES_DIFFUSE);
        Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
        Ogre::HardwareVertexBufferSharedPtr positions = buffers.createVertexBuffer(
            declaration->getVertexSize(kTextPositionBinding), capacity, Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY,
            false);
        Ogre::HardwareVertexBufferSharedPtr colours =
            buffers.createVertexBuffer(declaration->getVertexSize(kTextColourBinding), capacity,
                                       Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY, false);
        mRenderOp.vertexData->vertexBufferBinding->setBinding(kTextPositionBinding, positions);
        mRenderOp.vertexData->vertexBufferBinding->setBinding(kTextColourBinding, colours);
        float* out = static_cast<float*>(positions->lock(Ogre::HardwareBuffer::HBL_DISCARD));
        for (const Vertex& v : quads.vertices) {
            *out++ = v.x;
            *out++ = v.y;
            *out++ = v.z;
            *out++ = v.u;
            *out++ = v.v;
        }
        positions->unlock();
    }
    // Only the filled part is drawn. This must be set before refreshVertexColours, which takes its
    // count from here.
    mRenderOp.vertexData->vertexCount = quads.vertices.size();
    mBoundingBox.setExtents(quads.minimum, quads.maximum);
    mRadius = quads.radius;
    ++mBuildCount;
    if (mColoursDirty)
        refreshVertexColours();
    mGeometryDirty = false;
}

void MovableText::refreshVertexColours()
{
    const std::size_t count = mRenderOp.vertexData ? mRenderOp.vertexData->vertexCount : 0;
    // An empty text has no colour buffer bound. Clearing the flag is still right then, because the
    // next rebuild raises it again.
    if (count > 0 && mRenderOp.vertexData->vertexBufferBinding->isBufferBound(kTextColourBinding)) {
        Ogre::RGBA packed = 0;
        // The render system decides the byte order of a packed colour, so the conversion goes
        // through the root.
        Ogre::Root::getSingleton().convertColourValue(mColour, &packed);
        Ogre::HardwareVertexBufferSharedPtr colours =
            mRenderOp.vertexData->vertexBufferBinding->getBuffer(kTextColourBinding);
        Ogre::RGBA* out = static_cast<Ogre::RGBA*>(colours->lock(Ogre::HardwareBuffer::HBL_DISCARD));
        std::fill(out, out + count, packed);
        colours->unlock();
    }
    mColoursDirty = false;
}

// Geometry goes first: a rebuild replaces the colour buffer and fills it itself, so the second
// test is left for changes of colour alone.
void MovableText::prepareForDrawing()
{
    if (mGeometryDirty)
        rebuildGeometry();
    if (mColoursDirty)
        refreshVertexColours();
}

const Ogre::String& MovableText::getMovableType() const
{
    // Static because the caller receives a reference that must outlive the call.
    static const Ogre::String type = kMovableType;
    return type;
}

void MovableText::_updateRenderQueue(Ogre::RenderQueue* queue)
{
    if (!isVisible())
        return;
    prepareForDrawing();
    queue->addRenderable(this, mRenderQueueID, 100);
}

void MovableText::visitRenderables(Ogre::Renderable::Visitor*, bool) {}

void MovableText::getRenderOperation(Ogre::RenderOperation& op)
{
    if (!isVisible())
        return;
    prepareForDrawing();
    // This copies the pointer to the vertex data, not the data; the label keeps ownership.
    op = mRenderOp;
}

void MovableText::getWorldTransforms(Ogre::Matrix4* xform) const
{
    // Without a camera or a parent node the caller's matrix is left as it was.
    if (!isVisible() || !mCamera || !mParentNode)
        return;
    Ogre::Matrix3 rotation;
    mCamera->getDerivedOrientation().ToRotationMatrix(rotation);
    // Column 2 is the camera's own z axis in world space. Rolling about it turns the text within
    // the screen plane and keeps it facing the camera.
    const Ogre::Vector3 viewAxis = rotation.GetColumn(2);
    Ogre::Matrix3 roll;
    roll.FromAngleAxis(viewAxis, mScreenRoll);
    rotation = roll * rotation;
    // The offset is turned with the camera but not scaled by the node, so it stays in world units.
    const Ogre::Vector3 position = mParentNode->_getDerivedPosition() + rotation * mBillboardOffset;
    // Halving turns the 2 h of a quad into h. It also puts the plane z = -1 half a z scale behind
    // the position, as seen from the camera.
    const Ogre::Vector3 halfScale = mParentNode->_getDerivedScale() * 0.5f;
    Ogre::Matrix3 scale = Ogre::Matrix3::ZERO;
    scale[0][0] = halfScale.x;
    scale[1][1] = halfScale.y;
    scale[2][2] = halfScale.z;
    *xform = Ogre::Matrix4(rotation * scale);
    xform->setTrans(position);
}

} // namespace Rendering
