#pragma once
// A still picture of a writer's model, seen from one side: what a PDF page
// shows where its viewer cannot show the 3-D model. Triangles are lit from
// the eye and coloured by the texture at their centre, else by their
// vertices' colours, else light grey; a point set is drawn as dots. The
// whole model fits in the picture.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskIO {

class MeshWriter;

class PosterImage {
public:
    // towardsEye: from the centre to the eye (need not be unit); the world's
    // z points up in the picture unless the eye looks along it.
    PosterImage(const Eigen::Vector3d& centre, const Eigen::Vector3d& towardsEye, double radius, int width,
                int height);

    // RGB bytes, top row first; the background where nothing is drawn.
    std::vector<std::uint8_t> render(const MeshWriter& model, const Eigen::Vector3f& background) const;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // The 3 x 4 projection the picture is taken with.
    const Eigen::Matrix<double, 3, 4>& projection() const { return mP; }

private:
    Eigen::Matrix<double, 3, 4> mP;
    Eigen::Vector3d mEye, mForward;
    int mWidth, mHeight;
};

} // namespace VeskIO
