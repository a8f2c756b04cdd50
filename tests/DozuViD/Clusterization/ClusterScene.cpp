/*
 * Builds a synthetic multi-camera scene for tests and measures how well estimated cameras and
 * points reproduce it. The constructor keeps a clean dataset and a noisy copy: keypoints come from
 * the noisy copy, while track positions and the true cameras come from the clean one. Cameras must
 * exist before tracks, and tracks before view matches, since each stage refers to the one before
 * it. Poses and the camera-to-track links are filled in only when a test calls the two member
 * functions for them. The two free functions then score a result, one against the true cameras and
 * one against the stored observations.
 */
#include "ClusterScene.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <Eigen/Geometry>
#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/FeaturePointFrame.h"
#include "VeskCore/Math/Absolute.h"

namespace ClusterTest {

using DozuViD::Camera;
using DozuViD::CameraCalibration;
using DozuViD::FeaturePointFrame;
using DozuViD::Point;
using DozuViD::ViewMatch;

ClusterScene::ClusterScene(const SceneOptions& o) : options(o)
{
    truth = VeskTest::SynthesizeDataset(o.dataset);
    // Noise goes into the copy alone, so truth stays exact for positions, poses and error
    // measurement.
    observed = truth;
    VeskTest::SynthesizeNoise(o.noise, &observed);

    std::vector<int> subset = o.cameraSubset;
    if (subset.empty())
        for (std::size_t c = 0; c < truth.cameras.size(); ++c)
            subset.push_back(static_cast<int>(c));
    truthIndex = subset;
    std::map<int, std::size_t> sceneIndex;
    // Inverts the subset: with cameraSubset {4, 2}, synthetic camera 4 becomes scene camera 0 and
    // synthetic camera 2 becomes scene camera 1. Observations of cameras absent from this map are
    // dropped below.
    for (std::size_t i = 0; i < subset.size(); ++i)
        sceneIndex[subset[i]] = i;

    for (std::size_t i = 0; i < subset.size(); ++i) {
        const VeskTest::SyntheticCamera& t = truth.cameras[static_cast<std::size_t>(subset[i])];
        // With a shared calibration only the first camera creates one, taking its intrinsics and
        // image size from that camera; calibrations.back() then serves every later camera.
        // Otherwise each pass appends its own before back() is read.
        if (i == 0 || !o.sharedCalibration) {
            VeskCore::Pointer0<CameraCalibration> k(new CameraCalibration());
            Eigen::MatrixXd K = t.K;
            if (o.model != CameraModel::Euclidean && o.initialFocal > 0.0)
                K(0, 0) = K(1, 1) = o.initialFocal;
            k->setK(K);
            k->setWidth(t.width);
            k->setHeight(t.height);
            k->setAdjustInternalParameters(o.model != CameraModel::Euclidean);
            k->setAutocalibrated(o.model == CameraModel::Projective);
            calibrations.push_back(k);
        }
        VeskCore::Pointer0<Camera> camera(new Camera());
        camera->setName("view_" + std::to_string(subset[i]));
        camera->setIndex(static_cast<std::int32_t>(i));
        camera->setImagePath("", static_cast<std::uint32_t>(t.width), static_cast<std::uint32_t>(t.height));
        camera->setCalibration(calibrations.back());
        cameras.push_back(camera);
    }

    // Tracks with one keypoint per observation.
    cloud = VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud());
    tracks.assign(truth.points.size(), nullptr);
    // Seeded from the dataset seed, so the same options give the same descriptors and keypoint
    // values on each run.
    VeskTest::SyntheticRandom draw(o.dataset.seed + 77);
    std::vector<float> descriptor(FeaturePointFrame::kDescriptorSize);
    std::vector<float> noisy(FeaturePointFrame::kDescriptorSize);
    std::map<std::pair<std::size_t, std::size_t>, std::vector<Point*>> shared;
    std::size_t k = 0;
    const std::vector<VeskTest::SyntheticObservation>& obs = observed.observations;
    while (k < obs.size()) {
        const int p = obs[k].point;
        std::vector<std::pair<std::size_t, Eigen::Vector2d>> views;
        // Consumes one run of observations with the same point number. Observations of a point
        // must therefore be adjacent: a second run for it would create another track and overwrite
        // its entry in tracks.
        for (; k < obs.size() && obs[k].point == p; ++k) {
            const auto it = sceneIndex.find(obs[k].camera);
            if (it != sceneIndex.end())
                views.emplace_back(it->second, obs[k].uv);
        }
        // The inner loop has already moved k past this point, so continuing cannot stall; the
        // entry in tracks stays null.
        if (views.empty())
            continue;
        // One random unit-length descriptor per point; each keypoint below gets a slightly
        // perturbed copy, scaled back to unit length, so keypoints of one track resemble each
        // other.
        if (o.descriptors) {
            double norm = 0.0;
            for (float& v : descriptor) {
                v = static_cast<float>(draw.gaussian());
                norm += double(v) * v;
            }
            for (float& v : descriptor)
                v = static_cast<float>(v / std::sqrt(norm));
        }
        // Depends only on the point, so all keypoints of a track share it: point 6 gets label 2.
        const unsigned char label = static_cast<unsigned char>(p % 4);
        Point* track = new Point();
        for (const auto& v : views) {
            const float* d = nullptr;
            if (o.descriptors) {
                double norm = 0.0;
                for (std::size_t i = 0; i < noisy.size(); ++i) {
                    noisy[i] = descriptor[i] + static_cast<float>(draw.gaussian(0.02));
                    norm += double(noisy[i]) * noisy[i];
                }
                for (float& x : noisy)
                    x = static_cast<float>(x / std::sqrt(norm));
                d = noisy.data();
            }
            auto* f = new FeaturePointFrame(cameras[v.first], static_cast<float>(v.second(0)),
                                            static_cast<float>(v.second(1)), 2.0f, 0.0f, d,
                                            static_cast<float>(draw.uniform(1.0, 100.0)), true, label);
            track->addFeaturePoint(f);
            Eigen::MatrixXd uv(2, 1);
            uv << v.second(0), v.second(1);
            track->addObservation(cameras[v.first].get(), uv);
            track->addCamera(cameras[v.first].get());
        }
        // The true position, not one triangulated from the noisy keypoints.
        track->setPosition(truth.points[static_cast<std::size_t>(p)](0), truth.points[static_cast<std::size_t>(p)](1),
                           truth.points[static_cast<std::size_t>(p)](2));
        tracks[static_cast<std::size_t>(p)] = track;
        cloud->addPoint(track);
        // Visits ordered pairs, so co-visibility is registered in both directions. The track is
        // stored only for a < b, once per pair, under a key sorted by scene index: views in
        // cameras 3 and 1 both lead to key (1, 3), whatever their order in the track.
        for (std::size_t a = 0; a < views.size(); ++a)
            for (std::size_t b = 0; b < views.size(); ++b) {
                if (a == b)
                    continue;
                cameras[views[a].first]->addCovisibleCamera(cameras[views[b].first].get());
                if (a < b)
                    shared[std::minmax(views[a].first, views[b].first)].push_back(track);
            }
    }
    for (auto& s : shared) {
        if (static_cast<int>(s.second.size()) < o.minSharedTracks)
            continue;
        VeskCore::Pointer0<ViewMatch> match(
            new ViewMatch(cameras[s.first.first].get(), cameras[s.first.second].get(), nullptr));
        for (Point* t : s.second)
            match->addPoint(t);
        // A lower GRIC marks the preferred model, so these values favour the fundamental matrix
        // over the homography for every pair.
        match->setHomographyGric(2.0);
        match->setFundamentalGric(1.0);
        match->setMatchCount(static_cast<std::int32_t>(s.second.size()));
        match->updateDistance();
        matches.push_back(match);
    }
}

ClusterScene::~ClusterScene()
{
    // Matches and tracks were given raw camera pointers, so they are released before the cameras,
    // and the calibrations go last.
    matches.clear();
    cloud = nullptr;
    cameras.clear();
    calibrations.clear();
}

void ClusterScene::poseFromTruth(std::size_t i, const Eigen::Matrix4d& similarity)
{
    const VeskTest::SyntheticCamera& t = trueCamera(i);
    Eigen::MatrixXd P = t.projection();
    // A camera P of the true frame sees the moved frame through P S^-1.
    Eigen::MatrixXd Q = P * similarity.inverse();
    // The similarity's scale shrinks or enlarges the whole matrix; this restores a unit third row.
    // With scale 2 the row's norm is 0.5, and dividing by it undoes that.
    Q /= Q.block(2, 0, 1, 3).norm();
    // Replaces the true intrinsics with the camera's own: K * Kt^-1 * Kt[R|t] = K[R|t]. A camera
    // started from another focal length thus still gets the true rotation and centre.
    cameras[i]->setPose(cameras[i]->getK() * t.K.inverse() * Q);
}

void ClusterScene::linkCameraPoints()
{
    // Clearing first lets a test call this repeatedly without accumulating links.
    for (auto& c : cameras)
        c->clearPoints();
    for (Point* t : tracks) {
        if (!t)
            continue;
        for (const auto& o : t->getObservations())
            o.first->addPoint(t, Eigen::Vector2d(o.second(0), o.second(1)));
    }
}

// Entries are paired by position: truth[i] must be the true camera of estimated[i], and truth
// needs at least as many entries as estimated. For a scene built from a camera subset, the caller
// has to put the true cameras in scene order.
Alignment alignToTruth(const std::vector<Camera*>& estimated, const std::vector<VeskTest::SyntheticCamera>& truth)
{
    Alignment a;
    const std::size_t n = estimated.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a.sceneSize = std::max(a.sceneSize, (truth[i].center() - truth[j].center()).norm());
    // Each camera gives its centre and two points along its axes, so that a
    // planar ring of centres still fixes the rotation.
    double scale = 0.0;
    for (std::size_t i = 1; i < n; ++i)
        scale = std::max(scale, (Eigen::Vector3d(estimated[i]->getCenter()) - Eigen::Vector3d(estimated[0]->getCenter())).norm());
    const double dt = 0.1 * a.sceneSize, de = 0.1 * scale;
    Eigen::MatrixXd data(6, static_cast<Eigen::Index>(3 * n));
    for (std::size_t i = 0; i < n; ++i) {
        const Eigen::Matrix3d Re = estimated[i]->getRotation();
        const Eigen::Vector3d ce = estimated[i]->getCenter();
        const Eigen::Matrix3d& Rt = truth[i].R;
        const Eigen::Vector3d ct = truth[i].center();
        // Column 3i holds the centre, and the next two hold points offset along rows 1 and 2 of
        // the rotation; camera 2 fills columns 6 to 8. True points occupy the top three rows and
        // estimated ones the bottom three, and the resulting matrix maps bottom to top.
        for (int k = 0; k < 3; ++k) {
            const Eigen::Index col = static_cast<Eigen::Index>(3 * i + k);
            const Eigen::Vector3d axisT = k == 0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(Rt.row(k).transpose());
            const Eigen::Vector3d axisE = k == 0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(Re.row(k).transpose());
            data.block<3, 1>(0, col) = ct + dt * axisT;
            data.block<3, 1>(3, col) = ce + de * axisE;
        }
    }
    VeskCore::Absolute absolute(true);
    absolute.compute(data);
    const Eigen::Matrix4d S = absolute.getMatrix();
    a.similarity = S;
    // The upper block is sR, whose determinant is s cubed: a determinant of 8 gives s = 2.
    // Dividing by s leaves the pure rotation.
    const double s = std::cbrt(S.block<3, 3>(0, 0).determinant());
    const Eigen::Matrix3d R = S.block<3, 3>(0, 0) / s;
    std::vector<double> angles;
    for (std::size_t i = 0; i < n; ++i) {
        // Moving the world by R turns a world-to-camera rotation Re into Re * R^T, which can be
        // compared directly with the true one.
        const Eigen::Matrix3d Rc = Eigen::Matrix3d(estimated[i]->getRotation()) * R.transpose();
        angles.push_back(VeskTest::rotationErrorDegrees(Rc, truth[i].R));
        const Eigen::Vector3d c = S.block<3, 3>(0, 0) * Eigen::Vector3d(estimated[i]->getCenter()) + S.block<3, 1>(0, 3);
        a.maxCentreError = std::max(a.maxCentreError, (c - truth[i].center()).norm());
    }
    // Copied before nth_element reorders angles, so the stored list stays in camera order.
    a.rotationDegrees = angles;
    if (!angles.empty()) {
        a.maxRotationDegrees = *std::max_element(angles.begin(), angles.end());
        std::nth_element(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(angles.size() / 2), angles.end());
        // For an even count this is the upper of the two middle values: with four angles, the
        // third smallest.
        a.medianRotationDegrees = angles[angles.size() / 2];
    }
    return a;
}

// Averages over individual observations, so a track seen by many cameras weighs more than one seen
// by few. Null tracks and those without a position for the key are skipped.
double meanReprojectionError(const std::vector<Camera*>& cameras, const std::vector<Point*>& tracks,
                             DozuViD::ViewCluster* key)
{
    double sum = 0.0;
    std::size_t count = 0;
    Eigen::MatrixXd X;
    Eigen::Vector2d uv;
    for (const Point* t : tracks) {
        if (!t || !t->getClusterPosition(key, X))
            continue;
        for (const Camera* c : cameras) {
            if (!t->getObservation(c, uv))
                continue;
            // Uses the first three coordinates of the position with an implied fourth of 1.
            const Eigen::Vector3d x = c->getProjectionMatrix().leftCols(3) * X.topRows(3) + c->getProjectionMatrix().col(3);
            sum += (Eigen::Vector2d(x(0) / x(2), x(1) / x(2)) - uv).norm();
            ++count;
        }
    }
    // Zero also results when nothing could be measured, so a test should establish separately that
    // tracks were positioned.
    return count ? sum / static_cast<double>(count) : 0.0;
}

} // namespace ClusterTest
