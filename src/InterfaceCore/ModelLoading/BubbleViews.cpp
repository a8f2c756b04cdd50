#include "InterfaceCore/ModelLoading/BubbleViews.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <CImg.h>
#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "MobCuda/EquirectangularFaces.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Logger.h"
#include "VeskIO/MeshReader.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kThreeHalfPi = 4.71238898038469;
const char* const kFaceNames[6] = {"Front", "Right", "Back", "Left", "Up", "Down"};

Eigen::Quaterniond about(double angle, const Eigen::Vector3d& axis) { return Eigen::Quaterniond(Eigen::AngleAxisd(angle, axis)); }

// The panorama interleaved (one slice, channels together), undefined 255.
MobImage<unsigned char> interleavedPanorama(const cimg_library::CImg<unsigned char>& image)
{
    if (image.width() == 0 || image.height() == 0) {
        MobImage<unsigned char> grey(60, 60, 1, 3, 255);
        std::fill(grey.mData, grey.mData + grey.elementCount(), static_cast<unsigned char>(64));
        return grey;
    }
    MobImage<unsigned char> out(image.width(), image.height(), 1, image.spectrum(), 255);
    for (int c = 0; c < image.spectrum(); ++c)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out.mData[out.index(x, y, 0, c)] = image(x, y, 0, c);
    return out;
}

MobImage<unsigned char> planar(const MobImage<unsigned char>& interleaved)
{
    MobImage<unsigned char> out(interleaved.mWidth, interleaved.mHeight, interleaved.mChannels, 1, 255);
    for (unsigned int c = 0; c < interleaved.mChannels; ++c)
        for (unsigned int y = 0; y < interleaved.mHeight; ++y)
            for (unsigned int x = 0; x < interleaved.mWidth; ++x)
                out.mData[out.index(x, y, c, 0)] = interleaved.mData[interleaved.index(x, y, 0, c)];
    return out;
}

std::string freePath(const std::string& folder, const std::string& name)
{
    std::string path = folder + name;
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = folder + std::to_string(n) + " - " + name;
    return path;
}

} // namespace

unsigned int BubbleViews::faceSize(unsigned int width, unsigned int height) { return std::max(width, height) / 3; }

Eigen::Matrix3d BubbleViews::cameraRotation(int face)
{
    const Eigen::Vector3d X = Eigen::Vector3d::UnitX(), Y = Eigen::Vector3d::UnitY(), Z = Eigen::Vector3d::UnitZ();
    switch (face) {
    case 0: return about(kHalfPi, X).toRotationMatrix();
    case 1: return (about(kHalfPi, Z) * about(kThreeHalfPi, Y)).toRotationMatrix();
    case 2: return (about(kPi, Z) * about(kThreeHalfPi, X)).toRotationMatrix();
    case 3: return (about(kThreeHalfPi, Z) * about(kHalfPi, Y)).toRotationMatrix();
    case 4: return Eigen::Matrix3d::Identity();
    default: return about(kPi, X).toRotationMatrix();
    }
}

BubbleViews::CameraList BubbleViews::create(const std::string& folder, const std::string& baseName,
                                            VeskIO::MeshReader& reader)
{
    const Eigen::MatrixXd& pose = reader.getScanPose();
    if (pose.rows() != 4 || pose.cols() != 4)
        return {};
    const Eigen::Matrix3d R = pose.topLeftCorner<3, 3>();
    const Eigen::Vector3d t = pose.block<3, 1>(0, 3);
    const MobImage<unsigned char> panorama = interleavedPanorama(reader.getTextureImage());
    const unsigned int size = faceSize(panorama.mWidth, panorama.mHeight);
    const float focal = static_cast<float>((size * 0.5) / std::tan(0.7853982f));

    CameraList cameras(6);
    for (int k = 0; k < 6 && size > 0; ++k) {
        MobImage<unsigned char> face;
        warpPanoramaFace(face, panorama, size, size, cubeViewRotation(k), 90.0f);
        const std::string name = baseName + " - " + kFaceNames[k] + ".jpg";
        try {
            const std::string path = freePath(folder, name);
            if (!DozuViD::PhotoFile::savePlanar(planar(face), path))
                throw std::runtime_error("cannot write " + path);
            VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration());
            calibration->setDistortion(0, 0, 0, 0, 0);
            calibration->setPrincipalPoint(size >> 1, size >> 1);
            calibration->setFocals(focal, focal);
            VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera());
            camera->setCalibration(calibration);
            camera->setImagePath(path, size, size);
            camera->setName(name);
            const Eigen::Matrix3d rotation = cameraRotation(k) * R;
            camera->setRotation(rotation);
            camera->setTranslation(-(rotation * t));
            cameras[k] = camera;
        } catch (const std::exception&) {
            VeskCore::logLine("Failed to write bubble view image.");
        }
    }
    for (auto& camera : cameras)
        for (auto& other : cameras)
            if (camera && other && camera != other)
                camera->addNeighbor(other.get());
    return cameras;
}
