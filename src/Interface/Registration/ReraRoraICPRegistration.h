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
#include "InterfaceCore/Registration/IcpPairwise.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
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
    static constexpr std::uint32_t kResidualSamples = IcpPointSets::kResidualSamples;

    // The sides and their samples (IcpPointSets).
    static QVector<WorkspaceObject> sideObjects(const WorkspaceDocument& document, const QString& name)
    {
        return IcpPointSets::sideObjects(document, name);
    }
    static Eigen::MatrixXd samplePoints(const QVector<WorkspaceObject>& objects, std::uint32_t count)
    {
        return IcpPointSets::samplePoints(objects, count);
    }

    // The square root of the median squared distance from each moving point
    // to its nearest reference point; 0 when either side is empty.
    static double estimateMaxDistance(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference);

    using Outcome = IcpPairwise::Outcome;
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

    using Residuals = IcpPointSets::Residuals;
    static Residuals residuals(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference, double maxDistance)
    {
        return IcpPointSets::residuals(moving, reference, maxDistance);
    }

    // The run page's summary (plain text).
    static QString summaryText(const ReraRoraICPWizardSharedData& data);
    static QString unitSuffix(const QString& unit) { return IcpPointSets::unitSuffix(unit); }
    // The results page's report (rich text): the statistics, or the failure.
    static QString reportHtml(const ReraRoraICPWizardSharedData& data, const QString& unit,
                              const Residuals& residuals);
    static QString failureHtml(const ReraRoraICPWizardSharedData& data);
};
