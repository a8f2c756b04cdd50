#include "FuzzEntries.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/ConstrainedBa.h"
#include "DozuViD/MirvoContainer.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "VeskCore/ZipArchive.h"
#include "Workspace/Polyline.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/PhotometricPly.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace VeskFuzz {

namespace {

// Readers that take a path read the bytes from one file per process.
std::string inputFile(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string path = "/tmp/vesk-fuzz-" + std::to_string(::getpid()) + extension;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

std::string text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

void objectStream(const std::uint8_t* data, std::size_t size)
{
    registerAllClasses();
    std::istringstream in(text(data, size));
    VeskCore::InStream stream;
    if (!stream.load(in, size, "Pelvar_0430", 1))
        return;
    // The loaded objects are released through counted references, which
    // also release what they own.
    std::vector<VeskCore::Pointer0<VeskCore::Object>> held;
    for (int i = 0; i < stream.getNumObjects(); ++i)
        held.emplace_back(stream.getObjectAt(i));
}

void bim(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(text(data, size));
    VeskCore::BitArray2d mask;
    try {
        mask.load(in);
        (void)mask.getStreamingSize();
    } catch (const std::exception&) {
    }
}

void ply(const std::uint8_t* data, std::size_t size)
{
    PlyFileReader reader;
    try {
        (void)reader.read(inputFile(data, size, ".ply"));
    } catch (const std::exception&) {
    }
}

void pointCloudPly(const std::uint8_t* data, std::size_t size)
{
    (void)DozuViD::PointCloud::importPlyFile(inputFile(data, size, ".ply"));
}

void mib(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".mib");
    MobImage<unsigned char> bytes;
    MobImage<float> floats;
    MobImage<int> ints;
    (void)readMobImageBinary(path, bytes);
    (void)readMobImageBinary(path, floats);
    (void)readMobImageBinary(path, ints);
}

void photometricPly(const std::uint8_t* data, std::size_t size)
{
    PhotometricPly model(inputFile(data, size, ".ply"));
    (void)model.vertexCount();
}

void settingsXml(const std::uint8_t* data, std::size_t size)
{
    VeskCore::SettingsXml settings;
    (void)settings.load(inputFile(data, size, ".xml"));
}

void calibrationXml(const std::uint8_t* data, std::size_t size)
{
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
    (void)DozuViD::readFromXml(calibrations, inputFile(data, size, ".xml"));
}

void zip(const std::uint8_t* data, std::size_t size)
{
    VeskCore::ZipArchive archive(data, size);
    for (int i = 0; i < archive.getNumFiles() && i < 16; ++i) {
        std::string name;
        std::size_t length = 0;
        delete[] archive.extractFile(i, name, length);
        (void)VeskCore::ZipArchive::safeMemberPath("/out", name);
    }
}

void exif(const std::uint8_t* data, std::size_t size)
{
    VeskCore::ExifReader reader;
    if (!reader.open(inputFile(data, size, ".jpg")))
        return;
    for (unsigned short tag : {0x010F, 0x0110, 0x0112, 0x829A, 0x920A, 0xA002, 0xA003, 0xA405})
        if (reader.hasTag(tag))
            (void)reader.getTagValue(tag);
    const unsigned char* thumbnail = nullptr;
    unsigned int length = 0;
    (void)reader.getThumbnail(thumbnail, length);
}

void photo(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)DozuViD::PhotoFile::decodePlanar(inputFile(data, size, ".img"));
    } catch (const std::exception&) {
    }
}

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

void visibility(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".txt");
    {
        SmallScene scene;
        (void)DozuViD::PointCloud::loadVisibility(path, *scene.cloud, scene.cameras);
    }
    {
        SmallScene scene;
        (void)DozuViD::PointCloud::loadVisibilityLegacy(path, *scene.cloud, scene.cameras);
    }
}

void descriptors(const std::uint8_t* data, std::size_t size)
{
    SmallScene scene;
    std::istringstream in(text(data, size));
    (void)scene.cloud->loadPointsDescriptors(scene.cameras, in);
}

} // namespace

void registerAllClasses()
{
    static const bool done = [] {
        DozuViD::Camera::registerFactory();
        DozuViD::CameraCalibration::registerFactory();
        DozuViD::ConstrainedBa::registerFactory();
        DozuViD::MirvoContainer::registerFactory();
        DozuViD::Point::registerFactory();
        DozuViD::PointCloud::registerFactory();
        DozuViD::ViewMatch::registerFactory();
        VeskBramor::StereoPointCloud::registerFactory();
        Drawing::Polyline::registerFactory();
        WorkspaceCamera::registerFactory();
        WorkspaceControlPoint::registerFactory();
        WorkspaceDistance::registerFactory();
        WorkspaceDrawingElement::registerFactory();
        WorkspacePointCloud::registerFactory();
        WorkspaceSerializer::registerFactory();
        return true;
    }();
    (void)done;
}

const std::vector<Target>& targets()
{
    static const std::vector<Target> all = {
        {"object_stream", objectStream},
        {"ply", ply},
        {"point_cloud_ply", pointCloudPly},
        {"bim", bim},
        {"mib", mib},
        {"photometric_ply", photometricPly},
        {"settings_xml", settingsXml},
        {"calibration_xml", calibrationXml},
        {"zip", zip},
        {"exif", exif},
        {"photo", photo},
        {"visibility", visibility},
        {"descriptors", descriptors},
    };
    return all;
}

const Target* findTarget(const std::string& name)
{
    for (const Target& t : targets())
        if (name == t.name)
            return &t;
    return nullptr;
}

} // namespace VeskFuzz
