#pragma once
// What is known about one pair of photographs: the two cameras (the one with
// the larger run index first), the fundamental matrix and homography of the
// pair with their GRIC scores, the match (or inlier) count, the rejected
// mark of geometric verification, the tracks seen in both views and the
// clustering distance. Cameras and points are borrowed.
#include <cstdint>
#include <list>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace DozuViD {

class Camera;
class Point;

class ViewMatch : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(ViewMatch)
public:
    // The factory's record: empty 0x0 matrices, no cameras, no settings.
    ViewMatch();
    ViewMatch(Camera* a, Camera* b, const VeskCore::Settings* settings);
    ~ViewMatch() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    VeskCore::Pointer0<Camera> getFirstCamera() const { return VeskCore::Pointer0<Camera>(mFirstCamera); }
    VeskCore::Pointer0<Camera> getSecondCamera() const { return VeskCore::Pointer0<Camera>(mSecondCamera); }
    Camera* firstCamera() const { return mFirstCamera; }
    Camera* secondCamera() const { return mSecondCamera; }

    void addPoint(Point* point) { mPoints.push_back(point); }
    const std::list<Point*>& getPoints() const { return mPoints; }
    std::list<Point*>& getPoints() { return mPoints; }

    Eigen::MatrixXd& getFundamentalMatrix() { return mFundamentalMatrix; }
    const Eigen::MatrixXd& getFundamentalMatrix() const { return mFundamentalMatrix; }
    Eigen::MatrixXd& getHomography() { return mHomography; }
    const Eigen::MatrixXd& getHomography() const { return mHomography; }
    void setFundamentalMatrix(const Eigen::MatrixXd& F) { mFundamentalMatrix = F; }
    void setHomography(const Eigen::MatrixXd& H) { mHomography = H; }

    double getFundamentalGric() const { return mFundamentalGric; }
    void setFundamentalGric(double gric) { mFundamentalGric = gric; }
    double getHomographyGric() const { return mHomographyGric; }
    void setHomographyGric(double gric) { mHomographyGric = gric; }
    std::int32_t getMatchCount() const { return mMatchCount; }
    void setMatchCount(std::int32_t count) { mMatchCount = count; }

    void setRejected() { mRejected = true; }
    void clearRejected() { mRejected = false; }
    bool isAccepted() const { return !mRejected; }

    // 1 / (2 n) for n >= 3 shared tracks; otherwise unchanged.
    void updateDistance();
    double getDistance() const { return mDistance; }

    // True unless GricRatio (Miravel; 1.02 without a store) is strictly
    // greater than homographyGric / fundamentalGric.
    bool isFundamentalPreferred() const;

    // Pose of the second camera with the first at [I | 0] (x_2 = R x_1 + t),
    // from the tracks both cameras observe and at least three cameras see:
    // a fundamental matrix of at most 1500 of them (shuffled by an MT19937
    // seeded with 0 when more than 200), the relative pose (R and a unit t
    // are written here: the best supported of the motion of that matrix and
    // those of a robust five-point essential matrix and of a robust
    // homography of the calibrated pair), the tracks in front of both cameras without
    // X84 outliers (at most 500), a two-view bundle adjustment with camera 1
    // held, and a final filter: squared error below threshold^2 and rays
    // more than 0.5 degrees apart. Returns the number of tracks that pass,
    // or 0 on failure (autocalibrated or missing calibration, any stage
    // below minInliers); R and t then hold that relative pose if it was
    // found. Reads the record, its cameras and points and
    // changes none of them, so pairs may run at once.
    std::int32_t computeRelativeOrientation(Eigen::Matrix3d& R, Eigen::Vector3d& t, std::int32_t minInliers,
                                            double threshold) const;
    std::int32_t computeRelativePose(Eigen::Matrix3d& R, Eigen::Vector3d& t, std::int32_t minInliers,
                                     double threshold) const
    {
        return computeRelativeOrientation(R, t, minInliers, threshold);
    }

    const VeskCore::Settings* getSettings() const { return mSettings; }
    void setSettings(const VeskCore::Settings* settings) { mSettings = settings; }

private:
    std::list<Point*> mPoints;
    Eigen::MatrixXd mFundamentalMatrix;
    Eigen::MatrixXd mHomography;
    double mHomographyGric = 0.0;
    double mFundamentalGric = 0.0;
    Camera* mFirstCamera = nullptr;
    Camera* mSecondCamera = nullptr;
    double mDistance;
    bool mRejected = false;
    std::int32_t mMatchCount = 0;
    const VeskCore::Settings* mSettings = nullptr;
};

// The tracks of the view matches, each once, by ascending index.
std::vector<Point*> distinctTracks(const std::vector<VeskCore::Pointer0<ViewMatch>>& viewMatches);

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::ViewMatch, DozuViD_ViewMatch)
