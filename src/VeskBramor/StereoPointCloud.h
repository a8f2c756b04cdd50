#pragma once
// The dense point cloud: main points (position, normal, colour, the cameras
// that see them with a weight) and densification points (position, colour,
// the index of their nearest main point), stored in levels so that a prefix
// covers the whole cloud evenly. The whole-cloud index names main points
// 0 .. N-1, then densification points N .. N+M-1. Densification positions
// are float offsets (QuantisedPositions), made in the main points' frame
// as the project file stores them; the writer re-expresses them when the
// main points changed since.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "VeskBramor/QuantisedPositions.h"
#include "VeskBramor/VolumePoint.h"
#include "edge-preserving-meshing/CloudVisibilityEntry.h"

namespace VeskCore {
class Settings;
}

namespace VeskBramor {

class StereoMesh;

class StereoPointCloud : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(StereoPointCloud)
public:
    // Camera index into the cloud's camera list and weight (255 = full).
    using VisibilityEntry = VeskQuillon::CloudVisibilityEntry;
    using VisibilityList = std::vector<VisibilityEntry>;
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;
    using Matrix3Xd = Eigen::Matrix<double, 3, Eigen::Dynamic>;
    using Matrix3Xf = Eigen::Matrix<float, 3, Eigen::Dynamic>;
    using Matrix3Xb = Eigen::Matrix<std::uint8_t, 3, Eigen::Dynamic>;

    // Tolerance comparisons of removeDuplicates.
    struct PointEqual {
        double tolerance;
        bool operator()(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const;
    };
    struct PointOrder {
        double tolerance;
        bool operator()(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const;
    };

    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

    StereoPointCloud();
    StereoPointCloud(const StereoPointCloud& other);
    // From imported model data: above the budget a well-spread subset stays
    // main and the rest become densification points. Missing colours are
    // white, missing normals (1, 0, 0). The average spacing is computed
    // when first asked for.
    StereoPointCloud(const Eigen::MatrixXd& positions, const ByteMatrix& colors, const Eigen::MatrixXf& normals,
                     std::uint32_t budget, const CameraList& cameras);
    // Positions whose visibility comes from a well-spread sample of at most
    // visibilitySampleSize of them: each point takes the list of its nearest
    // seen sample point.
    StereoPointCloud(const Eigen::MatrixXd& positions, CameraList cameras, const VeskCore::Settings* settings,
                     bool withColors, bool withNormals, std::uint32_t visibilitySampleSize);
    // Positions with one given list each: a point without entries becomes a
    // densification point. Colours and normals are taken when they fit the
    // main points, else computed from the cameras.
    StereoPointCloud(const Eigen::MatrixXd& positions, std::vector<VisibilityList> visibility, const CameraList& cameras,
                     const VeskCore::Settings* settings, const ByteMatrix& colors, const Eigen::MatrixXf& normals);
    // The vertices of a dense mesh with their normals and colours; with
    // withVisibility each vertex's cameras at full weight.
    StereoPointCloud(const StereoMesh& mesh, const VeskCore::Settings* settings, bool withVisibility);
    // Fused multi-view-stereo points: a point with observations is a main
    // point (scores clamped to [0, 1] become weights; cameras not in the
    // list are skipped), one without is a densification point.
    StereoPointCloud(const std::vector<VolumePoint>& points, const CameraList& cameras,
                     const VeskCore::Settings* settings, bool withColors, bool withNormals);
    StereoPointCloud& operator=(const StereoPointCloud&) = default;
    ~StereoPointCloud() override;

    // Object stream record (StereoPointCloudStream.cpp).
    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // The project file's dense-data block. The writer always writes layout
    // 3; the reader accepts layouts 0 to 3 and fails, leaving the cloud as
    // it was, on any other layout, a bad count, a short read or a parent
    // index that names no main point.
    bool loadDenseData(std::istream& input, int headerFlag, int layout);
    bool writeDenseData(std::ostream& output, int headerFlag, int layout) const;
    // Size of the block writeDenseData writes.
    std::uint64_t getDenseDataSize() const;

    // Data model.
    bool hasVisibility() const;
    CameraList getCameras() const { return mCameras; }
    void setSettings(const VeskCore::Settings* settings) { mSettings = settings; }
    const VeskCore::Settings* getSettings() const { return mSettings; }
    std::uint32_t getNumPoints() const { return static_cast<std::uint32_t>(mPositions.cols()); }
    std::uint32_t getNumDensificationPoints() const { return static_cast<std::uint32_t>(mDensificationPositions.cols()); }

    Matrix3Xd& positions() { return mPositions; }
    const Matrix3Xd& positions() const { return mPositions; }
    Matrix3Xf& normals() { return mNormals; }
    const Matrix3Xf& normals() const { return mNormals; }
    Matrix3Xb& colors() { return mColors; }
    const Matrix3Xb& colors() const { return mColors; }
    std::vector<VisibilityList>& visibility() { return mVisibility; }
    const std::vector<VisibilityList>& visibility() const { return mVisibility; }
    CameraList& cameras() { return mCameras; }
    const CameraList& cameras() const { return mCameras; }
    QuantisedPositions& densificationPositions() { return mDensificationPositions; }
    const QuantisedPositions& densificationPositions() const { return mDensificationPositions; }
    // Replaces the densification positions, held in the main points' frame
    // (their own without main points).
    void setDensificationPositions(const Matrix3Xd& positions);
    // The frame the dense block stores densification points in.
    QuantisedPositions::Frame mainFrame() const { return QuantisedPositions::frameOf(mPositions); }
    Matrix3Xb& densificationColors() { return mDensificationColors; }
    const Matrix3Xb& densificationColors() const { return mDensificationColors; }
    std::vector<std::int32_t>& densificationParents() { return mDensificationParents; }
    const std::vector<std::int32_t>& densificationParents() const { return mDensificationParents; }
    double& averageSpacingCache()
    {
        resolvePendingSpacing();
        return mAverageSpacing;
    }

    // Whole-cloud views and spacing.
    Matrix3Xd getAllPositions() const;
    Matrix3Xb getAllColors() const;
    Matrix3Xf getAllNormals() const;
    std::vector<float> getAllConfidences() const;
    std::vector<float> getConfidence() const;
    float getPointConfidence(std::uint32_t index) const;
    void getPosition(std::uint32_t index, double out[3]) const;
    void getColor(std::uint32_t index, std::uint8_t out[3]) const;
    std::vector<std::int32_t> getDensificationValues() const { return mDensificationParents; }
    double getAverageSpacing();
    void computeAverageSpacing();

    // Visibility of the main points from the cameras, by hidden-point
    // removal; with removeInvisible the unseen main points are deleted.
    void computeVisibility(bool removeInvisible);
    // Volume of the closed surface reconstructed from at most maxPoints main
    // points; the surface's vertices and its triangles (3 indices each).
    // 0, with nothing written, without visibility.
    double computeVolume(Eigen::MatrixXd& vertices, Eigen::VectorXi& triangles, bool useShapeFromSilhouette,
                         std::uint32_t maxPoints);

    // Colours from the photographs of the cameras that see each point (the
    // mean of the valid samples; a point with none keeps its colour), and
    // normals from the nearest neighbours turned towards the cameras.
    void computeColors();
    void computeNormals(int neighbourCount);
    // The normals computeNormals would set (from neighbourCount neighbours,
    // 30 below 3), without setting them.
    Matrix3Xf estimateNormals(int neighbourCount) const;

    // Densification points sampled on the surface reconstructed from the
    // main points, up to targetCount points in all; false, with nothing
    // changed, without visibility or when the cloud is that large already.
    bool densify(std::uint32_t targetCount, bool useShapeFromSilhouette);
    // Well-spread seeds seen by the given cameras become the main points,
    // every other point a densification point. False, with nothing changed,
    // when the seeds get no valid visibility.
    bool makeStructured(const CameraList& cameras, bool computeColors, bool computeNormals, std::uint32_t seedPoints,
                        bool bubbleView);

    // Decimation to a total count (densification points first), to a count
    // over the whole cloud by confidence, to a grid step, to an octree size.
    void decimate(std::uint32_t targetCount);
    void decimateWeighted(std::uint32_t targetCount);
    void decimateByDistance(double distance);
    void decimateByOctree(std::int32_t octreeSize);
    // Other names the filters and drivers use.
    void decimateWithOctree(std::uint32_t targetCount) { decimateWeighted(targetCount); }
    void decimateByOctreeSize(std::int32_t octreeSize) { decimateByOctree(octreeSize); }

    // Moves of the points and normals; the cameras are not moved.
    void rotate(double ax, double ay, double az, double angle);
    void rotateAroundPoint(double cx, double cy, double cz, double ax, double ay, double az, double angle);
    void scale(double sx, double sy, double sz);
    void translate(double dx, double dy, double dz);
    void transform(const Eigen::Matrix4d& T);

    // Export files; false, with the file removed, when it cannot be written.
    bool exportToPly(const std::string& path, bool colours, bool normals, bool binary) const;
    bool writePly(const std::string& path, bool colours, bool normals, bool binary) const
    {
        return exportToPly(path, colours, normals, binary);
    }
    // base + ".bin" and base + "-ex.bin", base = path without ".ply".
    bool exportToFile(const std::string& path) const;
    bool exportToText(const std::string& path, bool colours, bool normals, bool header) const;
    bool exportToPts(const std::string& path, bool colours) const;

    // Editing and reindexing (StereoPointCloudEditing.cpp). Without
    // parents each densification point's parent is its nearest main point.
    void reindex();
    void reindex(std::vector<std::int32_t> parents);
    void updateDensificationParents(bool onlyNew);
    void addPoints(const Matrix3Xd& positions, const Matrix3Xf& normals, const Matrix3Xb& colors,
                   const std::vector<VisibilityList>& visibility, const CameraList& cameras,
                   const QuantisedPositions& densificationPositions, const Matrix3Xb& densificationColors, bool merge);
    void removePoints(const std::vector<std::uint8_t>& mask);
    void removeDuplicates();
    void setCameras(const CameraList& cameras, const std::vector<VisibilityList>& visibility);
    void setPosition(std::uint32_t index, double x, double y, double z);
    void setColor(std::uint32_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void setNormal(std::uint32_t index, float x, float y, float z);

private:
    void applyLoadedConfidences();
    // Computes the spacing a load left pending before anything reads or
    // changes the cached value.
    void resolvePendingSpacing()
    {
        if (mSpacingPending)
            computeAverageSpacing();
    }
    void rebuildFromWholeCloudIndices(const std::vector<std::uint64_t>& kept);
    // Keeps count main points, the a-th being the one at indexOf(a), with
    // their normals, colours and visibility lists; the densification points
    // are left as they are.
    void keepMainPoints(Eigen::Index count, const std::function<Eigen::Index(Eigen::Index)>& indexOf);

    Matrix3Xd mPositions;
    Matrix3Xf mNormals;
    Matrix3Xb mColors;
    std::vector<VisibilityList> mVisibility;
    CameraList mCameras;
    QuantisedPositions mDensificationPositions;
    Matrix3Xb mDensificationColors;
    std::vector<std::int32_t> mDensificationParents;
    const VeskCore::Settings* mSettings = nullptr;
    double mAverageSpacing = 0.0;
    // A loaded record without a spacing: computed on first use, not on load.
    bool mSpacingPending = false;

    // Link-time state of a load of the oldest layouts: the camera named by
    // each visibility entry, the confidences and the entry count per list.
    std::vector<std::vector<DozuViD::Camera*>> mLoadedEntryCameras;
    std::vector<float> mLoadedConfidence;
    std::vector<std::int32_t> mLoadedCounts;
    // The main point count as saved when linking moved unseen main points
    // into the densification points; the dense block read after it names
    // parents by the saved count and joins the moved points. -1: no move.
    std::int64_t mMainCountAsSaved = -1;
};

} // namespace VeskBramor

VESK_REGISTER_PERSISTENT(VeskBramor::StereoPointCloud, VeskBramor_StereoPointCloud)
