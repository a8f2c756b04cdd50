#pragma once
// The computations of the two-object ICP wizard, apart from its pages: the
// point samples of each side, the first estimate of the pairing distance,
// the registration with the reason when it fails, the undo step that
// applies it, the residual statistics and the texts the pages show.
// Sides are resolved into elements on the GUI thread (sideObjects); the
// rest only reads points and may run on the thread pool.
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QCoreApplication>
#include <QString>
#include <QVector>

#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Interface/Registration/ReraRoraICPWizardSharedData.h"
#include "Workspace/WorkspaceObject.h"

class BatchCommand;
class WorkspaceDocument;
namespace VeskCore {
class ProgressBar;
}

class ReraRoraICPRegistration {
    Q_DECLARE_TR_FUNCTIONS(ReraRoraICPRegistration)
public:
    // Sample sizes of the distance estimate and of the residuals.
    static constexpr std::uint32_t kEstimateSamples = 10000;
    static constexpr std::uint32_t kResidualSamples = 100000;
    // Cell limit of the subsampling.
    static constexpr int kSubsampleCells = 1024;

    // The elements whose points make a side: for "All structured objects"
    // every dense cloud and mesh with camera visibility in the project's
    // order, else the dense cloud or mesh of that name (none otherwise).
    static QVector<WorkspaceObject> sideObjects(const WorkspaceDocument& document, const QString& name);
    // Their points (3 x N) together, thinned to about count points.
    static Eigen::MatrixXd samplePoints(const QVector<WorkspaceObject>& objects, std::uint32_t count);

    // The square root of the median squared distance from each moving point
    // to its nearest reference point; 0 when either side is empty.
    static double estimateMaxDistance(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference);

    struct Outcome {
        bool succeeded = false;
        QString failureReason;
        Eigen::Matrix4d transformation = Eigen::Matrix4d::Identity();
        // The registration's scale: the moving side's size relative to the
        // reference (the reciprocal of the matrix's scale); 1 without scale
        // adjustment.
        double scale = 1.0;
        int pairs = 0;      // the last iteration's kept pairs
    };
    // Registers moving onto reference with the parameters (iterations,
    // scale, the distance limit or automatic removal when it is 0, the
    // relative error as convergence threshold). Fails with a reason for
    // fewer than 3 points on a side, an iteration that kept fewer than 3
    // pairs, and a transformation that is not finite.
    static Outcome registerPoints(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference,
                                  const ReraRoraICPWizardSharedData& parameters);

    // The one undo step "Apply ICP transformations": the moving object, then
    // each following object, by the record's transformation; the group
    // through a world transformation of the structured project, any other
    // object through its own transformation. Owned by the caller.
    static BatchCommand* makeCommand(const WorkspaceDocument& document, const ReraRoraICPWizardSharedData& data);

    // The elements the step moves through their own transformation (the
    // moving and following objects but the group, in that order; null for a
    // name that finds nothing), resolved on the GUI thread, and their moved
    // copies, which may be computed on the thread
    // pool (each under the progress "Applying transformation..." when a
    // display is given). makeCommand then only applies them.
    using MovedCopies = std::vector<std::pair<WorkspaceObject, TransformWorkspaceObjectCommand::Result>>;
    static QVector<WorkspaceObject> movedElements(const WorkspaceDocument& document,
                                                  const ReraRoraICPWizardSharedData& data);
    static MovedCopies computeMoved(const QVector<WorkspaceObject>& elements, const Eigen::Matrix4d& transformation,
                                    VeskCore::ProgressBar* progress);
    static BatchCommand* makeCommand(const ReraRoraICPWizardSharedData& data, const MovedCopies& moved);

    struct Residuals {
        std::vector<double> distances; // kept, both directions
        double median = 0;
        double variance = 0;
    };
    // The cloud distance of the two samples both ways, with the local-plane
    // option, kept below maxDistance (0: the automatic outlier rule).
    static Residuals residuals(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference, double maxDistance);

    // The run page's summary (plain text).
    static QString summaryText(const ReraRoraICPWizardSharedData& data);
    // " (unit)", or empty without a unit.
    static QString unitSuffix(const QString& unit);
    // The results page's report (rich text): the statistics, or the failure.
    static QString reportHtml(const ReraRoraICPWizardSharedData& data, const QString& unit,
                              const Residuals& residuals);
    static QString failureHtml(const ReraRoraICPWizardSharedData& data);
};
