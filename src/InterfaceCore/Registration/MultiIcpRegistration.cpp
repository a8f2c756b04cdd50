#include "InterfaceCore/Registration/MultiIcpRegistration.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "Commands/BatchCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "InterfaceCore/Registration/IcpPairwise.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskSBA/ICPBundleOptimizer.h"

namespace {
int indexOf(const QMap<QString, int>& index, const WorkspaceObject& object)
{
    return index.value(object.displayName(), -1);
}
} // namespace

QMap<QString, int> MultiIcpRegistration::indexMap(const QVector<WorkspaceObject>& structured,
                                                  const QVector<WorkspaceObject>& unstructured)
{
    QMap<QString, int> index;
    int next = 0;
    for (const QVector<WorkspaceObject>* list : {&structured, &unstructured})
        for (const WorkspaceObject& object : *list)
            index.insert(object.displayName(), next++);
    return index;
}

void MultiIcpRegistration::orderPairings(QVector<Pairing>& pairings, const QMap<QString, int>& index)
{
    const int c = pairings.size();
    for (int pass = 0; pass < c; ++pass) {
        bool conflict = false;
        for (int i = 0; i < c; ++i) {
            const int t = indexOf(index, pairings[i].second);
            int last = -1;
            for (int j = i + 1; j < c; ++j)
                if (indexOf(index, pairings[j].first) == t)
                    last = j;
            if (last >= 0) {
                conflict = true;
                std::swap(pairings[i], pairings[last]);
            }
        }
        if (!conflict)
            break;
    }
}

Eigen::MatrixXi MultiIcpRegistration::neighbours(const QVector<Pairing>& pairings, const QMap<QString, int>& index)
{
    const int n = index.size();
    Eigen::MatrixXi out = Eigen::MatrixXi::Zero(n, n);
    for (const Pairing& p : pairings) {
        const int m = indexOf(index, p.first), t = indexOf(index, p.second);
        if (m >= 0 && t >= 0 && m < n && t < n)
            out(m, t) = 1;
    }
    return out;
}

MultiIcpRegistration::Problem MultiIcpRegistration::prepare(const QVector<WorkspaceObject>& structured,
                                                            const QVector<WorkspaceObject>& structuredElements,
                                                            const QVector<WorkspaceObject>& unstructured,
                                                            QVector<Pairing>& pairings, int samplingLimit)
{
    Problem problem;
    const auto limit = static_cast<std::uint32_t>(std::max(samplingLimit, 1));
    if (!structured.isEmpty()) {
        problem.pointSets.push_back(IcpPointSets::samplePoints(structuredElements, limit));
        problem.objects.append(structured.front());
    }
    for (const WorkspaceObject& object : unstructured) {
        problem.pointSets.push_back(IcpPointSets::samplePoints(object, limit));
        problem.objects.append(object);
    }
    problem.index = indexMap(structured.isEmpty() ? structured : QVector<WorkspaceObject>{structured.front()},
                             unstructured);
    orderPairings(pairings, problem.index);
    problem.neighbours = neighbours(pairings, problem.index);
    return problem;
}

int MultiIcpRegistration::upAxisCode(bool fixUpVector, const VeskCore::Settings* settings)
{
    using Mode = VeskSBA::ICPBundleOptimizer::Mode;
    if (!fixUpVector)
        return static_cast<int>(Mode::Normalised);
    const QString axis =
        settings ? QString::fromStdString(settings->getString("Application", "UpAxis")).trimmed().toUpper() : QString();
    if (axis == "X")
        return static_cast<int>(Mode::FixedUpX);
    return static_cast<int>(axis == "Y" ? Mode::FixedUpY : Mode::FixedUpZ);
}

MultiIcpRegistration::Summary MultiIcpRegistration::run(const Problem& problem, const QVector<Pairing>& pairings,
                                                        const Parameters& parameters, VeskCore::ProgressBar* progress)
{
    std::vector<IndexPair> pairs;
    int unknown = 0;
    const int n = static_cast<int>(problem.pointSets.size());
    for (const Pairing& pairing : pairings) {
        const int m = indexOf(problem.index, pairing.first), t = indexOf(problem.index, pairing.second);
        if (m < 0 || t < 0 || m >= n || t >= n)
            ++unknown;
        else
            pairs.emplace_back(m, t);
    }
    QStringList names;
    for (const WorkspaceObject& object : problem.objects)
        names << object.displayName();
    Summary summary = solve(problem.pointSets, pairs, parameters, progress, names);
    summary.pairwiseFailures += unknown;
    return summary;
}

namespace {
Eigen::MatrixXd movedPoints(const Eigen::MatrixXd& T, const Eigen::MatrixXd& points)
{
    return (T.topLeftCorner(3, 3) * points).colwise() + Eigen::Vector3d(T.block(0, 3, 3, 1));
}

// How far an object moved between two transformations: the angle in
// degrees and the shift of its sample's centroid.
std::pair<double, double> change(const Eigen::MatrixXd& before, const Eigen::MatrixXd& after,
                                 const Eigen::Vector3d& centroid)
{
    const Eigen::Matrix4d delta = Eigen::Matrix4d(after) * Eigen::Matrix4d(before).inverse();
    const Eigen::Matrix3d R = delta.topLeftCorner<3, 3>();
    const double cosine = std::max(-1.0, std::min(1.0, (R.trace() - 1.0) / 2.0));
    const Eigen::Vector3d at = Eigen::Matrix4d(before).topLeftCorner<3, 3>() * centroid +
                               Eigen::Matrix4d(before).topRightCorner<3, 1>();
    return {std::acos(cosine) * 180.0 / M_PI, (R * at + delta.topRightCorner<3, 1>() - at).norm()};
}

using ViewFit = VeskSBA::ICPBundleOptimizer::ViewFit;

// What one series of rounds of the global minimisation did.
struct Rounds {
    bool ran = true;
    QString failure; // why a round could not run
    bool settled = false;
    int rounds = 0;
    int iterations = 0;
    QString termination;
    std::vector<ViewFit> fits; // of the last round, per object
    // Per object, how far the last round moved it (degrees, shift).
    std::vector<std::pair<double, double>> lastMoves;
    // Per object, still moving when the rounds stopped after every other
    // had settled.
    std::vector<char> sliding;
};

// Rounds over a distance halving from `from` down to `floor`, then at the
// floor until no object moves by more than the tolerances between two
// rounds. One minimisation stops short when its distance leaves pairs out
// that the next round, from closer poses, keeps. With stopSliding the
// rounds also stop once every object has settled but those that moved in
// each of the last kSlidingRounds rounds at the floor: those are marked
// sliding and the rounds are not settled.
Rounds globalRounds(const std::vector<Eigen::MatrixXd>& pointSets, std::vector<Eigen::MatrixXd>& transformations,
                    const Eigen::MatrixXi& neighbours, double from, double floor,
                    const MultiIcpRegistration::Parameters& parameters, const std::vector<Eigen::Vector3d>& centroids,
                    double sceneSize, double probe, bool stopSliding, VeskCore::ProgressBar* progress)
{
    Rounds out;
    double distance = from;
    std::vector<int> movingRounds(pointSets.size(), 0);
    out.sliding.assign(pointSets.size(), 0);
    for (int round = 1; round <= MultiIcpRegistration::kMaxRounds; ++round) {
        const std::vector<Eigen::MatrixXd> before = transformations;
        VeskSBA::ICPBundleOptimizer optimizer(static_cast<VeskSBA::ICPBundleOptimizer::Mode>(parameters.upAxisCode),
                                              pointSets, transformations, neighbours, distance, progress);
        // After the first round the poses are close: a round may end on a
        // small update before the minimisation's usual minimum.
        const auto limit = static_cast<unsigned int>(std::max(parameters.iterations, 0));
        optimizer.setIterations(round == 1 ? 10u : std::min(MultiIcpRegistration::kLaterRoundMinimum, limit), limit);
        optimizer.setThresholds(1e-8, parameters.absoluteError, parameters.relativeError);
        optimizer.setVerbose(true);
        const bool optimized = optimizer.optimize();
        const VeskSBA::LMSummary& lm = optimizer.getSummary();
        out.iterations += optimizer.getIterationCount();
        out.termination = QString::fromStdString(lm.brief());
        out.rounds = round;
        if (!optimized) {
            out.ran = false;
            out.failure = QString::fromStdString(!optimizer.isValid() ? optimizer.getSetupFailure()
                                                 : !lm.failure.empty() ? lm.failure
                                                                       : lm.brief());
            return out;
        }
        double turned = 0, shifted = 0;
        out.lastMoves.clear();
        for (std::size_t i = 0; i < transformations.size(); ++i) {
            const auto moved = change(before[i], transformations[i], centroids[i]);
            out.lastMoves.push_back(moved);
            turned = std::max(turned, moved.first);
            shifted = std::max(shifted, moved.second);
        }
        std::string each;
        for (std::size_t i = 0; i < out.lastMoves.size(); ++i)
            each += " " + std::to_string(out.lastMoves[i].first);
        VeskCore::logLine("Multi-ICP round ", round, " distance ", distance, " on ", pointSets.empty() ? 0 : pointSets[0].cols(),
                          " points: moved by ", turned, " deg, ", shifted, "; each (deg)", each);
        const bool atFloor = distance <= floor;
        const bool settled =
            atFloor && turned <= MultiIcpRegistration::kSettledDegrees &&
            shifted <= MultiIcpRegistration::kSettledShare * sceneSize;
        bool onlySliders = stopSliding && atFloor && !settled;
        for (std::size_t i = 0; i < out.lastMoves.size(); ++i) {
            const bool still = out.lastMoves[i].first <= MultiIcpRegistration::kSettledDegrees &&
                               out.lastMoves[i].second <= MultiIcpRegistration::kSettledShare * sceneSize;
            movingRounds[i] = atFloor && !still ? movingRounds[i] + 1 : 0;
            onlySliders = onlySliders && (still || movingRounds[i] >= MultiIcpRegistration::kSlidingRounds);
        }
        if (settled || onlySliders || round == MultiIcpRegistration::kMaxRounds) {
            out.settled = settled;
            if (onlySliders)
                for (std::size_t i = 0; i < movingRounds.size(); ++i)
                    out.sliding[i] = movingRounds[i] > 0;
            for (int v = 0; v < static_cast<int>(pointSets.size()); ++v)
                out.fits.push_back(optimizer.viewFit(v, probe));
            break;
        }
        distance = std::max(floor, 0.5 * distance);
    }
    return out;
}
} // namespace

MultiIcpRegistration::Summary MultiIcpRegistration::solve(const std::vector<Eigen::MatrixXd>& pointSets,
                                                          const std::vector<IndexPair>& pairs,
                                                          const Parameters& parameters, VeskCore::ProgressBar* progress,
                                                          const QStringList& names)
{
    Summary summary;
    const char* text = "Computing ICP...";
    const auto nameOf = [&names](int i) { return i < names.size() ? names[i] : tr("Object %1").arg(i); };
    try {
        const int n = static_cast<int>(pointSets.size());
        std::vector<Eigen::MatrixXd> transformations(pointSets.size(), Eigen::MatrixXd::Identity(4, 4));
        Eigen::MatrixXi neighbours = Eigen::MatrixXi::Zero(n, n);
        for (const IndexPair& p : pairs)
            neighbours(p.first, p.second) = 1;
        IcpPairwise::Options options;
        options.iterations = parameters.iterations;
        options.scale = false;
        options.maxDistance = parameters.distance;
        options.relativeError = parameters.relativeError;

        // Pairwise: every moving object once, in the order of its first
        // pairing, onto all its targets together where they lie by then.
        // With a maximum distance the global rounds start from where the
        // objects lie: a point-to-point ICP held to a fixed distance drags
        // a partly overlapping object over its target (the pairs at the
        // edge of the overlap pull it on), where the rounds' point-to-plane
        // pairs and falling distance do not.
        std::vector<int> movingOrder;
        if (parameters.distance <= 0)
            for (const IndexPair& p : pairs)
                if (std::find(movingOrder.begin(), movingOrder.end(), p.first) == movingOrder.end())
                    movingOrder.push_back(p.first);
        for (const int m : movingOrder) {
            Eigen::Index columns = 0;
            for (const IndexPair& p : pairs)
                if (p.first == m)
                    columns += pointSets[static_cast<std::size_t>(p.second)].cols();
            Eigen::MatrixXd targets(3, columns);
            columns = 0;
            for (const IndexPair& p : pairs)
                if (p.first == m) {
                    const auto t = static_cast<std::size_t>(p.second);
                    targets.middleCols(columns, pointSets[t].cols()) = movedPoints(transformations[t], pointSets[t]);
                    columns += pointSets[t].cols();
                }
            const auto k = static_cast<std::size_t>(m);
            const IcpPairwise::Outcome outcome =
                IcpPairwise::registerPoints(movedPoints(transformations[k], pointSets[k]), targets, options);
            for (const IndexPair& p : pairs)
                if (p.first == m && !outcome.succeeded)
                    ++summary.pairwiseFailures;
            Eigen::Matrix4d H = outcome.transformation;
            if (parameters.upAxisCode >= 2 && parameters.upAxisCode <= 4)
                H(parameters.upAxisCode - 2, 3) = 0;
            transformations[k] = H * transformations[k];
            for (const IndexPair& p : pairs)
                if (p.first == m && progress)
                    progress->updateGlobal(text);
        }

        // Global: coarse rounds on a few points per object, then rounds on
        // the whole samples from the coarse floor down.
        double spacing = 0, coarseSpacing = 0;
        Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
        Eigen::Vector3d high = -low;
        std::vector<Eigen::Vector3d> centroids;
        std::vector<Eigen::MatrixXd> coarse;
        bool thinned = false;
        for (const Eigen::MatrixXd& points : pointSets) {
            spacing = std::max(spacing, IcpPointSets::spacing(points));
            coarse.push_back(IcpPointSets::samplePoints(points, kCoarseSamples));
            thinned = thinned || coarse.back().cols() < points.cols();
            coarseSpacing = std::max(coarseSpacing, IcpPointSets::spacing(coarse.back()));
            centroids.push_back(points.cols() > 0 ? Eigen::Vector3d(points.rowwise().mean()) : Eigen::Vector3d::Zero());
            if (points.rows() == 3 && points.cols() > 0) {
                low = low.cwiseMin(points.rowwise().minCoeff());
                high = high.cwiseMax(points.rowwise().maxCoeff());
            }
        }
        const double sceneSize = high.x() >= low.x() ? (high - low).norm() : 0.0;
        const double floor = std::min(parameters.distance, kFloorSpacings * spacing);
        const double coarseFloor = std::max(floor, std::min(parameters.distance, kFloorSpacings * coarseSpacing));

        summary.objects.assign(pointSets.size(), ObjectCheck());
        for (const IndexPair& p : pairs)
            summary.objects[static_cast<std::size_t>(p.first)].moving = true;
        std::vector<char> excluded(pointSets.size(), 0);
        const auto exclude = [&](int i, const QString& reason) {
            excluded[static_cast<std::size_t>(i)] = 1;
            summary.objects[static_cast<std::size_t>(i)].reason = reason;
        };
        VeskCore::logLine("Starting global Minimization");
        bool settled = false, checked = false;
        for (int pass = 0; pass < kMaxChecks; ++pass) {
            bool remaining = false;
            for (int i = 0; i < n; ++i)
                remaining = remaining || (summary.objects[static_cast<std::size_t>(i)].moving &&
                                          !excluded[static_cast<std::size_t>(i)]);
            if (!remaining) {
                checked = true;
                break;
            }
            Eigen::MatrixXi active = neighbours;
            for (int i = 0; i < n; ++i)
                if (excluded[static_cast<std::size_t>(i)])
                    active.row(i).setZero();
            double from = pass == 0 ? parameters.distance : floor;
            std::vector<Rounds> stages;
            if (pass == 0 && thinned && coarseFloor > floor) {
                stages.push_back(globalRounds(coarse, transformations, active, parameters.distance, coarseFloor,
                                              parameters, centroids, sceneSize, 0.0, false, progress));
                from = coarseFloor;
            }
            if (stages.empty() || stages.back().ran)
                stages.push_back(
                    globalRounds(pointSets, transformations, active, from, floor, parameters, centroids, sceneSize,
                                 kProbeSpacings * spacing, true, progress));
            for (const Rounds& r : stages) {
                summary.globalIterations += r.iterations;
                summary.rounds += r.rounds;
                summary.globalTermination = r.termination;
            }
            const Rounds& last = stages.back();
            if (!last.ran) {
                summary = Summary();
                summary.message = tr("The global minimisation could not run: %1").arg(last.failure);
                return summary;
            }
            settled = last.settled;

            // The check, on the result.
            bool changed = false;
            for (int i = 0; i < n; ++i) {
                ObjectCheck& c = summary.objects[static_cast<std::size_t>(i)];
                if (!c.moving || excluded[static_cast<std::size_t>(i)])
                    continue;
                const ViewFit& fit = last.fits[static_cast<std::size_t>(i)];
                c.overlap = fit.points > 0 ? static_cast<double>(fit.matched) / fit.points : 0.0;
                c.residual = fit.residual;
                c.firmness = fit.firmness;
                c.rise = fit.rise;
                c.reached = transformations[static_cast<std::size_t>(i)];
                VeskCore::logLine("Multi-ICP check of ", i, ": overlap ", c.overlap, ", residual ", c.residual,
                                  ", firmness ", c.firmness, ", rise ", c.rise, ", last move ",
                                  last.lastMoves[static_cast<std::size_t>(i)].first, " deg ",
                                  last.lastMoves[static_cast<std::size_t>(i)].second);
                QString reason;
                if (!transformations[static_cast<std::size_t>(i)].allFinite())
                    reason = tr("its transformation is not finite");
                else if (last.sliding[static_cast<std::size_t>(i)])
                    reason = tr("it still moved in each of the last %1 rounds (by %2 degrees in the last one) when "
                                "the other objects had settled")
                                 .arg(kSlidingRounds)
                                 .arg(last.lastMoves[static_cast<std::size_t>(i)].first, 0, 'g', 2);
                else if (c.overlap < kMinimumOverlap)
                    reason = tr("only %1 % of it lies on the objects it is paired with (%2 % needed)")
                                 .arg(100 * c.overlap, 0, 'f', 1)
                                 .arg(100 * kMinimumOverlap, 0, 'f', 0);
                else if (c.residual > kMaximumResidualSpacings * spacing)
                    reason = tr("its residual on the objects it is paired with, %1, is above %2")
                                 .arg(c.residual, 0, 'g', 3)
                                 .arg(kMaximumResidualSpacings * spacing, 0, 'g', 3);
                else if (c.rise < kMinimumRise)
                    reason = (fit.weakestTurns
                                  ? tr("the surface it shares with the objects it is paired with lets it turn "
                                       "without leaving them (turned by %1 sample spacings its distances grow "
                                       "%2 times, %3 needed)")
                                  : tr("the surface it shares with the objects it is paired with lets it slide "
                                       "without leaving them (moved by %1 sample spacings its distances grow "
                                       "%2 times, %3 needed)"))
                                 .arg(kProbeSpacings, 0, 'g', 2)
                                 .arg(c.rise, 0, 'f', 2)
                                 .arg(kMinimumRise, 0, 'f', 2);
                if (!reason.isEmpty()) {
                    exclude(i, reason);
                    changed = true;
                }
            }
            // An object whose partners are all left out has nothing to lie on.
            for (bool again = changed; again;) {
                again = false;
                for (int i = 0; i < n; ++i) {
                    if (!summary.objects[static_cast<std::size_t>(i)].moving || excluded[static_cast<std::size_t>(i)])
                        continue;
                    bool partner = false;
                    for (const IndexPair& p : pairs)
                        partner = partner || (p.first == i && !excluded[static_cast<std::size_t>(p.second)]);
                    if (!partner) {
                        exclude(i, tr("none of the objects it is paired with is registered"));
                        again = true;
                    }
                }
            }
            if (!changed) {
                checked = true;
                break;
            }
        }

        QStringList left;
        int moving = 0, registered = 0;
        for (int i = 0; i < n; ++i) {
            ObjectCheck& c = summary.objects[static_cast<std::size_t>(i)];
            if (!c.moving)
                continue;
            ++moving;
            c.registered = !excluded[static_cast<std::size_t>(i)] && checked;
            if (c.registered)
                ++registered;
            else
                left << tr("%1: %2").arg(nameOf(i), c.reason.isEmpty() ? tr("its check did not settle") : c.reason);
        }
        for (int i = 0; i < n; ++i)
            summary.transformations.push_back(excluded[static_cast<std::size_t>(i)]
                                                  ? Eigen::Matrix4d::Identity()
                                                  : Eigen::Matrix4d(transformations[static_cast<std::size_t>(i)]));
        summary.converged = settled && checked && left.isEmpty();
        summary.succeeded = moving == 0 || registered > 0;
        if (!summary.succeeded)
            summary.message = tr("No object was registered; none was moved.") + "\n" + left.join("\n");
        else if (!left.isEmpty())
            summary.message = tr("%1 of %2 objects were not registered and stay where they were:")
                                  .arg(moving - registered)
                                  .arg(moving) +
                              "\n" + left.join("\n");
        else if (!settled)
            summary.message = tr("The global minimisation did not settle within %1 rounds (%2).")
                                  .arg(summary.rounds)
                                  .arg(summary.globalTermination);
        if (!summary.succeeded)
            summary.transformations.clear();
    } catch (const std::exception& e) {
        VeskCore::logLine("Warning: Multi-ICP failed: ", e.what());
        summary = Summary();
        summary.message = tr("The registration stopped: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return summary;
}

MultiIcpRegistration::MovedCopies MultiIcpRegistration::computeMoved(
    const Problem& problem, const std::vector<Eigen::Matrix4d>& transformations,
    const QVector<WorkspaceObject>& unstructured)
{
    MovedCopies moved;
    for (int i = 0; i < problem.objects.size() && i < static_cast<int>(transformations.size()); ++i)
        if (unstructured.contains(problem.objects[i]))
            moved.emplace_back(problem.objects[i],
                               TransformWorkspaceObjectCommand::compute(problem.objects[i], transformations[i]));
    return moved;
}

BatchCommand* MultiIcpRegistration::makeCommand(const Problem& problem,
                                                const std::vector<Eigen::Matrix4d>& transformations,
                                                const QVector<WorkspaceObject>& structured,
                                                const QString& referenceName, const MovedCopies& moved)
{
    auto* batch = new BatchCommand(tr("Apply ICP transformations"), false);
    for (const auto& entry : moved) {
        const int i = problem.objects.indexOf(entry.first);
        if (i >= 0 && i < static_cast<int>(transformations.size()))
            batch->addCommand(new TransformWorkspaceObjectCommand(entry.first, transformations[i], entry.second));
    }
    Eigen::Matrix4d W = Eigen::Matrix4d::Identity();
    for (int i = 0; i < problem.objects.size() && i < static_cast<int>(transformations.size()); ++i)
        if (structured.contains(problem.objects[i])) {
            W = transformations[i];
            break;
        }
    if (referenceName != IcpPointSets::allStructuredObjects())
        batch->addCommand(new WorldTransformationCommand(tr("Apply Multi ICP to structured objects"), W, 1.0,
                                                         WorldTransformationCommand::Compensate, true));
    return batch;
}
