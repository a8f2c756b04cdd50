#pragma once
// A camera flight in doubles: key frames of world position and orientation
// on a timeline of a given length, played by adding time. Linear flights
// interpolate the position linearly and the orientation by a normalised
// linear blend along the shorter arc, as OGRE's linear node tracks do.
// Spline flights follow OGRE's spline node tracks: the position on a
// Catmull-Rom curve through the key frames (Hermite segments, tangents half
// the chord between the neighbours, at the ends half the chord to the one
// neighbour, closed when the first and last positions are equal), the
// orientation by spherical quadrangle interpolation (squad) with Shoemake's
// tangents, taking the shorter arc between key frames. Without looping the
// time stays within [0, length] and the flight has ended at its length;
// with looping it wraps.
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

    enum class Interpolation { Linear, Spline };

    // A negative or undefined length counts as 0.
    explicit CameraAnimation(double length, bool loop = false, Interpolation interpolation = Interpolation::Linear);

    // Key frames are kept in time order; one at the time of another
    // replaces it.
    void addKeyFrame(double time, const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation);
    const std::vector<KeyFrame>& keyFrames() const { return mKeyFrames; }

    double length() const { return mLength; }
    bool loop() const { return mLoop; }
    Interpolation interpolation() const { return mInterpolation; }
    void setLoop(bool loop) { mLoop = loop; }
    double timePosition() const { return mTime; }
    void setTimePosition(double time);
    void addTime(double seconds) { setTimePosition(mTime + seconds); }
    bool hasEnded() const { return !mLoop && mTime >= mLength; }

    // The pose at the current time; the origin and identity without key
    // frames.
    Eigen::Vector3d position() const;
    Eigen::Quaterniond orientation() const;
    // The position at any time of the timeline (clamped or wrapped as the
    // current time is), leaving the current time alone.
    Eigen::Vector3d positionAt(double time) const;

    // OGRE's spherical blend from p (t = 0) to q (t = 1) without choosing
    // the shorter arc; nearly equal (or opposite) ends blend linearly.
    static Eigen::Quaterniond slerpLongWay(double t, const Eigen::Quaterniond& p, const Eigen::Quaterniond& q);
    // The same along the shorter arc (q negated when p . q < 0).
    static Eigen::Quaterniond slerpShortWay(double t, const Eigen::Quaterniond& p, const Eigen::Quaterniond& q);

private:
    // The time as the timeline holds it: wrapped or clamped.
    double timelineTime(double time) const;
    // The index of the key frame at or before the time and the fraction
    // towards the next one (0 at a key frame and outside the key frames).
    void segment(double time, std::size_t& from, double& fraction) const;
    Eigen::Vector3d splinePosition(std::size_t from, double fraction) const;
    Eigen::Quaterniond splineOrientation(std::size_t from, double fraction) const;
    // The Catmull-Rom and squad tangents at key frame i.
    Eigen::Vector3d positionTangent(std::size_t i) const;
    Eigen::Quaterniond orientationTangent(std::size_t i) const;
    bool isClosed() const;

    std::vector<KeyFrame> mKeyFrames;
    double mLength;
    bool mLoop;
    Interpolation mInterpolation;
    double mTime = 0.0;
};
