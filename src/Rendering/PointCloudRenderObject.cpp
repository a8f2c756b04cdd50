/*
 * Rebuilds the whole point list from the workspace element on update(true), and otherwise only
 * refreshes the material's pass. All positions are collected first, because the normalised frame
 * is computed from the full set before the node is placed and any vertex converted. A new
 * selection mask redraws at once, since the colours are part of the vertices.
 */
#include "Rendering/PointCloudRenderObject.h"

#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "DozuViD/Point.h"
#include "Rendering/NormalisedFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/VertexColour.h"

// A null element is accepted: the name then ends after the prefix and update writes an empty list.
PointCloudRenderObject::PointCloudRenderObject(const WorkspacePointCloudPtr& element, const RenderFrame& frame)
    : SingleManualObject(RenderObjectType::PointCloud, "Point Cloud " + (element ? element->getName() : std::string())),
      mElement(element), mFrame(frame)
{
}

PointCloudRenderObject::~PointCloudRenderObject() = default;

void PointCloudRenderObject::setSelectionMask(const std::vector<char>& mask)
{
    mSelectionMask = mask;
    update(true);
}

void PointCloudRenderObject::update(bool redrawManualObject)
{
    // Until the base class has both, a mask or point size is just kept for a later update.
    if (!manualObject() || !material())
        return;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setPointSize(Ogre::Real(mPointSize));
    if (!redrawManualObject)
        return;

    // Gives the reference below something lasting to bind to when there is no cloud.
    static const std::vector<DozuViD::Point*> kNoPoints;
    const auto cloud = mElement ? mElement->getPointCloud() : VeskCore::Pointer0<DozuViD::PointCloud>();
    const std::vector<DozuViD::Point*>& points = cloud ? cloud->getPoints() : kNoPoints;
    std::vector<Eigen::Vector3d> positions;
    positions.reserve(points.size());
    for (const DozuViD::Point* point : points) {
        const Eigen::MatrixXd& p = point->getPosition();
        // A position with fewer than three entries becomes the origin instead of being skipped, so
        // positions, points and mask keep the same indices.
        positions.emplace_back(p.size() >= 3 ? Eigen::Vector3d(p(0), p(1), p(2)) : Eigen::Vector3d::Zero());
    }
    const NormalisedFrame frame(positions);
    // The vertices are relative to this frame, so the node has to be placed anew with each
    // rewrite.
    frame.place(*sceneNode(), mFrame);

    Ogre::ManualObject* object = manualObject();
    object->clear();
    object->setDynamic(false);
    object->begin(material()->getName(), Ogre::RenderOperation::OT_POINT_LIST, kMaterialGroup);
    const bool masked = !mSelectionMask.empty();
    // With a mask of the wrong length the section is still begun and ended, just without vertices.
    if (!masked || mSelectionMask.size() == points.size()) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            object->position(frame.vertex(positions[i]));
            if (masked && mSelectionMask[i] > 0) {
                object->colour(Ogre::ColourValue(1, 0, 0, 1));
            } else {
                const unsigned char* c = points[i]->getColor();
                object->colour(Ogre::ColourValue(float(c[0] / 255.0), float(c[1] / 255.0), float(c[2] / 255.0), 1.0f));
            }
        }
    }
    object->end();
}
