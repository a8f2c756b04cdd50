// Incremental orientation of a synthetic aerial block: 200 cameras on a grid
// over uneven ground, 100,000 tracks, 0.5 px noise and 20 % wrong links.
// Orients it with the view clustering and the final adjustment, reports the
// seconds and the accuracy after a similarity alignment to the truth, and
// writes the same keypoints and pairwise matches, with the true cameras, to
// a folder for bench/run-colmap-mapper.sh.
//   incremental_bench [output-folder] [cameras] [tracks]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/Linkage.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/SyntheticDataset.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Zeros double as "not measured": with fewer than three oriented cameras the fields after oriented
// keep these defaults, so a printed error of 0 must be read together with the camera count.
struct Accuracy {
    std::size_t oriented = 0;
    double medianRotation = 0.0; // degrees
    double medianCentre = 0.0;   // share of the scene size
    double maxCentre = 0.0;
    double reprojection = 0.0;   // mean, pixels
};

// Entry i of cams and of truth must be the same camera. The estimate lives in its own frame, so a
// similarity is fitted to the true frame before rotations and centres are compared. The
// reprojection error needs no such alignment, since it uses points and cameras of the same
// estimated frame.
Accuracy measure(const std::vector<Camera*>& cams, const std::vector<VeskTest::SyntheticCamera>& truth,
                 const std::vector<Point*>& tracks, ViewCluster* key)
{
    Accuracy a;
    const std::size_t n = cams.size();
    a.oriented = n;
    // This exit also covers an empty result: truth[0] is not read and a null key is not used.
    if (n < 3)
        return a;
    // Diagonal of the box around the true centres of the oriented cameras, not of the ground
    // points. Centre errors are divided by it: if the box is 57 by 27 and flat, the diagonal is
    // about 63, and an error of 0.001 means about 0.063 scene units.
    double size = 0.0;
    Eigen::Vector3d lo = truth[0].center(), hi = lo;
    for (const auto& t : truth) {
        lo = lo.cwiseMin(t.center());
        hi = hi.cwiseMax(t.center());
    }
    size = (hi - lo).norm();
    // Centres and points along the axes fix the similarity.
    double scale = 0.0;
    // The estimated frame has an arbitrary unit, so its axis offsets below are sized by its own
    // extent, taken as the largest distance from the first camera.
    for (std::size_t i = 1; i < n; ++i)
        scale = std::max(scale, (Eigen::Vector3d(cams[i]->getCenter()) - Eigen::Vector3d(cams[0]->getCenter())).norm());
    // Three columns per camera, with the true position in the upper three rows and the estimated
    // one in the lower three. Camera 4 fills columns 12 to 14.
    Eigen::MatrixXd data(6, static_cast<Eigen::Index>(3 * n));
    for (std::size_t i = 0; i < n; ++i) {
        const Eigen::Matrix3d Re = cams[i]->getRotation();
        for (int k = 0; k < 3; ++k) {
            const Eigen::Index col = static_cast<Eigen::Index>(3 * i + k);
            // k = 0 gives the centre itself; k = 1 and 2 step along the camera's second and third
            // axes, which are rows of its rotation. Centres alone would leave a turn about the
            // line undetermined if the cameras stood in a row.
            const Eigen::Vector3d at = k ? Eigen::Vector3d(truth[i].R.row(k).transpose()) : Eigen::Vector3d::Zero();
            const Eigen::Vector3d ae = k ? Eigen::Vector3d(Re.row(k).transpose()) : Eigen::Vector3d::Zero();
            data.block<3, 1>(0, col) = truth[i].center() + 0.1 * size * at;
            data.block<3, 1>(3, col) = Eigen::Vector3d(cams[i]->getCenter()) + 0.1 * scale * ae;
        }
    }
    VeskCore::Absolute absolute(true);
    absolute.compute(data);
    const Eigen::Matrix4d S = absolute.getMatrix();
    // The upper left block is scale times rotation, whose determinant is the scale cubed: a
    // determinant of 8 gives s = 2, and dividing by s leaves a pure rotation.
    const double s = std::cbrt(S.block<3, 3>(0, 0).determinant());
    const Eigen::Matrix3d R = S.block<3, 3>(0, 0) / s;
    std::vector<double> angles, centres;
    for (std::size_t i = 0; i < n; ++i) {
        // S takes estimated coordinates to true ones, so the estimated camera rotation has to be
        // undone by the transpose of R before it can be compared in the true frame.
        angles.push_back(VeskTest::rotationErrorDegrees(Eigen::Matrix3d(cams[i]->getRotation()) * R.transpose(),
                                                        truth[i].R));
        const Eigen::Vector3d c = S.block<3, 3>(0, 0) * Eigen::Vector3d(cams[i]->getCenter()) + S.block<3, 1>(0, 3);
        centres.push_back((c - truth[i].center()).norm() / size);
    }
    // The two lists are sorted independently, so the medians may come from different cameras. For
    // an even count, n / 2 picks the upper of the two middle values: index 100 of 200.
    std::sort(angles.begin(), angles.end());
    std::sort(centres.begin(), centres.end());
    a.medianRotation = angles[n / 2];
    a.medianCentre = centres[n / 2];
    a.maxCentre = centres.back();
    double sum = 0.0;
    std::size_t count = 0;
    Eigen::MatrixXd X;
    Eigen::Vector2d uv;
    for (const Point* t : tracks) {
        // Entries stay null for points without observations, and a track may have no position in
        // this cluster.
        if (!t || !t->getClusterPosition(key, X))
            continue;
        for (const Camera* c : cams) {
            if (!t->getObservation(c, uv))
                continue;
            // The fourth column is added with weight one, so the first three rows of X are taken
            // as plain, not homogeneous, coordinates.
            const Eigen::Vector3d x = c->getProjectionMatrix().leftCols(3) * X.topRows(3) + c->getProjectionMatrix().col(3);
            sum += (Eigen::Vector2d(x(0) / x(2), x(1) / x(2)) - uv).norm();
            ++count;
        }
    }
    a.reprojection = count ? sum / static_cast<double>(count) : 0.0;
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::InitTerm::executeInitializers();
    const std::string out = argc > 1 ? argv[1] : "";
    const int numCameras = argc > 2 ? std::atoi(argv[2]) : 200;
    const int numTracks = argc > 3 ? std::atoi(argv[3]) : 100000;

    VeskTest::SyntheticDatasetOptions o;
    o.seed = 3;
    o.numCameras = numCameras;
    o.numPoints = numTracks;
    o.cameraLayout = VeskTest::SyntheticCameraLayout::Grid;
    o.gridColumns = 20;
    o.gridSpacing = 3.0;
    o.gridHeight = 10.0;
    o.cameraHeightJitter = 0.5;
    o.targetJitter = 0.5;
    // Rounds up so that a partly filled last row counts: 200 cameras give 219 / 20 = 10 rows, 201
    // give 11.
    const int rows = (numCameras + o.gridColumns - 1) / o.gridColumns;
    o.pointShape = VeskTest::SyntheticPointShape::Box;
    // Half the grid's span plus a margin of 2 in x and z: 200 cameras give (32, 1.5, 17).
    o.pointExtent = Eigen::Vector3d(0.5 * o.gridSpacing * o.gridColumns + 2.0, 1.5, 0.5 * o.gridSpacing * rows + 2.0);
    o.onlyInImage = true;
    o.minViews = 3;
    VeskTest::SyntheticNoiseOptions noise;
    noise.pixelSigma = 0.5;
    noise.outlierFraction = 0.2;
    const VeskTest::SyntheticDataset truth = VeskTest::SynthesizeDataset(o);
    // Noise goes into a copy. Keypoints and links come from observed, while the calibration, the
    // exported cameras and the accuracy check use the untouched truth.
    VeskTest::SyntheticDataset observed = truth;
    VeskTest::SynthesizeNoise(noise, &observed);

    // The scene model: one shared calibration, one track per point with one
    // keypoint per observation, a view match per pair sharing 10 tracks.
    Pointer0<CameraCalibration> calibration(new CameraCalibration());
    calibration->setK(Eigen::MatrixXd(truth.cameras[0].K));
    calibration->setWidth(truth.cameras[0].width);
    calibration->setHeight(truth.cameras[0].height);
    std::vector<Pointer0<Camera>> cameras;
    for (int i = 0; i < numCameras; ++i) {
        Pointer0<Camera> c(new Camera());
        c->setName("view_" + std::to_string(i));
        c->setIndex(i);
        c->setImagePath("", static_cast<std::uint32_t>(truth.cameras[0].width),
                        static_cast<std::uint32_t>(truth.cameras[0].height));
        c->setCalibration(calibration);
        cameras.push_back(c);
    }
    Pointer0<PointCloud> cloud(new PointCloud());
    // Indexed by point number, so a point without observations leaves a null entry that measure
    // skips.
    std::vector<Point*> tracks(truth.points.size(), nullptr);
    // Keypoint index of each observation per camera, for the exported matches.
    std::vector<std::vector<Eigen::Vector2d>> keypoints(static_cast<std::size_t>(numCameras));
    std::vector<std::map<int, int>> keypointOfPoint(static_cast<std::size_t>(numCameras));
    // Both maps are keyed by the camera pair with the smaller index first, so a pair has one entry
    // whichever view comes first.
    std::map<std::pair<int, int>, std::vector<Point*>> shared;
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> pairMatches;
    std::size_t k = 0;
    const auto& obs = observed.observations;
    std::size_t observationCount = 0;
    // Relies on the observations of a point being adjacent. If they came in two runs, the point
    // would be split into two tracks and tracks would keep just the later one.
    while (k < obs.size()) {
        const int p = obs[k].point;
        std::vector<std::pair<int, Eigen::Vector2d>> views;
        for (; k < obs.size() && obs[k].point == p; ++k)
            views.emplace_back(obs[k].camera, obs[k].uv);
        Point* track = new Point();
        for (const auto& v : views) {
            auto* f = new FeaturePointFrame(cameras[static_cast<std::size_t>(v.first)], static_cast<float>(v.second(0)),
                                            static_cast<float>(v.second(1)), 2.0f, 0.0f, nullptr, 1.0f, true,
                                            static_cast<unsigned char>(p % 4));
            track->addFeaturePoint(f);
            Eigen::MatrixXd uv(2, 1);
            uv << v.second(0), v.second(1);
            track->addObservation(cameras[static_cast<std::size_t>(v.first)].get(), uv);
            track->addCamera(cameras[static_cast<std::size_t>(v.first)].get());
            auto& list = keypoints[static_cast<std::size_t>(v.first)];
            // The index is taken before the push, so the list's size is the position the new
            // keypoint is about to get.
            keypointOfPoint[static_cast<std::size_t>(v.first)][p] = static_cast<int>(list.size());
            list.push_back(v.second);
            ++observationCount;
        }
        tracks[static_cast<std::size_t>(p)] = track;
        cloud->addPoint(track);
        // Visits each pair of views once: a track with 5 views adds to 10 pairs.
        for (std::size_t a = 0; a < views.size(); ++a)
            for (std::size_t b = a + 1; b < views.size(); ++b) {
                const int ca = views[a].first, cb = views[b].first;
                cameras[static_cast<std::size_t>(ca)]->addCovisibleCamera(cameras[static_cast<std::size_t>(cb)].get());
                cameras[static_cast<std::size_t>(cb)]->addCovisibleCamera(cameras[static_cast<std::size_t>(ca)].get());
                shared[std::minmax(ca, cb)].push_back(track);
                const int ka = keypointOfPoint[static_cast<std::size_t>(ca)][p];
                const int kb = keypointOfPoint[static_cast<std::size_t>(cb)][p];
                // Keypoint indices follow the order of the key. With ca = 7, cb = 3, ka = 12 and
                // kb = 40 the key is (3, 7) and the entry (40, 12).
                pairMatches[std::minmax(ca, cb)].emplace_back(ca < cb ? ka : kb, ca < cb ? kb : ka);
            }
    }
    ViewCluster::ViewMatchList matches;
    for (auto& s : shared) {
        // The export below applies the same limit of 10, so both programs get the same pairs.
        if (s.second.size() < 10)
            continue;
        Pointer0<ViewMatch> match(new ViewMatch(cameras[static_cast<std::size_t>(s.first.first)].get(),
                                                cameras[static_cast<std::size_t>(s.first.second)].get(), nullptr));
        for (Point* t : s.second)
            match->addPoint(t);
        // No two-view geometry is estimated here: all pairs get the same fixed scores, the
        // fundamental one being lower. The distance is updated last, once points, scores and count
        // are set.
        match->setHomographyGric(2.0);
        match->setFundamentalGric(1.0);
        match->setMatchCount(static_cast<std::int32_t>(s.second.size()));
        match->updateDistance();
        matches.push_back(match);
    }
    std::printf("scene: %d cameras, %zu tracks, %zu observations, %zu view pairs\n", numCameras, truth.points.size(),
                observationCount, matches.size());

    // Written before the clock starts, so the export does not count in the seconds. The folder
    // must already exist, as nothing here creates it.
    if (!out.empty()) {
        std::ofstream cams(out + "/truth.txt");
        // 17 significant digits let a double be read back exactly.
        cams.precision(17);
        const auto& t0 = truth.cameras[0];
        cams << t0.width << " " << t0.height << " " << t0.K(0, 0) << " " << t0.K(1, 1) << " " << t0.K(0, 2) << " "
             << t0.K(1, 2) << "\n";
        for (int i = 0; i < numCameras; ++i) {
            const auto& t = truth.cameras[static_cast<std::size_t>(i)];
            // Written as w, x, y, z, followed by the translation t, which is not the camera
            // centre.
            const Eigen::Quaterniond q(t.R);
            cams << "view_" << i << ".png " << q.w() << " " << q.x() << " " << q.y() << " " << q.z() << " " << t.t.x()
                 << " " << t.t.y() << " " << t.t.z() << "\n";
        }
        std::ofstream kp(out + "/keypoints.txt");
        kp.precision(9);
        for (int i = 0; i < numCameras; ++i) {
            const auto& list = keypoints[static_cast<std::size_t>(i)];
            // The order of the lines matters: matches.txt refers to keypoints by their zero-based
            // position in this list.
            kp << "view_" << i << ".png " << list.size() << "\n";
            for (const auto& uv : list)
                kp << uv(0) << " " << uv(1) << "\n";
        }
        std::ofstream mt(out + "/matches.txt");
        for (const auto& m : pairMatches) {
            if (m.second.size() < 10)
                continue;
            mt << "view_" << m.first.first << ".png view_" << m.first.second << ".png\n";
            for (const auto& ab : m.second)
                mt << ab.first << " " << ab.second << "\n";
            // A blank line closes the block of a pair.
            mt << "\n";
        }
    }

    VeskCore::SettingsXml settings;
    const auto start = std::chrono::steady_clock::now();
    std::list<ViewCluster*> clusters;
    {
        // The inner scope destroys the linkage before the clock stops, so its teardown is timed
        // too; the clusters are used after it is gone.
        Linkage linkage(nullptr, matches, ViewCluster::CameraVector(cameras), {}, &settings);
        clusters = linkage.run(nullptr);
    }
    // The check for an empty list keeps the end iterator from being dereferenced. Of equally large
    // clusters the first wins.
    ViewCluster* largest = clusters.empty() ? nullptr
                                            : *std::max_element(clusters.begin(), clusters.end(),
                                                                [](ViewCluster* a, ViewCluster* b) { return a->size() < b->size(); });
    if (largest)
        largest->performFinalAdjustment(false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<Camera*> oriented;
    std::vector<VeskTest::SyntheticCamera> orientedTruth;
    // Walking the cameras by index and comparing pointers keeps both lists parallel, whatever
    // order the cluster holds its cameras in. Cameras that ended up in other clusters count as not
    // oriented.
    if (largest)
        for (int i = 0; i < numCameras; ++i)
            for (const auto& c : largest->getCameras())
                if (c.get() == cameras[static_cast<std::size_t>(i)].get()) {
                    oriented.push_back(c.get());
                    orientedTruth.push_back(truth.cameras[static_cast<std::size_t>(i)]);
                }
    const Accuracy a = measure(oriented, orientedTruth, tracks, largest);
    std::printf("ours: %.2f s, %zu/%d cameras, median rotation %.4f deg, median centre %.5f / max %.5f of the scene, "
                "mean reprojection %.3f px\n",
                seconds, a.oriented, numCameras, a.medianRotation, a.medianCentre, a.maxCentre, a.reprojection);
    // The clusters have to outlive measure, which looks up the track positions by cluster.
    for (ViewCluster* c : clusters)
        delete c;
    matches.clear();
    return 0;
}
