/*
 * Computes a centre and half-extent for a set of positions, then uses the same pair to shrink
 * vertices and to place the node that undoes the shrinking.
 */
#include "Rendering/NormalisedFrame.h"

#include <algorithm>

#include <OgreSceneNode.h>

#include "Rendering/RenderFrame.h"

NormalisedFrame::NormalisedFrame(const std::vector<Eigen::Vector3d>& positions)
{
    compute([&](long i) -> const Eigen::Vector3d& { return positions[std::size_t(i)]; }, long(positions.size()));
}

NormalisedFrame::NormalisedFrame(const Eigen::Matrix3Xd& positions)
{
    compute([&](long i) { return Eigen::Vector3d(positions.col(i)); }, long(positions.cols()));
}

template <class Positions>
void NormalisedFrame::compute(const Positions& positions, long count)
{
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    // Updates the mean point by point: 2, 4, 9 gives 2, then 3, then 5.
    for (long k = 1; k <= count; ++k)
        centre = (centre * double(k - 1) + positions(k - 1)) / double(k);
    // Starting at the minimum keeps the division in vertex() away from zero when all points
    // coincide.
    double extent = kMinimumHalfExtent;
    for (long i = 0; i < count; ++i)
        extent = std::max(extent, (positions(i) - centre).cwiseAbs().maxCoeff());
    mCentre = centre;
    mHalfExtent = extent;
}

Ogre::Vector3 NormalisedFrame::vertex(const Eigen::Vector3d& position) const
{
    // With x values 0 and 10, centre and half-extent are both 5, so they become -1 and 1 before
    // the conversion.
    return RenderFrame::direction(Eigen::Vector3d((position - mCentre) / mHalfExtent));
}

void NormalisedFrame::place(Ogre::SceneNode& node, const RenderFrame& frame) const
{
    node.setPosition(frame.toOgre(mCentre));
    const Ogre::Real s = Ogre::Real(mHalfExtent);
    node.setScale(s, s, s);
}
