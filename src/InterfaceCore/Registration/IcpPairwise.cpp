/*
 * Runs one point-to-point ICP between two 3 x N samples and turns the solver's state into an
 * Outcome. Both inputs are checked before the solver is configured. Afterwards the pair count is
 * tested before the matrix is read, so an early return leaves succeeded false and the identity in
 * place. The residuals, the overlap and the doubt text are filled for a run that passed all these
 * tests.
 */
#include "InterfaceCore/Registration/IcpPairwise.h"

#include <cmath>

#include "InterfaceCore/Registration/IcpPointSets.h"
#include "VeskCore/Math/ICP.h"

IcpPairwise::Outcome IcpPairwise::registerPoints(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference,
                                                 const Options& options)
{
    Outcome outcome;
    VeskCore::ICP icp;
    const int needed = icp.getMinimumCorrespondences();
    if (moving.rows() != 3 || moving.cols() < needed) {
        outcome.failureReason = tr("The moving object has fewer than %1 points.").arg(needed);
        return outcome;
    }
    if (reference.rows() != 3 || reference.cols() < needed) {
        outcome.failureReason = tr("The reference object has fewer than %1 points.").arg(needed);
        return outcome;
    }
    icp.setMaxIterations(options.iterations);
    icp.setScaling(options.scale);
    icp.setAutomaticOutlierRemoval(options.maxDistance == 0);
    icp.setMaxDistance(options.maxDistance);
    icp.setTolerance(options.relativeError);
    icp.compute(reference, moving);

    // Stored before the tests below, so a failed outcome still tells how many pairs and iterations
    // the run had.
    outcome.pairs = icp.getCorrespondenceCount();
    outcome.iterations = icp.getIterationCount();
    outcome.converged = icp.hasConverged();
    if (outcome.pairs < needed) {
        outcome.failureReason = tr("An iteration kept fewer than %1 point pairs: the objects are too far apart "
                                   "or the maximum distance is too small.")
                                    .arg(needed);
        return outcome;
    }
    const Eigen::Matrix4d transformation = icp.transformation();
    // Without scaling the factor is fixed at 1, so the test below can then fail on the matrix
    // alone.
    const double scale = options.scale ? icp.scale() : 1.0;
    if (!transformation.allFinite() || !std::isfinite(scale) || scale <= 0) {
        outcome.failureReason = tr("The registration found no valid transformation.");
        return outcome;
    }
    outcome.succeeded = true;
    outcome.transformation = transformation;
    outcome.scale = scale;
    // The solver's errors are mean squares; the root brings them to the unit of the points.
    outcome.startResidual = std::sqrt(icp.getInitialError());
    outcome.finalResidual = std::sqrt(icp.getError());
    // The overlap whatever the distance kept: the moving points that end
    // within a few of the reference's spacings of it.
    const Eigen::MatrixXd moved =
        (transformation.topLeftCorner(3, 3) * moving).colwise() + Eigen::Vector3d(transformation.block(0, 3, 3, 1));
    // With a reference spacing of 0.02 and kOverlapSpacings of 3, a moved point counts when a
    // reference point lies within 0.06 of it.
    outcome.overlap = IcpPointSets::shareWithin(moved, reference, kOverlapSpacings * IcpPointSets::spacing(reference));
    // A doubt leaves succeeded true. The residual is compared first, so a run that is both worse
    // and short of overlap reports the residual.
    if (outcome.finalResidual > outcome.startResidual)
        outcome.doubt = tr("The final alignment is worse than the start (residual %1 before, %2 after).")
                            .arg(outcome.startResidual)
                            .arg(outcome.finalResidual);
    else if (outcome.overlap < kMinimumOverlap)
        outcome.doubt = tr("Only %1 % of the moving object overlaps the reference; the method needs %2 %.")
                            .arg(std::round(100 * outcome.overlap))
                            .arg(std::round(100 * kMinimumOverlap));
    return outcome;
}
