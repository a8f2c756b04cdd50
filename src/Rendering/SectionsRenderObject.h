#pragma once
// The ghost that previews planar cuts: each plane a translucent rectangle
// with a red arrow along its first axis, a green one along its second and a
// blue marker along its normal (half the slice depth long, or a quarter of
// the width without showDepth). Every redraw puts the node at the mean of
// the plane centres, scaled by their largest Chebyshev distance from it (1
// for one plane), so that a gizmo on the node moves all planes together;
// the node's orientation is left alone.
#include <vector>

#include <OgreColourValue.h>

#include "Rendering/GhostRenderObject.h"
#include "Output/SectionPlane.h"

class SectionsRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    SectionsRenderObject(const std::string& name, const RenderFrame& frame, const VeskCore::Settings* settings);
    ~SectionsRenderObject() override;

    // The setters store only; the owner then calls update(true).
    void setSections(const std::vector<SectionPlane>& sections) { mSections = sections; }
    // The alpha is replaced by the ghost's.
    void setColour(const Ogre::ColourValue& colour);
    void setShowDepth(bool show) { mShowDepth = show; }

    const std::vector<SectionPlane>& sections() const { return mSections; }
    const Ogre::ColourValue& colour() const { return mColour; }
    bool showDepth() const { return mShowDepth; }
    // The rectangles' material, "SectionsGhostMaterial" (numbered when
    // taken); null before OGRE has started.
    const Ogre::MaterialPtr& sectionsMaterial() const { return mSectionsMaterial; }

    void update(bool redrawManualObject) override;

    static const char* const kMaterialName;

private:
    std::vector<SectionPlane> mSections;
    Ogre::ColourValue mColour;
    bool mShowDepth = true;
    Ogre::MaterialPtr mSectionsMaterial;
};
