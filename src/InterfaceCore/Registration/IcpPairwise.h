#pragma once
// One pairwise ICP registration of a moving sample onto a reference sample,
// with the reason when it cannot run. Any thread.
#include <Eigen/Core>
#include <QCoreApplication>
#include <QString>

class IcpPairwise {
    Q_DECLARE_TR_FUNCTIONS(IcpPairwise)
public:
    struct Options {
        int iterations = 100;
        bool scale = false;
        // Largest distance of a kept pair; 0: automatic removal (x84).
        double maxDistance = 0;
        // Convergence threshold on the change of the mean squared residual,
        // relative to its previous value.
        double relativeError = 1e-8;
    };

    struct Outcome {
        bool succeeded = false;
        QString failureReason;
        // Maps the moving points onto the reference; the identity on failure.
        Eigen::Matrix4d transformation = Eigen::Matrix4d::Identity();
        // The moving side's size relative to the reference; 1 without scale.
        double scale = 1.0;
        int pairs = 0; // the last iteration's kept pairs
        int iterations = 0;
        bool converged = false; // stopped on the threshold, not the limit
        // The method's own measure: the root mean square of the kept pairs
        // at the start and at the end; and the share of the moving points
        // within kOverlapSpacings of the reference's sample spacing at the
        // end (how much of it overlaps the reference).
        double startResidual = 0;
        double finalResidual = 0;
        double overlap = 0;
        // Set on a registration that ran but should not be trusted: the
        // end is worse than the start, or the overlap is under
        // kMinimumOverlap.
        QString doubt;
    };
    // Below this share of the moving points paired with the reference a
    // point-to-point ICP slides the moving object over the reference.
    static constexpr double kMinimumOverlap = 0.5;
    static constexpr double kOverlapSpacings = 3.0;

    // Fails with a reason for fewer than 3 points on a side, an iteration
    // that kept fewer than 3 pairs, and a transformation that is not finite.
    static Outcome registerPoints(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference,
                                  const Options& options);
};
