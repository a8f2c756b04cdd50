#pragma once
// A camera flight in doubles: key frames of world position and orientation
// on a timeline of a given length, played by adding time. Between key
// frames the position is interpolated linearly and the orientation by a
// normalised linear blend along the shorter arc, as OGRE's linear node
// tracks do. Without looping the time stays within [0, length] and the
// flight has ended at its length; with looping it wraps.
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

class CameraAnimation {
public:
    struct KeyFrame {
        double time;
        Eigen::Vector3d position;
        Eigen::Quaterniond orientation;
    };

    // A negative or undefined length counts as 0.
    explicit CameraAnimation(double length, bool loop = false);

    // Key frames are kept in time order; one at the time of another
    // replaces it.
    void addKeyFrame(double time, const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation);
    const std::vector<KeyFrame>& keyFrames() const { return mKeyFrames; }

    double length() const { return mLength; }
    bool loop() const { return mLoop; }
    void setLoop(bool loop) { mLoop = loop; }
    double timePosition() const { return mTime; }
    void setTimePosition(double time);
    void addTime(double seconds) { setTimePosition(mTime + seconds); }
    bool hasEnded() const { return !mLoop && mTime >= mLength; }

    // The pose at the current time; the origin and identity without key
    // frames.
    Eigen::Vector3d position() const;
    Eigen::Quaterniond orientation() const;

    // OGRE's spherical blend from p (t = 0) to q (t = 1) without choosing
    // the shorter arc; nearly equal (or opposite) ends blend linearly.
    static Eigen::Quaterniond slerpLongWay(double t, const Eigen::Quaterniond& p, const Eigen::Quaterniond& q);

private:
    // The key frames around the current time and the fraction between them.
    void segment(const KeyFrame*& from, const KeyFrame*& to, double& fraction) const;

    std::vector<KeyFrame> mKeyFrames;
    double mLength;
    bool mLoop;
    double mTime = 0.0;
};
