#pragma once
// The facade through which the engine drivers run the dense stages: it
// holds the cameras, the sparse cloud and the stage results, moves the
// scene into the frame of the reconstruction box and back, and carries the
// abort and pause flags to the stage objects.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Math/OrientedBox.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}
namespace VeskBramor {
class MultiViewStereo;
struct PoissonMeshingContext;
struct SharpMeshingContext;
struct VolumePoint;
} // namespace VeskBramor

class BramorEngine {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Moves the scene into a box frame for its lifetime; the destructor
    // restores every camera, sparse point and the sparse bounding box, also
    // when a stage leaves by an exception.
    class BoxFrame {
    public:
        BoxFrame(BramorEngine& engine, const VeskCore::OrientedBox& box);
        ~BoxFrame();
        BoxFrame(const BoxFrame&) = delete;
        BoxFrame& operator=(const BoxFrame&) = delete;

    private:
        BramorEngine& mEngine;
        VeskCore::AABB mSavedBox;
        bool mHasCloud;
    };

    // Multi-view-stereo stage.
    BramorEngine(VeskCore::Settings* settings, const CameraList& cameras,
                 const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud);
    // Meshing stage: the dense cloud and whether it came from shape from
    // silhouette.
    BramorEngine(VeskCore::Settings* settings, const CameraList& cameras,
                 const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                 const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& denseCloud, bool fromSilhouette);
    // Texturing stage: the mesh to texture and whether its cloud came from
    // shape from silhouette.
    BramorEngine(VeskCore::Settings* settings, const CameraList& cameras,
                 const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh, bool fromSilhouette);
    ~BramorEngine();
    BramorEngine(const BramorEngine&) = delete;
    BramorEngine& operator=(const BramorEngine&) = delete;

    // Saves the sparse positions and the camera poses, then translates by t
    // and rotates by (axis, angle) the sparse cloud and every camera.
    void transformScene(const Eigen::Vector3d& translation, const Eigen::Vector4d& rotation);
    // Puts the saved sparse positions and camera poses back.
    void restoreScene();
    // World point p in the box frame: R(axis, -angle) (p - center).
    static Eigen::Vector3d toBoxFrame(const VeskCore::OrientedBox& box, const Eigen::Vector3d& p);
    // A dense cloud built in the box frame, back in world coordinates
    // (rotation by +angle, then translation by +center; points only).
    static void cloudToWorld(VeskBramor::StereoPointCloud& cloud, const VeskCore::OrientedBox& box);

    // Also reach the multi-view stereo object of a running stage.
    void abort();
    bool isAborted() const { return mAborted; }
    void pause();
    void resume();
    bool isPaused() const { return mPaused; }
    // Flag addresses for the stage objects.
    const std::atomic<bool>* abortFlag() const { return &mAborted; }
    const std::atomic<bool>* pauseFlag() const { return &mPaused; }

    VeskBramor::StereoPointCloud* getStereoPointCloud() const { return mStereoPointCloud.get(); }
    VeskBramor::StereoPointCloud* stereoPointCloud() const { return getStereoPointCloud(); }
    bool isStereoPointCloudReady() const { return mStereoPointCloudReady; }
    CameraList getCameras() const { return mCameras; }
    DozuViD::PointCloud* getPointCloud() const { return mPointCloud.get(); }
    VeskCore::Settings* getSettings() const { return mSettings; }

    // The meshing drivers. Both fill `vertices` (3 x V) and `triangles`
    // (3T indices, triangle after triangle) and return true on success;
    // after an abort or a failure they return false and leave both outputs
    // untouched. Between their stages they advance the progress with
    // "Mesh Computation", wait while the pause flag is set and test the
    // abort flag.
    // Screened Poisson reconstruction of the cloud's oriented points.
    // With a summary, their stages (times and counts) are added to it and
    // the mesher's failure text becomes its message.
    static bool runScreenedPoisson(const VeskBramor::PoissonMeshingContext& context, Eigen::MatrixXd& vertices,
                                   Eigen::VectorXi& triangles, const std::atomic<bool>* abortFlag,
                                   const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress,
                                   VeskCore::RunSummary* summary = nullptr);
    // The edge-preserving reconstruction from the points, the camera
    // centres and the visibility (every weight taken as 1); `joggle` makes
    // the tetrahedralization joggle its input.
    static bool runSharpReconstruction(const VeskBramor::SharpMeshingContext& context, Eigen::MatrixXd& vertices,
                                       Eigen::VectorXi& triangles, bool joggle, const std::atomic<bool>* abortFlag,
                                       const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress,
                                       VeskCore::RunSummary* summary = nullptr);

    // The multi-view-stereo stage: the depth maps of every camera, then
    // their fusion into the dense cloud, in the frame of the box (the
    // scene is restored afterwards, the cloud comes back in world
    // coordinates) or as the scene stands. With Stereo/UseShapeFromSilhouette
    // the visual hull is the cloud; with
    // Stereo/UseShapeFromSilhouetteForInitialization it seeds the depth maps.
    bool runMultiViewStereo(const VeskCore::OrientedBox& box, VeskCore::ProgressBar* progress, bool withColors,
                            bool withNormals);
    bool runMultiViewStereo(VeskCore::ProgressBar* progress, bool withColors, bool withNormals);
    // The two steps on their own: depth maps of some cameras (kept in the
    // temporary folder), and the fusion of every camera's depth maps.
    bool computeDepthMaps(const std::vector<std::uint64_t>& cameraIndices, const VeskCore::OrientedBox& box,
                          VeskCore::ProgressBar* progress);
    bool computeDepthMaps(const std::vector<std::uint64_t>& cameraIndices, VeskCore::ProgressBar* progress);
    bool computeDepthMaps(std::uint64_t cameraIndex, const VeskCore::OrientedBox& box, VeskCore::ProgressBar* progress);
    bool computeDepthMaps(std::uint64_t cameraIndex, VeskCore::ProgressBar* progress);
    bool finalizeMultiViewStereo(const VeskCore::OrientedBox& box, VeskCore::ProgressBar* progress, bool withColors,
                                 bool withNormals);
    bool finalizeMultiViewStereo(VeskCore::ProgressBar* progress, bool withColors, bool withNormals);
    // The dense cloud of fused points: a point with cameras of the list is a
    // main point (weight = score clamped to [0, 1] x 255), one without a
    // densification point.
    static VeskCore::Pointer0<VeskBramor::StereoPointCloud>
    cloudFromStereoPoints(const std::vector<VeskBramor::VolumePoint>& points, const CameraList& cameras,
                          const VeskCore::Settings* settings, bool withColors, bool withNormals);

    // The meshing stage on the dense cloud: screened Poisson (usePoisson), on
    // normals from Surface/KNNormal neighbours (the cloud keeps its own), or
    // the edge-preserving mesher, long edges trimmed by the Surface setting
    // EdgeLengthTrimScale, then the dense mesh with normals, visibility,
    // colours when asked and its unseen vertices removed, cropped to the
    // sparse cloud's bounding box. False, with no mesh, after an abort or a
    // failure of the mesher. The region is not used: the dense cloud is
    // already in world coordinates.
    bool runMeshing(const VeskCore::OrientedBox& region, VeskCore::ProgressBar* progress, bool usePoisson,
                    bool computeColors);
    VeskCore::Pointer0<VeskBramor::StereoMesh> getStereoMesh() const { return mStereoMesh; }

    // The texturing stage: the mesh (resampled on a copy to at most
    // Texture/MaxNumberOfVertices vertices when that is above 0) textured
    // from the cameras. False, with no textured mesh, without a mesh, after
    // an abort or a failure.
    bool runTexturing(VeskCore::ProgressBar* progress);
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> getStereoTexturedMesh() const { return mStereoTexturedMesh; }
    bool isStereoTexturedMeshReady() const { return mStereoTexturedMeshReady; }

    // The last runMultiViewStereo, runMeshing or runTexturing ("Dense
    // cloud", "Mesh", "Texture"): termination, the line for the user, and
    // the stages with their times and counts; beside their bool results.
    const VeskCore::RunSummary& summary() const { return mSummary; }

    // The engine's own defaults of the Stereo, Surface and Texture groups.
    static void setDefaultDenseSettings(VeskCore::Settings* settings);

private:
    // The stage's multi-view stereo object, which abort, pause and resume
    // reach from other threads.
    void setStageStereo(VeskBramor::MultiViewStereo* stereo);
    // Ends the summary of a run: aborted, failed with the text, or success.
    bool endSummary(bool ok, const std::string& failure, const std::string& success);

    VeskCore::Settings* mSettings;
    CameraList mCameras;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mStereoPointCloud;
    VeskCore::Pointer0<DozuViD::PointCloud> mPointCloud;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mStereoMesh;
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mStereoTexturedMesh;
    bool mStereoPointCloudReady = false;
    bool mStereoTexturedMeshReady = false;
    std::atomic<bool> mAborted{false};
    std::atomic<bool> mPaused{false};
    std::mutex mStageMutex;
    VeskBramor::MultiViewStereo* mMultiViewStereo = nullptr;
    bool mFromSilhouette = false;
    VeskCore::RunSummary mSummary;
    // The last depth-map phase's step times as summary counts (milliseconds).
    std::vector<std::pair<std::string, std::int64_t>> mDepthMapCounts;
    std::vector<Eigen::Vector3d> mSavedPointPositions;
    std::vector<Eigen::MatrixXd> mSavedCameraProjections;
    std::vector<Eigen::MatrixXd> mSavedCameraRotations;
    std::vector<Eigen::VectorXd> mSavedCameraTranslations;
};
