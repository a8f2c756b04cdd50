#pragma once
// Joins reconstructions made separately. mergeClusters finds scene points
// both clusters reconstructed (mutual keypoint matches between candidate
// camera pairs), estimates robustly the similarity that carries the second
// cluster onto the first, fuses the matched tracks and moves the second
// cluster's cameras and remaining points into the first. mergeCameras
// brings new photographs into an oriented reconstruction: when there are
// three or more, an engine reconstructs them on their own and the result is
// merged as a cluster; the others are resected one by one against the
// tracks of reference cameras.
//
// Candidate pairs are (camera of the first cluster, camera of the second);
// other entries are skipped. Transformations are 4x4 and map the second
// frame onto the first. Thresholds come from the Miravel setting
// ReprojectionThreshold (pixels; the estimations compare its square).
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class FeaturePointFrame;
class Point;

class ClusterMerger {
public:
    using CameraList = std::list<Camera*>;
    using CameraPair = std::pair<Camera*, Camera*>;
    using PairList = std::list<CameraPair>;
    using CloudHandle = VeskCore::Pointer0<PointCloud>;
    using TrackMatches = std::vector<std::pair<Point*, Point*>>;
    using KeypointMatches = std::vector<std::pair<Point*, FeaturePointFrame*>>;

    // The reconstruction engine mergeCameras runs on three or more new
    // photographs: it orients them on their own. Destroying it releases the
    // cloud it made.
    class Engine {
    public:
        virtual ~Engine() = default;
        virtual bool runPipeline() = 0;
        // The cameras it oriented (their observation lists are not empty).
        virtual std::vector<Camera*> getOrientedCameras() = 0;
        virtual CloudHandle getPointCloud() = 0;
    };
    using EngineFactory = std::function<std::unique_ptr<Engine>(
        const std::vector<Camera*>& cameras, const VeskCore::Settings* settings, VeskCore::ProgressBar* progress)>;

    ClusterMerger(const VeskCore::Settings* settings, VeskCore::ProgressBar* progress);
    ~ClusterMerger() = default;

    // A Miravel on the new cameras by default (MiravelMergeEngine); with an
    // empty factory every new photograph is merged one at a time.
    void setEngineFactory(EngineFactory factory) { mEngineFactory = std::move(factory); }

    // Size of camerasB on success; 0 when the merge is not possible (nothing
    // changes but keypoint signatures); -3 when the estimated similarity is
    // not invertible (nothing changes either).
    int mergeClusters(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                      const PairList& pairs, Eigen::MatrixXd& transformation);
    // Moves the second cluster into the first by a known similarity: size of
    // camerasB, or -3 (nothing moved) when it is not an invertible 4x4.
    int applyTransformation(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                            const Eigen::MatrixXd& transformation);
    // Camera ids of B above those of A; point ids likewise when both clouds
    // exist.
    void renumberIds(const CameraList& camerasA, const CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB);

    // Number of new cameras merged; merged ones are appended to cameras.
    int mergeCameras(CameraList& cameras, const CameraList& newCameras, CloudHandle cloud, const PairList& pairs);
    // Extracts E's keypoints from its photograph and resects it; 1 when it
    // was posed and appended to cameras.
    int mergeCamera(CameraList& cameras, Camera* e, CloudHandle cloud, const PairList& references);
    // The resection of E from the keypoints it holds (the extraction's
    // output); 0 deletes them.
    int orientCamera(CameraList& cameras, Camera* e, const PairList& references);

    // The names the workspace merge calls.
    int merge(CameraList& cameras, const CameraList& newCameras, CloudHandle cloud, const PairList& pairs)
    {
        return mergeCameras(cameras, newCameras, cloud, pairs);
    }
    // The similarity mergeByMatching would apply (B into A), without
    // moving or merging anything: the number of inliers, or what
    // mergeClusters returns on failure.
    int estimateByMatching(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                           const PairList& pairs, Eigen::MatrixXd& transformation);
    // As above; fused gets the tracks mergeByMatching would fuse: (point of
    // A, point of B), every point of B at most once.
    int estimateByMatching(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                           const PairList& pairs, Eigen::MatrixXd& transformation, TrackMatches& fused);
    int mergeByMatching(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                        const PairList& pairs, Eigen::MatrixXd& transformation)
    {
        return mergeClusters(camerasA, camerasB, cloudA, cloudB, pairs, transformation);
    }
    int mergeWithTransform(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                           const Eigen::MatrixXd& transformation)
    {
        return applyTransformation(camerasA, camerasB, cloudA, cloudB, transformation);
    }

    // Mutual matches of the track keypoints of a and b (logged).
    TrackMatches findCommonTracks(Camera* a, Camera* b) const;
    // Mutual matches of a's track keypoints and all keypoints of b (logged).
    KeypointMatches findTrackToKeypointMatches(Camera* a, Camera* b) const;

private:
    double squaredThreshold() const;
    // The inlier matches to fuse: the first match of a point of B wins.
    static TrackMatches fusedTracks(const TrackMatches& M, const std::vector<std::int32_t>& I);
    int estimate(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                 const PairList& pairs, TrackMatches& M, std::vector<std::int32_t>& I, Eigen::MatrixXd& transformation);

    const VeskCore::Settings* mSettings;
    VeskCore::ProgressBar* mProgress;
    EngineFactory mEngineFactory;
};

} // namespace DozuViD
