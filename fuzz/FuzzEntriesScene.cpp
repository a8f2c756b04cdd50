// Readers of the scene model and photos.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include <exception>
#include <sstream>

namespace VeskFuzz {

namespace {

// Two cameras and a cloud of three points seen by both.
struct SmallScene {
    DozuViD::PointCloud::CameraList cameras{new DozuViD::Camera, new DozuViD::Camera};
    VeskCore::Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};
    SmallScene()
    {
        for (int i = 0; i < 3; ++i) {
            auto* p = new DozuViD::Point;
            p->setPosition(i, 0, 1);
            for (auto& c : cameras)
                p->addCamera(c.get());
            cloud->addPoint(p);
        }
    }
};

} // namespace

bool pointCloudPly(const std::uint8_t* data, std::size_t size)
{
    return static_cast<bool>(DozuViD::PointCloud::importPlyFile(inputFile(data, size, ".ply")));
}

bool calibrationXml(const std::uint8_t* data, std::size_t size)
{
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
    return DozuViD::readFromXml(calibrations, inputFile(data, size, ".xml"));
}

bool photo(const std::uint8_t* data, std::size_t size)
{
    try {
        return DozuViD::PhotoFile::decodePlanar(inputFile(data, size, ".img")).mWidth > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool visibility(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".txt");
    bool any = false;
    {
        SmallScene scene;
        any = DozuViD::PointCloud::loadVisibility(path, *scene.cloud, scene.cameras) || any;
    }
    {
        SmallScene scene;
        any = DozuViD::PointCloud::loadVisibilityLegacy(path, *scene.cloud, scene.cameras) || any;
    }
    return any;
}

bool descriptors(const std::uint8_t* data, std::size_t size)
{
    SmallScene scene;
    std::istringstream in(text(data, size));
    return scene.cloud->loadPointsDescriptors(scene.cameras, in);
}

} // namespace VeskFuzz
