#pragma once
// The local frame of the geometry-building render objects: centre c (the
// running mean of the positions) and half-extent s (the largest
// max(|x - cx|, |y - cy|, |z - cz|), at least 2^-23). The object's node
// goes to c with scale (s, s, s); every vertex is written as (p - c) / s,
// within [-1, 1] whatever the size of the project's coordinates. No
// positions give c = 0 and s = 2^-23.
#include <vector>

#include <Eigen/Core>
#include <OgrePrerequisites.h>

class RenderFrame;

class NormalisedFrame {
public:
    NormalisedFrame() = default;
    explicit NormalisedFrame(const std::vector<Eigen::Vector3d>& positions);
    // From the columns of a 3 x N matrix.
    explicit NormalisedFrame(const Eigen::Matrix3Xd& positions);

    const Eigen::Vector3d& centre() const { return mCentre; }
    double halfExtent() const { return mHalfExtent; }

    Ogre::Vector3 vertex(const Eigen::Vector3d& position) const;
    // Places the node at the centre (through the render frame) with the
    // half-extent as its scale.
    void place(Ogre::SceneNode& node, const RenderFrame& frame) const;

    static constexpr double kMinimumHalfExtent = 1.1920928955078125e-7;

private:
    template <class Positions>
    void compute(const Positions& positions, long count);

    Eigen::Vector3d mCentre = Eigen::Vector3d::Zero();
    double mHalfExtent = kMinimumHalfExtent;
};
