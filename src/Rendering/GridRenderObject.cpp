/*
 * Builds the ground grid as one manual object whose vertices carry their own colour, either as
 * plain lines or as lines around a dotted picture. The setters store values, and update(true)
 * turns them into geometry: it sets up the material pass, clears the object, clamps the size,
 * moves the node to the centre and hands the ground axes to the drawing method of the current
 * style. The drawing methods rely on that order, since they divide by a cell count that the
 * clamped size keeps at one or more.
 */
#include "Rendering/GridRenderObject.h"

#include <algorithm>
#include <cmath>

#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <QImage>

#include "Rendering/OgreScene.h"
#include "Rendering/RenderObjectType.h"
#include "VeskCore/Logger.h"

void registerGridLogoResource();

namespace {

// The logo's alpha at (x, y), bilinear between the neighbouring pixels, in
// [0, 1]; x and y are clamped into the picture.
float logoAlpha(const QImage& logo, double x, double y)
{
    // The picture must have at least one pixel each way, which drawLogo checks; otherwise the
    // clamp bounds would be reversed.
    const int w = logo.width(), h = logo.height();
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int ix = int(x), iy = int(y);
    const double fx = x - ix, fy = y - iy;
    // On a whole coordinate, the last pixel included, the neighbour is the pixel itself, so no
    // read goes past the edge.
    const int ix1 = fx > 0.0 ? std::min(ix + 1, w - 1) : ix;
    const int iy1 = fy > 0.0 ? std::min(iy + 1, h - 1) : iy;
    const double a00 = qAlpha(logo.pixel(ix, iy)), a10 = qAlpha(logo.pixel(ix1, iy));
    const double a01 = qAlpha(logo.pixel(ix, iy1)), a11 = qAlpha(logo.pixel(ix1, iy1));
    // The bilinear weights in product form: alphas of 0 on the left and 255 on the right with fx =
    // 0.25 give 63.75 / 255 = 0.25 whatever fy is.
    const double alpha = (((a11 - a01 - a10 + a00) * fy + (a10 - a00)) * fx + a00 + (a01 - a00) * fy) / 255.0;
    return float(std::clamp(alpha, 0.0, 1.0));
}

} // namespace

GridRenderObject::GridRenderObject(const OgreScene& scene)
    : SingleManualObject(RenderObjectType::Grid, std::string()), mScene(scene)
{
}

GridRenderObject::~GridRenderObject() = default;

QImage GridRenderObject::logoImage()
{
    registerGridLogoResource();
    return QImage(QStringLiteral(":/Graphics/PelvarLogo.png"));
}

void GridRenderObject::setStyle(int style)
{
    if (style == mStyle)
        return;
    mStyle = style;
    update(true);
}

void GridRenderObject::update(bool redrawManualObject)
{
    const Ogre::Vector3 u = mScene.groundAxisU();
    const Ogre::Vector3 v = mScene.groundAxisV();
    if (!manualObject() || !material())
        return;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setVertexColourTracking(Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE);
    // Without a redraw only the pass settings are renewed; a new centre, size or colour waits for
    // the next update(true).
    if (!redrawManualObject)
        return;
    Ogre::ManualObject* object = manualObject();
    object->clear();
    object->setDynamic(false);
    if (mSize < kMinimumSize) {
        VeskCore::logLine("Grid size " + std::to_string(mSize) + " is below the smallest size, drawn at " +
                          std::to_string(kMinimumSize));
        // Written back, so size() reports the clamped value. At 0.25 the side is 4, which is one
        // cell; a smaller side would give n = 0 and a division by zero.
        mSize = kMinimumSize;
    }
    // Vertices are relative to the centre, where the node goes.
    sceneNode()->setPosition(mScene.renderFrame().toOgre(mCentre));
    if (mStyle == Plain)
        drawPlain(u, v);
    else if (mStyle == Logo)
        drawLogo(u, v);
}

void GridRenderObject::lineVertex(const Ogre::Vector3& position)
{
    manualObject()->position(position);
    manualObject()->colour(mColour);
}

void GridRenderObject::drawPlain(const Ogre::Vector3& u, const Ogre::Vector3& v)
{
    const double length = 16.0 * mSize;
    // Cut down to whole cells, and the cell is then stretched to fill the side: size 10.1 gives
    // 161.6 / 4 = 40.4, so 40 cells of 4.04.
    const unsigned n = unsigned(length / mSpacing);
    const float cell = float(length / n);
    const float half = float(length * 0.5);
    const float side = float(length);
    const Ogre::Vector3 corner = -u * half - v * half;
    Ogre::ManualObject* object = manualObject();
    object->begin(material()->getName(), Ogre::RenderOperation::OT_LINE_LIST, kMaterialGroup);
    for (unsigned i = 0; i <= n; ++i) {
        const Ogre::Vector3 p = corner + v * (float(i) * cell);
        lineVertex(p);
        lineVertex(p + u * side);
    }
    for (unsigned j = 0; j <= n; ++j) {
        const Ogre::Vector3 p = corner + u * (float(j) * cell);
        lineVertex(p);
        lineVertex(p + v * side);
    }
    object->end();
}

void GridRenderObject::drawLogo(const Ogre::Vector3& u, const Ogre::Vector3& v)
{
    const double length = 16.0 * mSize;
    const unsigned n = unsigned(length / mSpacing);
    const float cell = float(length / n);
    const float half = float(length * 0.5);
    const float side = float(length);
    const Ogre::Vector3 corner = -u * half - v * half;

    const float logoSide = float(mSize * 2.4f);
    const unsigned logoCells = unsigned(logoSide / mSpacing);
    const unsigned samples = 100 * logoCells;
    const float halfLogo = logoSide * 0.5f;
    const Ogre::Vector3 logoCorner = -u * halfLogo - v * halfLogo;
    const float lo = float(n - logoCells) * 0.5f;
    const float hi = float(n + logoCells) * 0.5f;
    const float gapStart = float((length - logoSide) * 0.5);
    const float gapEnd = float((length + logoSide) * 0.5);

    Ogre::ManualObject* object = manualObject();
    object->begin(material()->getName(), Ogre::RenderOperation::OT_LINE_LIST, kMaterialGroup);
    for (int family = 0; family < 2; ++family) {
        const Ogre::Vector3& across = family == 0 ? v : u;
        const Ogre::Vector3& along = family == 0 ? u : v;
        for (unsigned i = 0; i <= n; ++i) {
            const Ogre::Vector3 p = corner + across * (float(i) * cell);
            // A line through the logo square is drawn as two pieces, 0 to 340 and 460 to 800 at
            // size 50.
            if (logoCells > 0 && lo <= float(i) && float(i) <= hi) {
                lineVertex(p);
                lineVertex(p + along * gapStart);
                lineVertex(p + along * gapEnd);
                lineVertex(p + along * side);
            } else {
                lineVertex(p);
                lineVertex(p + along * side);
            }
        }
    }
    object->end();
    if (samples == 0)
        return;

    // Dotted grid lines inside the logo square, coloured by the logo.
    const QImage logo = logoImage();
    const bool haveLogo = !logo.isNull() && logo.width() > 0 && logo.height() > 0;
    const float step = logoSide / float(samples);
    object->begin(material()->getName(), Ogre::RenderOperation::OT_POINT_LIST, kMaterialGroup);
    for (unsigned l = 0; l <= samples; ++l) {
        // Every sample along a grid line, one per cell across the others.
        const unsigned stride = l % 100 == 0 ? 1 : 100;
        for (unsigned k = 0; k <= samples; k += stride) {
            object->position(logoCorner + u * (float(l) * step) + v * (float(k) * step));
            if (k == 0 || l == 0 || k == samples || l == samples) {
                object->colour(1.0f, 0.0f, 0.0f, 1.0f);
                continue;
            }
            float alpha = 0.0f;
            if (haveLogo) {
                const double w = logo.width(), h = logo.height();
                // Picture rows run downwards while k grows along v, so k is mirrored: k = 0 reads
                // the bottom row h - 1. Dividing by samples + 1 keeps the column below the width.
                alpha = logoAlpha(logo, w * l / (samples + 1.0), h - h * k / (samples + 1.0) - 1.0);
            }
            // Full alpha gives a grey of 0.7, zero alpha a dark red.
            object->colour(0.7f, 0.7f * alpha, 0.7f * alpha, 1.0f);
        }
    }
    object->end();
}
