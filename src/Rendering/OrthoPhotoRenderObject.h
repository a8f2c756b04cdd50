#pragma once
// The ghost of the orthophoto area: the outline of its four corners, as
// wide as twice the line-width setting.
#include <array>

#include <OgreColourValue.h>

#include "Rendering/GhostRenderObject.h"

class OrthoPhotoRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    OrthoPhotoRenderObject(const std::string& name, const RenderFrame& frame, const VeskCore::Settings* settings);

    // Both store and redraw.
    void setCorners(const std::array<Eigen::Vector3d, 4>& corners);
    void setColour(const Ogre::ColourValue& colour);

    void update(bool redrawManualObject) override;

private:
    std::array<Eigen::Vector3d, 4> mCorners{Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                                            Eigen::Vector3d::Zero()};
    Ogre::ColourValue mColour = Ogre::ColourValue(1, 1, 1, 1);
};
