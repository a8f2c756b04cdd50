// Orients the photographs of a rendered scene with the engine, as the driver
// runs it, and prints the registered views and the median rotation and
// centre errors against the scene's cameras after a similarity alignment.
// With --colmap MODEL it judges a COLMAP text model (images.txt) the same way.
// KEY=VALUE arguments set engine settings (group "Miravel") for the run.
// With --floor it also measures the final observations against the truth
// (points triangulated from the true cameras) and adjusts them again from
// the true cameras: the accuracy those observations allow. With
// --photos-alone the cameras start as the batch job's do from photographs
// alone (a calibration per camera model from the EXIF focal length, refined
// with the intrinsics pre-run; the thresholds scaled to the photographs'
// size) instead of from the true calibration. With --matching FILE the
// matching is read from FILE when it exists, else written to it after the
// run's own: the reconstruction can be run again without matching anew.
// The phases' seconds (matching, intrinsics pre-run, second run, final
// adjustment) go to standard output before the accuracy line.
//   miravel_orient SCENE_FOLDER [global] [--floor] [--photos-alone] [--matching FILE] [KEY=VALUE ...]
//   miravel_orient SCENE_FOLDER --colmap TEXT_MODEL_FOLDER [--floor]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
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
#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/PhotoCalibration.h"
#include "DozuViD/ScaledReprojectionThresholds.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/RenderedScene.h"

using DozuViD::Camera;
using VeskCore::Pointer0;

namespace {

using Track = std::vector<std::pair<int, Eigen::Vector2d>>; // camera index, observation

struct Pose {
    Eigen::Matrix3d R;
    Eigen::Vector3d centre;
};

double angleBetween(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    const Eigen::Matrix3d D = a * b.transpose();
    return std::acos(std::max(-1.0, std::min(1.0, (D.trace() - 1.0) / 2.0))) * 180.0 / M_PI;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The rotation error after the similarity from the centres, and the error of
// the relative rotations of all oriented pairs, which needs no alignment.
void judge(const VeskTest::RenderedScene& scene, const std::map<std::string, Pose>& poses, const char* label = "")
{
    std::vector<std::size_t> oriented;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        if (poses.count(scene.cameras[i].name))
            oriented.push_back(i);
    double rotation = std::nan(""), centre = std::nan(""), relative = std::nan("");
    if (oriented.size() >= 3) {
        Eigen::MatrixXd correspondences(6, static_cast<Eigen::Index>(oriented.size()));
        for (std::size_t k = 0; k < oriented.size(); ++k)
            correspondences.col(static_cast<Eigen::Index>(k)) << scene.cameras[oriented[k]].centre(),
                poses.at(scene.cameras[oriented[k]].name).centre;
        VeskCore::Absolute absolute(true);
        absolute.compute(correspondences);
        const Eigen::Matrix4d T = absolute.getMatrix();
        const Eigen::Matrix3d Rw = T.topLeftCorner<3, 3>() / std::cbrt(T.topLeftCorner<3, 3>().determinant());
        std::vector<double> rotations, centres, relatives;
        for (std::size_t i : oriented) {
            const Pose& p = poses.at(scene.cameras[i].name);
            const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * p.centre + T.block<3, 1>(0, 3);
            centres.push_back((aligned - scene.cameras[i].centre()).norm());
            rotations.push_back(angleBetween(p.R * Rw.transpose(), scene.cameras[i].R));
            for (std::size_t j : oriented)
                if (j > i)
                    relatives.push_back(angleBetween(p.R * poses.at(scene.cameras[j].name).R.transpose(),
                                                     scene.cameras[i].R * scene.cameras[j].R.transpose()));
        }
        rotation = median(rotations);
        centre = median(centres);
        relative = median(relatives);
    }
    std::printf("%sregistered %zu of %zu, median rotation error %.4f deg, median centre error %.5f m, median relative "
                "rotation error %.4f deg\n",
                label, oriented.size(), scene.cameras.size(), rotation, centre, relative);
}

// images.txt of a COLMAP text model: per image a pose line and a points line
// (x y point3D_id triplets, the top-left pixel's centre at (0.5, 0.5)).
// Observations go to tracks by point id, camera indices as in the scene.
std::map<std::string, Pose> readColmap(const std::string& folder, const VeskTest::RenderedScene& scene,
                                       std::vector<Track>& tracks)
{
    std::map<std::string, Pose> poses;
    std::map<long, Track> byId;
    std::ifstream in(folder + "/images.txt");
    std::string line;
    int camera = -1;
    bool poseLine = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        if (poseLine) {
            long id = 0, cameraId = 0;
            double qw, qx, qy, qz, tx, ty, tz;
            std::string name;
            camera = -1;
            if (s >> id >> qw >> qx >> qy >> qz >> tx >> ty >> tz >> cameraId >> name) {
                const Eigen::Matrix3d R = Eigen::Quaterniond(qw, qx, qy, qz).normalized().toRotationMatrix();
                poses[name] = Pose{R, -R.transpose() * Eigen::Vector3d(tx, ty, tz)};
                for (std::size_t c = 0; c < scene.cameras.size(); ++c)
                    if (scene.cameras[c].name == name)
                        camera = static_cast<int>(c);
            }
        } else if (camera >= 0) {
            double x, y;
            long id;
            while (s >> x >> y >> id)
                if (id >= 0)
                    byId[id].push_back({camera, Eigen::Vector2d(x - 0.5, y - 0.5)});
        }
        poseLine = !poseLine;
    }
    for (auto& t : byId)
        tracks.push_back(std::move(t.second));
    return poses;
}

Pose poseOf(const Eigen::Matrix3d& K, const Eigen::MatrixXd& P)
{
    const Eigen::Matrix<double, 3, 4> Rt = K.inverse() * P;
    const Eigen::Matrix3d R = Rt.leftCols<3>();
    return Pose{R, -R.transpose() * Rt.col(3)};
}

Eigen::Vector3d triangulate(const std::vector<Eigen::MatrixXd>& P, const Track& track)
{
    std::vector<Eigen::MatrixXd> cameras, observations;
    for (const auto& o : track) {
        cameras.push_back(P[static_cast<std::size_t>(o.first)]);
        observations.emplace_back(o.second);
    }
    Eigen::MatrixXd X;
    VeskCore::CvUtils::triangulatePoint(cameras, observations, X, 10);
    return X.col(0);
}

// Reprojection residuals of a group of observations: spread, mean offset and
// the noise per coordinate with the points' three degrees of freedom removed.
struct Residuals {
    std::vector<double> lengths;
    Eigen::Vector2d sum = Eigen::Vector2d::Zero();
    double squares = 0.0;
    double freedoms = 0.0;
    void print(const std::string& label) const
    {
        if (lengths.empty())
            return;
        std::vector<double> sorted = lengths;
        std::sort(sorted.begin(), sorted.end());
        const double count = static_cast<double>(sorted.size());
        std::printf("  %-18s %7zu observations, median %.3f px, 90 %% %.3f px, offset (%+.4f, %+.4f) px, noise %.3f px\n",
                    label.c_str(), sorted.size(), sorted[sorted.size() / 2], sorted[sorted.size() * 9 / 10],
                    sum(0) / count, sum(1) / count, std::sqrt(squares / std::max(1.0, freedoms)));
    }
};

// Tracks from the oriented cameras' observations, with the keypoints' scales.
void engineTracks(const std::vector<Pointer0<Camera>>& cameras, std::vector<Track>& tracks,
                  std::vector<std::vector<float>>& scales)
{
    std::map<const DozuViD::Point*, std::size_t> index;
    for (std::size_t c = 0; c < cameras.size(); ++c)
        for (const Camera::Observation& o : cameras[c]->getPoints()) {
            const auto it = index.emplace(o.first, tracks.size()).first;
            if (it->second == tracks.size()) {
                tracks.emplace_back();
                scales.emplace_back();
            }
            tracks[it->second].push_back({static_cast<int>(c), o.second});
            float scale = 0.0f;
            for (const DozuViD::FeaturePointFrame* f : o.first->getFeaturePoints())
                if (f->getCamera() == cameras[c].get())
                    scale = f->getScale();
            scales[it->second].push_back(scale);
        }
}

// Observations of every scene camera against the truth, and the accuracy
// that an adjustment with the final adjustment's options reaches on them
// from the true cameras and from the estimated poses (scales may be empty).
void measureFloor(const VeskTest::RenderedScene& scene, const std::map<std::string, Pose>& estimated,
                  const std::vector<Track>& tracks, const std::vector<std::vector<float>>& scales)
{
    const std::size_t n = scene.cameras.size();
    std::vector<Eigen::MatrixXd> truth(n), ours(n), K(n);
    for (std::size_t c = 0; c < n; ++c) {
        const VeskTest::SceneCamera& s = scene.cameras[c];
        const Pose& p = estimated.at(s.name);
        Eigen::Matrix<double, 3, 4> Rt;
        Rt << p.R, -p.R * p.centre;
        truth[c] = s.projection();
        ours[c] = s.K * Rt;
        K[c] = s.K;
    }
    // The final adjustment's options: Huber at 2 px, 1 to 200 iterations.
    DozuViD::BundleAdjustmentOptions options;
    options.minIterations = 1;
    options.maxIterations = 200;
    options.robustThreshold = 2.0;
    // Points triangulated from P and refined with P held; then, unless
    // holdCameras, cameras and points adjusted on the tracks of minLength or
    // more views.
    auto adjust = [&](std::vector<Eigen::MatrixXd>& P, std::size_t minLength, bool holdCameras) {
        DozuViD::ObservationLists lists(n), selected(n);
        Eigen::MatrixXd X(3, static_cast<Eigen::Index>(tracks.size()));
        for (std::size_t j = 0; j < tracks.size(); ++j) {
            X.col(static_cast<Eigen::Index>(j)) = triangulate(P, tracks[j]);
            for (const auto& o : tracks[j]) {
                const DozuViD::CameraObservation observation{o.second(0), o.second(1), static_cast<std::uint32_t>(j)};
                lists[static_cast<std::size_t>(o.first)].push_back(observation);
                if (tracks[j].size() >= minLength)
                    selected[static_cast<std::size_t>(o.first)].push_back(observation);
            }
        }
        std::vector<Eigen::MatrixXd> Kc = K;
        std::vector<Eigen::VectorXd> D(n, Eigen::VectorXd::Zero(5));
        DozuViD::bundleAdjust(options, Kc, D, P, std::vector<char>(n, 1), std::vector<char>(n, 1),
                              std::vector<int>(n, 0), lists, X);
        if (!holdCameras)
            DozuViD::bundleAdjust(options, Kc, D, P, std::vector<char>(n, 0), std::vector<char>(n, 1),
                                  std::vector<int>(n, 0), selected, X);
        return X;
    };
    std::vector<Eigen::MatrixXd> held = truth;
    const Eigen::MatrixXd X = adjust(held, 2, true);
    Residuals all;
    std::map<int, Residuals> byScale, byLength;
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        const double freedoms = 1.0 - 3.0 / (2.0 * static_cast<double>(tracks[j].size()));
        for (std::size_t k = 0; k < tracks[j].size(); ++k) {
            const Track::value_type& o = tracks[j][k];
            const Eigen::Vector3d x = truth[static_cast<std::size_t>(o.first)] * X.col(static_cast<Eigen::Index>(j)).homogeneous();
            const Eigen::Vector2d r = o.second - x.hnormalized();
            const float scale = scales.empty() ? 0.0f : scales[j][k];
            const int octave = scale > 0.0f ? static_cast<int>(std::floor(std::log2(scale))) : -99;
            for (Residuals* g : {&all, &byScale[octave], &byLength[std::min<int>(static_cast<int>(tracks[j].size()), 6)]}) {
                g->lengths.push_back(r.norm());
                g->sum += r;
                g->squares += r.squaredNorm();
                g->freedoms += 2.0 * freedoms;
            }
        }
    }
    std::printf("observations against the true cameras (%zu tracks):\n", tracks.size());
    all.print("all");
    for (const auto& g : byScale)
        if (g.first != -99)
            g.second.print("scale 2^" + std::to_string(g.first) + " px");
    for (const auto& g : byLength)
        g.second.print("track length " + std::to_string(g.first) + (g.first == 6 ? "+" : ""));
    auto report = [&](const char* label, const std::vector<Eigen::MatrixXd>& P) {
        std::map<std::string, Pose> poses;
        for (std::size_t c = 0; c < n; ++c)
            poses[scene.cameras[c].name] = poseOf(scene.cameras[c].K, P[c]);
        judge(scene, poses, label);
    };
    std::vector<Eigen::MatrixXd> P = truth;
    adjust(P, 3, false);
    report("adjusted from the truth, tracks of 3 or more views: ", P);
    P = truth;
    adjust(P, 2, false);
    report("adjusted from the truth, all tracks: ", P);
    P = ours;
    adjust(P, 2, false);
    report("adjusted from the estimate, all tracks: ", P);
}

// Passes the engine's log on and notes when the lines that open its phases
// come.
class PhaseClock : public VeskCore::LogListener {
public:
    explicit PhaseClock(VeskCore::LogListener& next) : mNext(next) {}
    void write(const char* text) override
    {
        static const char* const kMarks[] = {"Multimatching phase", "Computing inter-cluster distances",
                                             "Starting second run with known parameters",
                                             "Performing Final BA Step on Cluster", "Final Cluster size"};
        for (std::size_t k = 0; k < 5; ++k)
            if (mAt[k] < 0.0 && std::strstr(text, kMarks[k]))
                mAt[k] = seconds();
        mNext.write(text);
    }
    void print(double end) const
    {
        const double c = mAt[1], p = mAt[2] < 0.0 ? c : mAt[2], f = mAt[3] < 0.0 ? end : mAt[3];
        const double e = mAt[4] < 0.0 ? end : mAt[4];
        std::printf("phases: matching %.1f s, pre-run %.1f s, second run %.1f s, final adjustment %.1f s, "
                    "whole %.1f s\n",
                    c - mAt[0], p - c, f - p, e - f, end);
    }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    }

private:
    VeskCore::LogListener& mNext;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    double mAt[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: miravel_orient SCENE_FOLDER [global] [--floor] [KEY=VALUE ...]\n");
        return 2;
    }
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(argv[1], scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (argc > 3 && std::string(argv[2]) == "--colmap") {
        std::vector<Track> tracks;
        const std::map<std::string, Pose> poses = readColmap(argv[3], scene, tracks);
        if (argc > 4 && std::string(argv[4]) == "--floor" && poses.size() == scene.cameras.size())
            measureFloor(scene, poses, tracks, {});
        judge(scene, poses);
        return 0;
    }
    // The engine's log goes to standard error.
    VeskCore::LogListenerOStream stream(&std::cerr);
    PhaseClock log(stream);
    VeskCore::Logger::instance().addListener(&log, 100);
    const std::string temp =
        (std::filesystem::temp_directory_path() / ("miravel-" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(temp);
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp);
    bool floor = false, photosAlone = false;
    std::string matching;
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        const std::size_t eq = arg.find('=');
        if (arg == "--floor") {
            floor = true;
        } else if (arg == "--photos-alone") {
            photosAlone = true;
        } else if (arg == "--matching" && a + 1 < argc) {
            matching = argv[++a];
        } else if (arg == "global") {
            settings.setValue("Miravel", "GlobalReconstruction", true);
        } else if (eq != std::string::npos && eq > 0) {
            settings.setValue("Miravel", arg.substr(0, eq), arg.substr(eq + 1));
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    const bool importing = !matching.empty() && std::filesystem::exists(matching);
    if (importing) {
        std::filesystem::copy_file(matching, temp + "MiravelMatching.bin");
        settings.setValue("Temp", "ImportMatching", true);
    } else if (!matching.empty()) {
        settings.setValue("Temp", "ExportMatching", true);
    }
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
    if (photosAlone) {
        std::vector<Pointer0<DozuViD::CameraCalibration>> made;
        for (const std::string& line : DozuViD::assignPhotoCalibrations(cameras, {}, made))
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    bool ok = false;
    // The cloud outlives the engine, as the driver keeps it: the cameras'
    // observations go with its points.
    Pointer0<DozuViD::PointCloud> cloud;
    {
        std::unique_ptr<DozuViD::ScaledReprojectionThresholds> thresholds;
        if (photosAlone)
            thresholds = std::make_unique<DozuViD::ScaledReprojectionThresholds>(cameras, settings);
        DozuViD::Miravel engine(cameras, &settings, nullptr);
        ok = engine.runPipeline();
        cloud = engine.getPointCloud();
    }
    log.print(log.seconds());
    if (!matching.empty() && !importing && std::filesystem::exists(temp + "MiravelMatching.bin"))
        std::filesystem::copy_file(temp + "MiravelMatching.bin", matching,
                                   std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(temp);
    VeskCore::Logger::instance().removeListener(&log);
    std::map<std::string, Pose> poses;
    for (const Pointer0<Camera>& c : cameras)
        if (ok && c->isOriented()) {
            const Eigen::VectorXd& x = c->getCenter();
            poses[c->getName()] = Pose{Eigen::Matrix3d(c->getRotation()), Eigen::Vector3d(x(0), x(1), x(2))};
        }
    if (floor && ok && poses.size() == scene.cameras.size()) {
        std::vector<Track> tracks;
        std::vector<std::vector<float>> scales;
        engineTracks(cameras, tracks, scales);
        measureFloor(scene, poses, tracks, scales);
    }
    for (const Pointer0<Camera>& c : cameras)
        if (ok && c->isOriented()) {
            const double f = c->getK()(0, 0), truth = scene.cameras.front().K(0, 0);
            std::printf("focal %.2f px (truth %.2f px, error %+.3f %%)\n", f, truth, 100.0 * (f / truth - 1.0));
            break;
        }
    judge(scene, poses);
    return ok ? 0 : 1;
}
