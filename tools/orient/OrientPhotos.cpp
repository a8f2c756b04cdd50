// Orients a folder of photographs: keypoints, matching, orientation and the
// sparse cloud, with progress on the terminal. Writes the sparse cloud as
// PLY and the oriented cameras as text into the output folder.
//   vesk-orient PHOTO_FOLDER OUTPUT_FOLDER [--global]
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "DozuViD/PointCloud.h"
#include "TextProgress.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/SettingsXml.h"

namespace fs = std::filesystem;
using DozuViD::Camera;
using VeskCore::Pointer0;

namespace {

double leadingNumber(const std::string& text)
{
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

// Focal length in pixels from the photo's EXIF block: the 35 mm equivalent,
// else the focal length with the focal-plane resolution; 0 when neither.
double exifFocalPixels(const std::string& path, unsigned int width)
{
    VeskCore::ExifReader exif;
    if (!exif.open(path))
        return 0.0;
    const double f35 = leadingNumber(exif.getTagValue(0xA405));
    if (f35 > 0.0)
        return f35 * width / 36.0;
    const double f = leadingNumber(exif.getTagValue(0x920A));
    const double resolution = leadingNumber(exif.getTagValue(0xA20E));
    const std::string unit = exif.getTagValue(0xA210);
    double perMm = 0.0;
    if (unit.find("mm") != std::string::npos || unit == "4")
        perMm = resolution;
    else if (unit.find("cm") != std::string::npos || unit == "3")
        perMm = resolution / 10.0;
    else if (unit.find("nch") != std::string::npos || unit == "2")
        perMm = resolution / 25.4;
    return f > 0.0 && perMm > 0.0 ? f * perMm : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    if (argc < 3) {
        std::fprintf(stderr, "usage: vesk-orient PHOTO_FOLDER OUTPUT_FOLDER [--global]\n");
        return 2;
    }
    const fs::path photos(argv[1]);
    const fs::path output(argv[2]);
    const bool global = argc > 3 && std::string(argv[3]) == "--global";
    std::error_code error;
    if (!fs::is_directory(photos, error)) {
        std::fprintf(stderr, "vesk-orient: '%s' is not a folder\n", photos.string().c_str());
        return 2;
    }
    // Sorted by name: the folder's listing order is unspecified.
    std::vector<Pointer0<Camera>> cameras;
    DozuViD::CamerasLoader().loadImages(photos.string(), cameras, false);
    std::sort(cameras.begin(), cameras.end(),
              [](const Pointer0<Camera>& a, const Pointer0<Camera>& b) { return a->getName() < b->getName(); });
    if (cameras.size() < 2) {
        std::fprintf(stderr, "vesk-orient: '%s' holds fewer than two readable photographs\n", photos.string().c_str());
        return 2;
    }
    fs::create_directories(output / "tmp", error);
    if (error) {
        std::fprintf(stderr, "vesk-orient: cannot create '%s': %s\n", output.string().c_str(), error.message().c_str());
        return 2;
    }

    // The engine's log goes to a file in the output folder, the progress to
    // the terminal.
    std::ofstream logFile(output / "orientation.log");
    VeskCore::LogListenerOStream log(&logFile);
    VeskCore::Logger::instance().addListener(&log, 100);

    const unsigned int width = cameras.front()->getWidth();
    const unsigned int height = cameras.front()->getHeight();
    double focal = exifFocalPixels(cameras.front()->getImagePath(), width);
    if (focal <= 0.0) {
        focal = 1.2 * std::max(width, height);
        std::printf("no focal length in the photos' EXIF data: starting from %.1f px\n", focal);
    }
    Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
    K(0, 0) = K(1, 1) = focal;
    K(0, 2) = (width - 1) / 2.0;
    K(1, 2) = (height - 1) / 2.0;
    calibration->setK(K);
    for (Pointer0<Camera>& c : cameras)
        c->setCalibration(calibration);

    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", (output / "tmp").string() + "/");
    if (global)
        settings.setValue("Miravel", "GlobalReconstruction", true);
    TextProgress progress;
    std::printf("orienting %zu photographs of %u x %u pixels (%s)\n", cameras.size(), width, height,
                global ? "global" : "incremental");
    bool ok = false;
    Pointer0<DozuViD::PointCloud> cloud;
    {
        DozuViD::Miravel engine(cameras, &settings, &progress);
        ok = engine.runPipeline();
        cloud = engine.getPointCloud();
    }
    fs::remove_all(output / "tmp", error);

    std::size_t oriented = 0;
    std::ofstream list(output / "cameras.txt");
    list << "# name oriented r11 r12 r13 r21 r22 r23 r31 r32 r33 cx cy cz\n" << std::setprecision(12);
    for (const Pointer0<Camera>& c : cameras) {
        const bool o = ok && c->isOriented();
        list << c->getName() << ' ' << (o ? 1 : 0);
        if (o) {
            ++oriented;
            const Eigen::MatrixXd& R = c->getRotation();
            const Eigen::VectorXd& x = c->getCenter();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    list << ' ' << R(i, j);
            list << ' ' << x(0) << ' ' << x(1) << ' ' << x(2);
        }
        list << '\n';
    }
    list.close();
    const fs::path ply = output / "sparse.ply";
    const bool written = ok && cloud && cloud->exportPly(ply.string());
    VeskCore::Logger::instance().removeListener(&log);

    std::printf("oriented %zu of %zu cameras: %s\n", oriented, cameras.size(), (output / "cameras.txt").string().c_str());
    if (written)
        std::printf("sparse cloud: %zu points: %s\n", cloud->size(), ply.string().c_str());
    if (!ok || !list || !written || oriented < 2) {
        std::fprintf(stderr, "vesk-orient: the orientation failed; see %s\n", (output / "orientation.log").string().c_str());
        return 1;
    }
    return 0;
}
