// Orients the photographs of a rendered scene with the engine, as the driver
// runs it, and prints the registered views and the median rotation and
// centre errors against the scene's cameras after a similarity alignment.
// With --colmap MODEL it judges a COLMAP text model (images.txt) the same way.
//   miravel_orient SCENE_FOLDER [global]
//   miravel_orient SCENE_FOLDER --colmap TEXT_MODEL_FOLDER
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/RenderedScene.h"

using DozuViD::Camera;
using VeskCore::Pointer0;

namespace {

struct Pose {
    Eigen::Matrix3d R;
    Eigen::Vector3d centre;
};

void judge(const VeskTest::RenderedScene& scene, const std::map<std::string, Pose>& poses)
{
    std::vector<std::size_t> oriented;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        if (poses.count(scene.cameras[i].name))
            oriented.push_back(i);
    double rotation = std::nan(""), centre = std::nan("");
    if (oriented.size() >= 3) {
        Eigen::MatrixXd correspondences(6, static_cast<Eigen::Index>(oriented.size()));
        for (std::size_t k = 0; k < oriented.size(); ++k)
            correspondences.col(static_cast<Eigen::Index>(k)) << scene.cameras[oriented[k]].centre(),
                poses.at(scene.cameras[oriented[k]].name).centre;
        VeskCore::Absolute absolute(true);
        absolute.compute(correspondences);
        const Eigen::Matrix4d T = absolute.getMatrix();
        const Eigen::Matrix3d Rw = T.topLeftCorner<3, 3>() / std::cbrt(T.topLeftCorner<3, 3>().determinant());
        std::vector<double> rotations, centres;
        for (std::size_t i : oriented) {
            const Pose& p = poses.at(scene.cameras[i].name);
            const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * p.centre + T.block<3, 1>(0, 3);
            centres.push_back((aligned - scene.cameras[i].centre()).norm());
            const Eigen::Matrix3d D = p.R * Rw.transpose() * scene.cameras[i].R.transpose();
            rotations.push_back(std::acos(std::max(-1.0, std::min(1.0, (D.trace() - 1.0) / 2.0))) * 180.0 / M_PI);
        }
        std::sort(rotations.begin(), rotations.end());
        std::sort(centres.begin(), centres.end());
        rotation = rotations[rotations.size() / 2];
        centre = centres[centres.size() / 2];
    }
    std::printf("registered %zu of %zu, median rotation error %.4f deg, median centre error %.5f m\n",
                oriented.size(), scene.cameras.size(), rotation, centre);
}

// images.txt of a COLMAP text model: per image a pose line and a points line.
std::map<std::string, Pose> readColmap(const std::string& folder)
{
    std::map<std::string, Pose> poses;
    std::ifstream in(folder + "/images.txt");
    std::string line;
    bool poseLine = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (poseLine) {
            std::istringstream s(line);
            long id = 0, camera = 0;
            double qw, qx, qy, qz, tx, ty, tz;
            std::string name;
            if (s >> id >> qw >> qx >> qy >> qz >> tx >> ty >> tz >> camera >> name) {
                const Eigen::Matrix3d R = Eigen::Quaterniond(qw, qx, qy, qz).normalized().toRotationMatrix();
                poses[name] = Pose{R, -R.transpose() * Eigen::Vector3d(tx, ty, tz)};
            }
        }
        poseLine = !poseLine;
    }
    return poses;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: miravel_orient SCENE_FOLDER [global]\n");
        return 2;
    }
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(argv[1], scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (argc > 3 && std::string(argv[2]) == "--colmap") {
        judge(scene, readColmap(argv[3]));
        return 0;
    }
    // The engine's log goes to standard error.
    VeskCore::LogListenerOStream log(&std::cerr);
    VeskCore::Logger::instance().addListener(&log, 100);
    const std::string temp =
        (std::filesystem::temp_directory_path() / ("miravel-" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(temp);
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp);
    if (argc > 2 && std::string(argv[2]) == "global")
        settings.setValue("Miravel", "GlobalReconstruction", true);
    Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    calibration->setK(Eigen::MatrixXd(scene.cameras.front().K));
    std::vector<Pointer0<Camera>> cameras;
    for (const VeskTest::SceneCamera& s : scene.cameras) {
        Pointer0<Camera> c(new Camera);
        c->loadImage(s.imagePath);
        c->setName(s.name);
        c->setCalibration(calibration);
        cameras.push_back(c);
    }
    bool ok = false;
    // The cloud outlives the engine, as the driver keeps it: the cameras'
    // observations go with its points.
    Pointer0<DozuViD::PointCloud> cloud;
    {
        DozuViD::Miravel engine(cameras, &settings, nullptr);
        ok = engine.runPipeline();
        cloud = engine.getPointCloud();
    }
    std::filesystem::remove_all(temp);
    VeskCore::Logger::instance().removeListener(&log);
    std::map<std::string, Pose> poses;
    for (const Pointer0<Camera>& c : cameras)
        if (ok && c->isOriented()) {
            const Eigen::VectorXd& x = c->getCenter();
            poses[c->getName()] = Pose{Eigen::Matrix3d(c->getRotation()), Eigen::Vector3d(x(0), x(1), x(2))};
        }
    judge(scene, poses);
    return ok ? 0 : 1;
}
