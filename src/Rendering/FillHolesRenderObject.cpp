/*
 * Previews the filling of holes as outlines and coloured triangles in one manual object. The
 * setters only store what they are given; nothing is redrawn until update(true), which sets up the
 * material, picks a local origin and writes first the lines and then the triangles relative to it.
 * placeAt() has to run before local(), which subtracts the origin stored there.
 */
#include "Rendering/FillHolesRenderObject.h"

#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include "Rendering/LineDrawer.h"

FillHolesRenderObject::FillHolesRenderObject(const std::string& name, const RenderFrame& frame,
                                             const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings)
{
}

void FillHolesRenderObject::setPatch(const Eigen::Matrix3Xd& vertices, const ByteMatrix& colours,
                                     const IndexColumn& indices)
{
    mVertices = vertices;
    mColours = colours;
    mIndices = indices;
}

void FillHolesRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject || !beginUpdate())
        return;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    // The ghost is drawn after the scene, yet with the depth check on, parts of it behind the
    // model stay hidden.
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setCullingMode(Ogre::CULL_NONE);
    pass->setVertexColourTracking(Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE);
    pass->setPolygonMode(Ogre::PM_SOLID);

    // An origin near the geometry keeps the single-precision vertices small, and so exact, even
    // where project coordinates are large.
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    if (!mOutlines.empty() && !mOutlines.front().empty())
        origin = mOutlines.front().front();
    else if (mVertices.cols() > 0)
        origin = mVertices.col(0);
    placeAt(origin);

    LineDrawer lines(manualObject(), false);
    lines.setThickness(0.3);
    lines.setColour(Ogre::ColourValue(0.2f, 0.4f, 0.9f, 1.0f));
    for (const Outline& outline : mOutlines) {
        if (outline.size() < 2)
            return;
        lines.drawPolyline(local(outline), true);
    }
    if (mIndices.size() < 3)
        return;
    const Eigen::Index count = mVertices.cols();
    Ogre::ManualObject* object = manualObject();
    object->begin(material()->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kMaterialGroup);
    for (Eigen::Index i = 0; i < count; ++i) {
        object->position(local(Eigen::Vector3d(mVertices.col(i))));
        // The colours may have fewer columns than the vertices; the rest turn white. Bytes scale
        // to 0..1, so 51 gives 0.2.
        if (i < mColours.cols())
            object->colour(mColours(0, i) / 255.0f, mColours(1, i) / 255.0f, mColours(2, i) / 255.0f, 1.0f);
        else
            object->colour(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // A triangle naming a vertex the patch does not have is left out.
    for (Eigen::Index t = 0; t + 2 < mIndices.size(); t += 3) {
        // An incomplete triple at the end is ignored: with 7 indices t takes 0 and 3, and the last
        // index is never read.
        const std::uint32_t a = mIndices(t), b = mIndices(t + 1), c = mIndices(t + 2);
        if (a < std::uint64_t(count) && b < std::uint64_t(count) && c < std::uint64_t(count))
            object->triangle(a, b, c);
    }
    object->end();
}
