#pragma once
// The six cube views of a laser scan's station: the scan's panorama cut
// into square 90-degree photographs (front, right, back, left, up, down)
// written as JPEG files into a folder, with one calibrated camera each at
// the station's pose, every camera the neighbour of the others.
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
}
namespace VeskIO {
class MeshReader;
}

class BubbleViews {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Side of the square faces of a W x H panorama.
    static unsigned int faceSize(unsigned int width, unsigned int height);
    // Rotation of face k's camera relative to the station.
    static Eigen::Matrix3d cameraRotation(int face);

    // Six entries in face order (null where the face could not be written)
    // from the reader's panorama and 4 x 4 pose; empty when the pose is not
    // 4 x 4. folder is the views' folder, ending with a separator. A
    // panorama without pixels is replaced by a uniform grey one.
    static CameraList create(const std::string& folder, const std::string& baseName, VeskIO::MeshReader& reader);
};
