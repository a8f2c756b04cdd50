#pragma once
// Scene-model fixtures for the clustering tests, built on the shared
// synthetic-scene generator: one camera per synthetic camera (calibrated,
// with its image size), one track per synthetic point with one keypoint per
// observation, the view match of every pair of cameras sharing enough
// tracks, and the co-visibility of the cameras. Cameras keep no pose until
// a test gives them one.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "support/SyntheticDataset.h"

namespace DozuViD {
class ViewCluster;
}

namespace ClusterTest {

enum class CameraModel { Euclidean, Varying, Projective };

struct SceneOptions {
    VeskTest::SyntheticDatasetOptions dataset;
    VeskTest::SyntheticNoiseOptions noise; // applied to the observed copy
    // A view match for every pair sharing at least this many tracks.
    int minSharedTracks = 8;
    CameraModel model = CameraModel::Euclidean;
    // One calibration for all cameras, else one per camera.
    bool sharedCalibration = true;
    // Projective and varying scenes start from this focal length instead of
    // the true one.
    double initialFocal = 0.0;
    // Keypoints carry a descriptor near their point's (for the matchers).
    bool descriptors = false;
    // Only these cameras (all when empty), in this order.
    std::vector<int> cameraSubset;
};

class ClusterScene {
public:
    explicit ClusterScene(const SceneOptions& options);
    ~ClusterScene();
    ClusterScene(const ClusterScene&) = delete;
    ClusterScene& operator=(const ClusterScene&) = delete;

    // Pose of camera i from the truth (moved by the similarity s X = sR X + t
    // when given), through its calibration.
    void poseFromTruth(std::size_t i, const Eigen::Matrix4d& similarity = Eigen::Matrix4d::Identity());
    // Truth camera of scene camera i.
    const VeskTest::SyntheticCamera& trueCamera(std::size_t i) const { return truth.cameras[truthIndex[i]]; }
    // Every camera observes its tracks (Camera::getPoints) at the positions
    // of the tracks' observations.
    void linkCameraPoints();

    SceneOptions options;
    VeskTest::SyntheticDataset truth;
    VeskTest::SyntheticDataset observed;
    std::vector<int> truthIndex; // scene camera -> synthetic camera
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
    // Track of each synthetic point (null for a point no chosen camera sees).
    std::vector<DozuViD::Point*> tracks;
    std::vector<VeskCore::Pointer0<DozuViD::ViewMatch>> matches;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud; // owns the tracks
};

// Rotation, translation and scale that carry the estimated cameras (centres
// and axes) onto the true ones (least squares), and what remains after it.
struct Alignment {
    std::vector<double> rotationDegrees; // per camera
    double medianRotationDegrees = 0.0;
    double maxRotationDegrees = 0.0;
    double maxCentreError = 0.0;  // in truth units
    double sceneSize = 0.0;       // largest distance between true centres
    Eigen::Matrix4d similarity = Eigen::Matrix4d::Identity();
};
Alignment alignToTruth(const std::vector<DozuViD::Camera*>& estimated,
                       const std::vector<VeskTest::SyntheticCamera>& truth);

// Mean reprojection error in pixels of the tracks positioned for the key
// over the given cameras' observations.
double meanReprojectionError(const std::vector<DozuViD::Camera*>& cameras, const std::vector<DozuViD::Point*>& tracks,
                             DozuViD::ViewCluster* key);

} // namespace ClusterTest
