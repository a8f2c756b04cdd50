#pragma once
// One 3-D point of the sparse cloud (one track): position, colour, the
// cameras that see it with its image position in each, its positions in the
// frames of view clusters, and the keypoints of the track, which it owns.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include <Eigen/Core>

#include "VeskCore/ObjectSystems/Object.h"

namespace DozuViD {
class Point;
}
namespace VeskCore {
template <>
Object* makeAndLoad<DozuViD::Point>(InStream& stream);
} // namespace VeskCore

namespace DozuViD {

class Camera;
class FeaturePointFrame;
class ViewCluster;

// Orders cameras by their ids, so two cameras with one id share an entry.
struct CameraIdLess {
    bool operator()(const Camera* a, const Camera* b) const;
};

class Point : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(Point)
public:
    struct LoadingTag {};
    using ObservationMap = std::map<Camera*, Eigen::MatrixXd, CameraIdLess>;
    using ClusterPositionMap = std::map<ViewCluster*, Eigen::MatrixXd>;
    using CameraSet = std::set<Camera*>;
    using FeaturePointList = std::list<FeaturePointFrame*>;

    // A 3 x 1 position for the creator to set, colour (0, 0, 0) and a new id.
    Point();
    // Used by the factory only: empty position, id -1.
    explicit Point(LoadingTag);
    // Copies everything but the keypoints, which keep their single owner:
    // move them with takeFeaturePoints.
    Point(const Point& other);
    Point& operator=(const Point&) = delete;
    ~Point() override;

    static Object* createFromStream(VeskCore::InStream& stream);

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    std::int32_t getId() const { return mId; }
    std::int32_t getIndex() const { return mId; }
    void setId(std::int32_t id) { mId = id; }
    void assignNewId();

    Eigen::MatrixXd& getPosition() { return mPosition; }
    const Eigen::MatrixXd& getPosition() const { return mPosition; }
    void setPosition(double x, double y, double z);
    const unsigned char* getColor() const { return mColor; }
    void setColor(int r, int g, int b);
    float getScalar() const { return mScalar; }
    void setScalar(float value) { mScalar = value; }

    CameraSet& getCameras() { return mCameras; }
    const CameraSet& getCameras() const { return mCameras; }
    void addCamera(Camera* camera) { mCameras.insert(camera); }
    std::size_t removeCamera(Camera* camera) { return mCameras.erase(camera); }
    bool hasCamera(const Camera* camera) const;

    ObservationMap& getObservations() { return mObservations; }
    const ObservationMap& getObservations() const { return mObservations; }
    bool getObservation(const Camera* camera, Eigen::MatrixXd& out) const;
    bool getObservation(const Camera* camera, Eigen::Vector2d& out) const;
    bool hasObservation(const Camera* camera) const;
    void addObservation(Camera* camera, const Eigen::MatrixXd& position);
    void removeObservation(const Camera* camera);
    void clearObservations() { mObservations.clear(); }

    bool getClusterPosition(ViewCluster* cluster, Eigen::MatrixXd& out) const;
    bool hasClusterPosition(ViewCluster* cluster) const { return mClusterPositions.count(cluster) != 0; }
    void setClusterPosition(ViewCluster* cluster, const Eigen::MatrixXd& position);
    void removeClusterPosition(ViewCluster* cluster) { mClusterPositions.erase(cluster); }
    void clearClusterPositions() { mClusterPositions.clear(); }
    // Empties the cluster positions and prunes the keypoints.
    void resetClusterData();
    void releaseClusterData() { resetClusterData(); }

    FeaturePointList& getFeaturePoints() { return mFeaturePoints; }
    const FeaturePointList& getFeaturePoints() const { return mFeaturePoints; }
    // Takes ownership (from any other point that held it; a keypoint already
    // in the list is not added twice) and records its observation.
    void addFeaturePoint(FeaturePointFrame* featurePoint);
    // Moves every keypoint of other into this point's list.
    void takeFeaturePoints(Point& other);
    // Deletes the keypoints whose camera is not in the camera set.
    void pruneFeaturePoints();
    // Deletes every keypoint.
    void deleteFeaturePoints();

private:
    void detachFeaturePoint(FeaturePointFrame* featurePoint);

    Eigen::MatrixXd mPosition;
    unsigned char mColor[3];
    float mScalar;
    CameraSet mCameras;
    FeaturePointList mFeaturePoints;
    ClusterPositionMap mClusterPositions;
    ObservationMap mObservations;
    std::int32_t mId;
};

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::Point, DozuViD_Point)
