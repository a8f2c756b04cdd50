/*
 * Works out in stages how a project moves between two coordinate systems, and returns with a
 * message at the first stage that fails. compute checks both systems, gathers the known positions,
 * sets up the exact point conversion, fits one matrix to converted samples, and measures how far
 * the two differ. The box of samples is laid out in ground axes, while the conversion and the fit
 * take and give world axes.
 */
#include "InterfaceCore/Transforms/ReferenceSystemChange.h"

#include <cmath>
#include <string>
#include <vector>

#include <Eigen/LU>
#include <QCoreApplication>

#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "Output/WktParser.h"
#include "VeskCore/Math/Absolute.h"

namespace {

QString changeTr(const char* text) { return QCoreApplication::translate("ReferenceSystemChange", text); }

// Keeps the sample box from collapsing when the project has a single position or a straight row of
// them.
constexpr double kMinimumSide = 10.0;

} // namespace

ReferenceSystemChangeResult ReferenceSystemChange::compute(const QString& sourceWkt, const QString& targetWkt,
                                                           const Eigen::Matrix3Xd& given, bool upIsY)
{
    ReferenceSystemChangeResult r;
    // The result is ok with the identity matrix and map left unset, so callers must test map
    // before they call it. The systems are compared as text: two spellings of one system go
    // through the full conversion.
    if (sourceWkt.trimmed().isEmpty() || targetWkt.trimmed().isEmpty() || sourceWkt == targetWkt) {
        r.ok = true;
        return r;
    }
    const WktParser source(sourceWkt.toStdString()), target(targetWkt.toStdString());
    std::string reason;
    if (!source.canConvert(&reason) || !target.canConvert(&reason)) {
        r.message = changeTr("The project cannot be converted: %1").arg(QString::fromStdString(reason));
        return r;
    }
    // Positions not yet known (a camera not oriented) are left out.
    std::vector<Eigen::Vector3d> known;
    // One coordinate that is NaN or infinite is enough to leave out the whole column.
    for (Eigen::Index i = 0; i < given.cols(); ++i)
        if (given.col(i).allFinite())
            known.emplace_back(given.col(i));
    if (known.empty()) {
        r.message = changeTr("The project has no positions to convert.");
        return r;
    }
    // Ground (east, north) and height of a point, and back.
    const auto ground = [upIsY](const Eigen::Vector3d& p) {
        // With Y up the world point (1, 2, 3) becomes ground (1, -3, 2), and world below turns
        // that back into (1, 2, 3).
        return upIsY ? Eigen::Vector3d(p.x(), -p.z(), p.y()) : p;
    };
    const auto world = [upIsY](const Eigen::Vector3d& g) {
        return upIsY ? Eigen::Vector3d(g.x(), g.z(), -g.y()) : g;
    };
    // A world point of the source converted into the target: through
    // latitude, longitude and height, each unit applied.
    r.map = [source, target, ground, world](const Eigen::Vector3d& p) {
        // Both parsers and both helpers are captured by value, so the map stays usable after
        // compute returns. Between the two calls g holds latitude, longitude and height.
        Eigen::Vector3d g = ground(p);
        source.projectedToGeographic(g.x(), g.y(), g.z());
        target.geographicToProjected(g.x(), g.y(), g.z());
        return world(g);
    };
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(INFINITY), hi = -lo;
    for (const Eigen::Vector3d& p : known) {
        const Eigen::Vector3d g = ground(p);
        lo = lo.cwiseMin(g);
        hi = hi.cwiseMax(g);
        // Every known position is tried with the exact conversion, so a single one that fails
        // stops the change here.
        if (!r.map(p).allFinite()) {
            r.message = changeTr("The project's positions cannot be converted into the chosen system.");
            return r;
        }
    }
    const Eigen::Vector3d centre = (lo + hi) / 2.0;
    Eigen::Vector2d half = ((hi - lo) / 2.0).head<2>();
    // Half a side is at least 5: a side of 4 has its half raised from 2 to 5, while a side of 100
    // keeps 50.
    half = half.cwiseMax(kMinimumSide / 2.0);
    std::vector<Eigen::Vector3d> samples;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            samples.emplace_back(centre.x() + sx * half.x(), centre.y() + sy * half.y(), centre.z());
    samples.push_back(centre);
    // The corners and the centre share one height; this is the only sample off their plane, and it
    // brings the vertical direction into the fit.
    samples.push_back(centre + Eigen::Vector3d(0, 0, kMinimumSide));

    Eigen::MatrixXd correspondences(6, static_cast<Eigen::Index>(samples.size()));
    for (std::size_t j = 0; j < samples.size(); ++j) {
        const Eigen::Vector3d converted = r.map(world(samples[j]));
        if (!converted.allFinite()) {
            r.message = changeTr("The project's positions cannot be converted into the chosen system.");
            return r;
        }
        // Rows 0 to 2 hold the target point and rows 3 to 5 the source point. The fit maps the
        // lower rows onto the upper ones, and the error sum below relies on the same order.
        correspondences.block<3, 1>(0, j) = converted;
        correspondences.block<3, 1>(3, j) = world(samples[j]);
    }
    VeskCore::Absolute absolute(true);
    if (!absolute.compute(correspondences) || absolute.getMatrix().rows() != 4 || absolute.getMatrix().cols() != 4 ||
        !absolute.getMatrix().allFinite()) {
        r.message = changeTr("The change of coordinate system could not be computed.");
        return r;
    }
    r.matrix = absolute.getMatrix();
    // The determinant of a rotation times s is s cubed, so 8 gives a scale of 2. A mirrored fit
    // gives a negative value, which the test of ok refuses.
    r.scale = std::cbrt(r.matrix.topLeftCorner<3, 3>().determinant());
    double sum = 0.0;
    for (Eigen::Index j = 0; j < correspondences.cols(); ++j) {
        const Eigen::Vector4d b(correspondences(3, j), correspondences(4, j), correspondences(5, j), 1.0);
        sum += ((r.matrix * b).head<3>() - correspondences.block<3, 1>(0, j)).squaredNorm();
    }
    r.rms = std::sqrt(sum / static_cast<double>(correspondences.cols()));
    r.ok = r.scale > 0.0 && std::isfinite(r.scale);
    if (!r.ok) {
        r.map = nullptr;
        r.message = changeTr("The change of coordinate system could not be computed.");
        return r;
    }
    // The area check takes latitude and longitude, so the positions are converted with the source
    // system only. The warning does not change ok.
    std::vector<std::pair<double, double>> geographic;
    for (const Eigen::Vector3d& p : known) {
        Eigen::Vector3d g = ground(p);
        source.projectedToGeographic(g.x(), g.y(), g.z());
        geographic.emplace_back(g.x(), g.y());
    }
    r.warning = ProjectCoordinateSystem::areaWarning(targetWkt, geographic, changeTr("positions"));
    return r;
}
