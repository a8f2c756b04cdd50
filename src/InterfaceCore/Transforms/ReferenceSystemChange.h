#pragma once
// The change that carries a project from one coordinate system into
// another: the exact conversion of a point (through GPS latitude, longitude
// and height, PROJ's datum transformation and each system's unit), and the
// similarity fitted to it (VeskCore::Absolute) at sample points around the
// project's positions (their horizontal box, grown to at least 10 units,
// its corners and centre at the middle height and the centre 10 units
// above), which turns orientations and the view. A change from or to local
// coordinates moves nothing: it only names the system. Positions outside
// the target's area of use give a warning. The ground is
// (x, y) with Z up and (x, -z) with Y up.
#include <functional>

#include <QString>

#include <Eigen/Core>

struct ReferenceSystemChangeResult {
    bool ok = false;
    QString message; // why not, when not ok
    // When ok: the positions that lie outside the target's area of use,
    // as a warning (empty when none).
    QString warning;
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    double scale = 1.0; // of the matrix's upper-left block
    double rms = 0.0;   // of the fit at the sample points, in the target's unit
    // A world point's place in the target (unset for a change that only
    // names the system).
    std::function<Eigen::Vector3d(const Eigen::Vector3d&)> map;
};

class ReferenceSystemChange {
public:
    // points: 3 x N in the source system (N may be 0 for local changes);
    // columns not finite (positions not known) are left out.
    static ReferenceSystemChangeResult compute(const QString& sourceWkt, const QString& targetWkt,
                                               const Eigen::Matrix3Xd& points, bool upIsY);
};
