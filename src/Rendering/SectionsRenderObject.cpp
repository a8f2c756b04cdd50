/*
 * Draws a set of section planes into one manual object as translucent rectangles with axis arrows
 * and a normal marker. The setters only store their input; update(true) then computes a common
 * centre and scale, places the node there and writes the geometry divided by that scale, so node
 * transform and vertices must come from the same pair of values. The rectangles use a material
 * owned by this object, while the lines go through LineDrawer.
 */
#include "Rendering/SectionsRenderObject.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>

#include "Rendering/LineDrawer.h"
#include "Rendering/NormalisedFrame.h"
#include "Rendering/RenderFrame.h"

const char* const SectionsRenderObject::kMaterialName = "SectionsGhostMaterial";

SectionsRenderObject::SectionsRenderObject(const std::string& name, const RenderFrame& frame,
                                           const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings), mColour(1.0f, 1.0f, 1.0f, float(alpha()))
{
    // Without a material manager the material stays null, and update() then draws the arrows but
    // no rectangles.
    if (Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr()) {
        // A second sections ghost (two dialogs open) gets a numbered one.
        for (int n = 0; n < 100 && !mSectionsMaterial; ++n) {
            // The first try is the plain name, then "SectionsGhostMaterial_1",
            // "SectionsGhostMaterial_2" and so on up to 99; the loop stops as soon as a material
            // exists.
            const std::string candidate = n == 0 ? kMaterialName : kMaterialName + ("_" + std::to_string(n));
            if (!manager->resourceExists(candidate, kMaterialGroup))
                mSectionsMaterial = manager->create(candidate, kMaterialGroup);
        }
    }
}

SectionsRenderObject::~SectionsRenderObject()
{
    if (mSectionsMaterial) {
        // The manager may already be gone at shutdown. The material is removed by its own name
        // because that may be a numbered one.
        if (Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr())
            manager->remove(mSectionsMaterial->getName(), mSectionsMaterial->getGroup());
    }
}

void SectionsRenderObject::setColour(const Ogre::ColourValue& colour)
{
    mColour = colour;
    // Must follow the copy, which would otherwise bring in the caller's alpha.
    mColour.a = float(alpha());
}

void SectionsRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject)
        return;
    setPassStates(mSectionsMaterial, true, true);
    if (!beginUpdate())
        return;

    std::vector<Eigen::Vector3d> centres;
    centres.reserve(mSections.size());
    for (const SectionPlane& plane : mSections)
        centres.push_back(plane.centre);
    const NormalisedFrame local(centres);
    // A single plane lies exactly at the mean, so its extent would be 0 and the divisions by d
    // below would fail.
    const double d = mSections.size() == 1 ? 1.0 : local.halfExtent();
    placeAt(local.centre(), d);

    Ogre::ManualObject* object = manualObject();
    LineDrawer lines(object, false);
    lines.setThickness(0.3);
    for (const SectionPlane& plane : mSections) {
        const Eigen::Vector3d a = (plane.centre - local.centre()) / d;
        // Half sizes in local units: a width of 4 with d = 2 gives 1, which the node's scale turns
        // back into 2 on each side of the centre. The rectangle has its true size only if the axes
        // are unit vectors.
        const double hw = plane.width / d / 2.0;
        const double hh = plane.height / d / 2.0;
        const Eigen::Vector3d& u = plane.uAxis;
        const Eigen::Vector3d& v = plane.vAxis;
        const Eigen::Vector3d& n = plane.normal;
        auto at = [](const Eigen::Vector3d& p) { return Ogre::Vector3(Ogre::Real(p.x()), Ogre::Real(p.y()), Ogre::Real(p.z())); };
        if (mSectionsMaterial) {
            const Eigen::Vector3d c1 = a + hw * u + hh * v, c2 = a + hw * u - hh * v, c3 = a - hw * u - hh * v,
                                  c4 = a - hw * u + hh * v;
            object->begin(mSectionsMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                          mSectionsMaterial->getGroup());
            // Two triangles, c1 c2 c3 and c1 c3 c4, share the diagonal from c1 to c3.
            for (const Eigen::Vector3d* corner : {&c1, &c2, &c3, &c1, &c3, &c4}) {
                object->position(at(*corner));
                object->colour(mColour);
            }
            object->end();
        }
        const Ogre::Vector3 from = at(a), barbs = RenderFrame::direction(n);
        lines.setColour(Ogre::ColourValue(0.85f, 0.2f, 0.2f, 0.9f));
        lines.drawArrow(from, at(a + hw * u), barbs);
        lines.setColour(Ogre::ColourValue(0.2f, 0.85f, 0.2f, 0.9f));
        lines.drawArrow(from, at(a + hh * v), barbs);
        // With d = 1, a depth of 6 gives a marker of 3; without the depth, a width of 4 gives 1.
        const double length = mShowDepth ? plane.depth / d / 2.0 : plane.width / d / 4.0;
        lines.setColour(Ogre::ColourValue(0.2f, 0.2f, 0.85f, 0.9f));
        lines.drawPolyline({from, at(a + length * n)}, false);
    }
}
