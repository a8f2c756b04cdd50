#pragma once
// The Multi-ICP registration apart from its pages: the problem (one sample
// per object, the structured leader first, and the matrix of which object
// is aligned to which), the order of the pairings, the two stages (a
// pairwise ICP along the pairings, then the global minimisation of all
// pairings with VeskSBA::ICPBundleOptimizer) and the one undo step that
// applies the result. Objects are resolved on the GUI thread; sampling, the
// stages and the moved copies only read points and run on the thread pool.
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QCoreApplication>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Workspace/WorkspaceObject.h"

class BatchCommand;
namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

class MultiIcpRegistration {
    Q_DECLARE_TR_FUNCTIONS(MultiIcpRegistration)
public:
    // (moving object, target object).
    using Pairing = QPair<WorkspaceObject, WorkspaceObject>;

    // Display name to index: the structured objects, then the unstructured
    // ones.
    static QMap<QString, int> indexMap(const QVector<WorkspaceObject>& structured,
                                       const QVector<WorkspaceObject>& unstructured);
    // A pairing that moves an object comes before those that use it as
    // target: at most one pass per pairing, each swapping a pairing with the
    // last later one that moves its target.
    static void orderPairings(QVector<Pairing>& pairings, const QMap<QString, int>& index);
    // n x n, entry (moving, target) 1 for every pairing.
    static Eigen::MatrixXi neighbours(const QVector<Pairing>& pairings, const QMap<QString, int>& index);

    struct Problem {
        QVector<WorkspaceObject> objects;     // the leader first, then the unstructured objects
        std::vector<Eigen::MatrixXd> pointSets; // one sample per object
        Eigen::MatrixXi neighbours;
        QMap<QString, int> index;
    };
    // Samples every object (the leader through the points of structuredElements,
    // its group's elements that sampling reads), orders the pairings in place
    // and fills the neighbours.
    static Problem prepare(const QVector<WorkspaceObject>& structured,
                           const QVector<WorkspaceObject>& structuredElements,
                           const QVector<WorkspaceObject>& unstructured, QVector<Pairing>& pairings, int samplingLimit);

    struct Parameters {
        int iterations = 100;
        double absoluteError = 0.001;
        double relativeError = 1e-8;
        // Largest distance of a kept pair; 0: automatic removal.
        double distance = 0;
        // VeskSBA::ICPBundleOptimizer::Mode: 1 free, 2, 3, 4 the up axis X,
        // Y or Z fixed.
        int upAxisCode = 1;
    };
    // The up-axis code of the "Fix up vector" choice: the project's up axis
    // (Application/UpAxis, X, Y or else Z) when fixed, else 1.
    static int upAxisCode(bool fixUpVector, const VeskCore::Settings* settings);

    // The global stage's rounds: at most kMaxRounds; the distance halves
    // from the given one down to kFloorSpacings sample spacings; settled
    // when no object turns by more than kSettledDegrees or shifts by more
    // than kSettledShare of the scene's diagonal between two rounds. The
    // rounds run first on samples of kCoarseSamples points per object, then
    // on the whole samples from the coarse floor down.
    static constexpr int kMaxRounds = 10;
    static constexpr double kFloorSpacings = 3.0;
    static constexpr double kSettledDegrees = 1e-3;
    static constexpr double kSettledShare = 1e-5;
    static constexpr std::uint32_t kCoarseSamples = 25000;
    // At the floor, an object still moving after kSlidingRounds rounds in a
    // row while every other object has settled ends the rounds; it is not
    // registered.
    static constexpr int kSlidingRounds = 3;
    // The least iterations of a round after the first.
    static constexpr unsigned int kLaterRoundMinimum = 2;
    // The last round on the whole samples ends in point-to-plane steps
    // (VeskSBA::ICPBundleOptimizer::refine), at most kRefinementSteps, until
    // no object turns by more than kRefinedDegrees nor shifts by more than
    // kRefinedShare of the diagonal in one, or none by more than
    // kRefinedDeviationShare of its own pose deviations (those of the check).
    static constexpr int kRefinementSteps = 50;
    static constexpr double kRefinedDegrees = 1e-4;
    static constexpr double kRefinedShare = 1e-7;
    static constexpr double kRefinedDeviationShare = 0.05;

    // The check of the result, per moving object at the final poses: at
    // least kMinimumOverlap of its sample within the floor distance of the
    // objects it is paired with, their root mean square residual at most
    // kMaximumResidualSpacings sample spacings, and its pose known well
    // enough: the standard deviation of any of its points' position along
    // its least fixed direction, from the point-to-plane least squares
    // (VeskSBA::ICPBundleOptimizer::poseDeviations over cells from
    // kDeviationCellSpacings spacings of the kCoarseSamples samples: the
    // residuals' correlation is the surface's, whatever the sampling),
    // kDeviations times over, at most kMaximumShiftSpacings sample spacings
    // and kMaximumShiftShare of the scene's diagonal. An object that fails
    // stays where it was; the others are registered again without it
    // (neither moved nor a target). Of the objects whose pose alone is not
    // known well enough only the least known one is left out in a pass: one
    // in another minimum pulls its partners off theirs and widens their
    // deviations. An object all of whose partners were left out is paired
    // instead with the objects still in the run that take kMinimumOverlap
    // of it where it lies, or else left out too. At most one pass more than
    // there are pairings, and never fewer than kMaxChecks.
    static constexpr double kMinimumOverlap = 0.1;
    static constexpr double kMaximumResidualSpacings = 1.0;
    static constexpr double kDeviationCellSpacings = 32.0;
    static constexpr double kDeviations = 3.0;
    static constexpr double kMaximumShiftSpacings = 0.25;
    static constexpr double kMaximumShiftShare = 1e-3;
    static constexpr int kMaxChecks = 3;

    struct ObjectCheck {
        bool moving = false;     // moved by some pairing (else it stays)
        bool registered = false; // moving and passed the check
        double overlap = 0;      // share of its sample on its partners
        double residual = 0;
        bool finite = true;      // its transformation
        bool sliding = false;    // still moving when the others had settled
        double lastTurn = 0;     // degrees, in the last round
        // The standard deviations of its pose: of its turn (degrees, about
        // any axis) and of any of its points' position; determined false
        // when its partners leave it free to move.
        bool determined = false;
        double turnDeviation = 0;
        double shiftDeviation = 0;
        bool weakestTurns = false; // its least fixed motion is a turn
        QString reason; // why a moving object is not registered
        // Objects it was paired with in the run because none of its own
        // partners was registered (they overlap it by kMinimumOverlap).
        std::vector<int> addedPartners;
        // Where the run left it when it was last checked.
        Eigen::Matrix4d reached = Eigen::Matrix4d::Identity();
    };
    // Why an object with this check is not registered, or empty when it is;
    // spacing: the samples' spacing, sceneSize: the scene's diagonal.
    static QString refusal(const ObjectCheck& check, double spacing, double sceneSize);
    // "; 3 standard deviations of its points' positions: ..." for a check
    // whose deviations are known, else empty.
    static QString deviationNote(const ObjectCheck& check);

    struct Summary {
        // Something to apply: at least one moving object registered.
        bool succeeded = false;
        // Why the run failed, or which objects it left where they were, then
        // the standard deviations of the registered ones.
        QString message;
        // One rigid transformation per object of the problem; the identity
        // for an object that is not registered.
        std::vector<Eigen::Matrix4d> transformations;
        std::vector<ObjectCheck> objects;
        int pairwiseFailures = 0; // pairings whose ICP kept the identity
        int globalIterations = 0;
        QString globalTermination;
        // Rounds of the global stage run; converged: they settled and every
        // moving object is registered.
        int rounds = 0;
        bool converged = false;
    };
    // The pairwise stage then the global one, then the check. Fails
    // (nothing to apply) with the reason when the minimisation cannot run
    // or throws, memory exhausted among them, or no moving object passes.
    // progress (may be null) gets one global step per pairing.
    static Summary run(const Problem& problem, const QVector<Pairing>& pairings, const Parameters& parameters,
                       VeskCore::ProgressBar* progress);
    // The same on the samples themselves: pairs of (moving, target)
    // indices into pointSets, in the order run() takes them; names (may be
    // empty) name the objects in the message.
    using IndexPair = std::pair<int, int>;
    static Summary solve(const std::vector<Eigen::MatrixXd>& pointSets, const std::vector<IndexPair>& pairs,
                         const Parameters& parameters, VeskCore::ProgressBar* progress,
                         const QStringList& names = {});

private:
    // The registered objects and the summary's message from the last check.
    static void conclude(Summary& summary, const std::vector<Eigen::MatrixXd>& transformations,
                         const std::vector<char>& excluded, bool settled, bool checked, const QStringList& names);

public:
    // The moved copy of every unstructured object of the problem by its
    // transformation (any thread), then the undo step "Apply ICP
    // transformations" made of them and, unless the reference is the
    // structured group, the structured project's world transformation by
    // the leader's. Owned by the caller.
    using MovedCopies = std::vector<std::pair<WorkspaceObject, TransformWorkspaceObjectCommand::Result>>;
    static MovedCopies computeMoved(const Problem& problem, const std::vector<Eigen::Matrix4d>& transformations,
                                    const QVector<WorkspaceObject>& unstructured);
    static BatchCommand* makeCommand(const Problem& problem, const std::vector<Eigen::Matrix4d>& transformations,
                                     const QVector<WorkspaceObject>& structured, const QString& referenceName,
                                     const MovedCopies& moved);
};
