#pragma once
// The sparse point cloud: the ordered points it owns, a bounding box, the
// engine's mean reprojection error and a mean point radius; its descriptors
// block and its small exchange files.
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/Math/AABB.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class PointCloud;
}
namespace VeskCore {
template <>
Object* makeAndLoad<DozuViD::PointCloud>(InStream& stream);
} // namespace VeskCore

namespace DozuViD {

class Camera;
class Point;

class PointCloud : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(PointCloud)
public:
    struct LoadingTag {};
    using CameraList = std::vector<VeskCore::Pointer0<Camera>>;

    // No points, box (-1, -1, -1) to (1, 1, 1).
    PointCloud();
    explicit PointCloud(LoadingTag);
    PointCloud(const PointCloud&) = delete;
    PointCloud& operator=(const PointCloud&) = delete;
    ~PointCloud() override;

    static Object* createFromStream(VeskCore::InStream& stream);

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // Point list; removing never destroys a point.
    std::vector<Point*>& getPoints() { return mPoints; }
    const std::vector<Point*>& getPoints() const { return mPoints; }
    std::size_t size() const { return mPoints.size(); }
    Point* getPoint(std::uint32_t index) const;
    std::uint32_t indexOfPoint(const Point* point) const;
    std::uint32_t addPoint(Point* point);
    std::uint32_t appendPoints(const std::vector<Point*>& points);
    std::uint32_t addPoints(const std::vector<Point*>& points) { return appendPoints(points); }
    void setPoints(const std::vector<Point*>& points) { mPoints = points; }
    void clearPoints() { mPoints.clear(); }
    bool removePoint(Point* point);
    bool removePointAt(std::uint32_t index);
    // Keeps the points whose flag is 0; false without change when the
    // lengths differ.
    bool removePoints(const std::vector<char>& flags);
    bool removePointsByMask(const std::vector<char>& flags) { return removePoints(flags); }
    std::vector<Point*> findNearestPoints(const std::vector<Eigen::Vector3d>& queries) const;

    bool hasFeaturePointsForAllCameras() const;
    void releaseFeaturePoints();

    VeskCore::AABB& getBoundingBox() { return mBoundingBox; }
    const VeskCore::AABB& getBoundingBox() const { return mBoundingBox; }
    void computeBoundingBox(const Eigen::MatrixXd& rotation, int robust, float margin);
    void computeBoundingBoxInCameras(const std::vector<Camera*>& cameras, const Eigen::MatrixXd& rotation);
    double getReprojectionError() const { return mReprojectionError; }
    void setReprojectionError(double error) { mReprojectionError = error; }
    // Mean pixel distance between the observations and the projections of
    // the points, over the observations in each point's cameras; stored and
    // returned.
    double computeReprojectionError();
    void computeMeanPointRadius();
    double getMeanPointRadius();
    double meanPointRadius() { return getMeanPointRadius(); }
    // Mean distance to the nearest other point: twice the mean radius.
    double getAverageSpacing() { return 2.0 * getMeanPointRadius(); }

    void transform(const Eigen::MatrixXd& M, bool updateBox);
    void translate(double dx, double dy, double dz, bool updateBox);
    void rotate(double ax, double ay, double az, double angle, bool updateBox);
    void rotateAbout(double cx, double cy, double cz, double ax, double ay, double az, double angle, bool updateBox);
    void scale(double sx, double sy, double sz);

    // Descriptors block payload. The writer releases the keypoints from
    // memory only when it wrote all of them; the reader changes nothing
    // unless the whole payload is valid.
    bool savePointsDescriptors(const CameraList& cameras, std::ostream& out);
    bool savePointsDescriptors(const CameraList& cameras, std::ostream& out, std::int64_t headerVersion,
                               std::int64_t payloadVersion)
    {
        return savePointsDescriptors(cameras, out);
    }
    bool loadPointsDescriptors(const CameraList& cameras, std::istream& in);
    bool loadPointsDescriptors(const CameraList& cameras, std::istream& in, std::int64_t headerVersion,
                               std::int64_t payloadVersion)
    {
        return loadPointsDescriptors(cameras, in);
    }

    // Files.
    static VeskCore::Pointer0<PointCloud> importPly(const std::string& path);
    static VeskCore::Pointer0<PointCloud> importPlyFile(const std::string& path);
    static VeskCore::Pointer0<PointCloud> readPly(const std::string& path) { return importPlyFile(path); }
    static bool loadVisibility(const std::string& path, PointCloud& cloud, const CameraList& cameras);
    static bool loadVisibilityLegacy(const std::string& path, PointCloud& cloud, const CameraList& cameras);
    bool exportPly(const std::string& path) const;
    int exportText(const std::string& path) const;
    bool exportBinaryPositions(const std::string& path) const;

private:
    friend class ReconstructionCopy;
    void computeBox(const std::vector<Point*>& list, const Eigen::MatrixXd& rotation, int robust, float margin);

    VeskCore::AABB mBoundingBox;
    std::vector<Point*> mPoints;
    double mReprojectionError;
    double mMeanPointRadius;
};

// One line of a text file without its line end ("\n" or "\r\n"); empty at
// the end of the file.
std::string& readTextLine(std::string& line, std::FILE* file);

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::PointCloud, DozuViD_PointCloud)
