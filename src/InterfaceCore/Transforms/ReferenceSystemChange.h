#pragma once
// The similarity that carries a project from one coordinate system into
// another: sample points around the project's points (their horizontal box,
// grown to at least 10 units, its corners and centre at the mean height and
// the centre 10 units above) are converted through latitude and longitude,
// heights kept, and the similarity fitted to them (VeskCore::Absolute). A
// change from or to local coordinates moves nothing: it only names the
// system. The ground is (x, y) with Z up and (x, -z) with Y up.
#include <QString>

#include <Eigen/Core>

struct ReferenceSystemChangeResult {
    bool ok = false;
    QString message; // why not, when not ok
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    double scale = 1.0; // of the matrix's upper-left block
    double rms = 0.0;   // of the fit at the sample points, in the target's unit
};

class ReferenceSystemChange {
public:
    // points: 3 x N in the source system (N may be 0 for local changes).
    static ReferenceSystemChangeResult compute(const QString& sourceWkt, const QString& targetWkt,
                                               const Eigen::Matrix3Xd& points, bool upIsY);
};
