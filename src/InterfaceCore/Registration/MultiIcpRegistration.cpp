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

QString MultiIcpRegistration::failureText() { return tr("Bundle adjustment failed. Try to lower the points number."); }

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
    Summary summary = solve(problem.pointSets, pairs, parameters, progress);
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
} // namespace

MultiIcpRegistration::Summary MultiIcpRegistration::solve(const std::vector<Eigen::MatrixXd>& pointSets,
                                                          const std::vector<IndexPair>& pairs,
                                                          const Parameters& parameters, VeskCore::ProgressBar* progress)
{
    Summary summary;
    const char* text = "Computing ICP...";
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

        // Global: rounds of the minimisation over a falling distance, from
        // the given one halving down to a few sample spacings, then at that
        // floor until no object moves by more than the tolerances between
        // two rounds. One minimisation stops short when its distance leaves
        // pairs out that the next round, from closer poses, keeps.
        double spacing = 0;
        Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
        Eigen::Vector3d high = -low;
        std::vector<Eigen::Vector3d> centroids;
        for (const Eigen::MatrixXd& points : pointSets) {
            spacing = std::max(spacing, IcpPointSets::spacing(points));
            centroids.push_back(points.cols() > 0 ? Eigen::Vector3d(points.rowwise().mean()) : Eigen::Vector3d::Zero());
            if (points.rows() == 3 && points.cols() > 0) {
                low = low.cwiseMin(points.rowwise().minCoeff());
                high = high.cwiseMax(points.rowwise().maxCoeff());
            }
        }
        const double sceneSize = high.x() >= low.x() ? (high - low).norm() : 0.0;
        const double floor = std::min(parameters.distance, kFloorSpacings * spacing);
        double distance = parameters.distance;
        VeskCore::logLine("Starting global Minimization");
        for (int round = 1; round <= kMaxRounds; ++round) {
            const std::vector<Eigen::MatrixXd> before = transformations;
            VeskSBA::ICPBundleOptimizer optimizer(static_cast<VeskSBA::ICPBundleOptimizer::Mode>(parameters.upAxisCode),
                                                  pointSets, transformations, neighbours, distance, progress);
            // After the first round the poses are close: a round may end
            // on a small update before the minimisation's usual minimum.
            const auto limit = static_cast<unsigned int>(std::max(parameters.iterations, 0));
            optimizer.setIterations(round == 1 ? 10u : std::min(kLaterRoundMinimum, limit), limit);
            optimizer.setThresholds(1e-8, parameters.absoluteError, parameters.relativeError);
            optimizer.setVerbose(true);
            const bool optimized = optimizer.optimize();
            summary.globalIterations += optimizer.getIterationCount();
            summary.globalTermination = QString::fromStdString(optimizer.getSummary().brief());
            summary.rounds = round;
            if (!optimized) {
                summary.message = failureText();
                return summary;
            }
            double turned = 0, shifted = 0;
            for (std::size_t i = 0; i < transformations.size(); ++i) {
                const auto moved = change(before[i], transformations[i], centroids[i]);
                turned = std::max(turned, moved.first);
                shifted = std::max(shifted, moved.second);
            }
            VeskCore::logLine("Multi-ICP round ", round, " distance ", distance, ": moved by ", turned, " deg, ",
                              shifted);
            const bool atFloor = distance <= floor;
            if (atFloor && turned <= kSettledDegrees && shifted <= kSettledShare * sceneSize) {
                summary.converged = true;
                break;
            }
            distance = std::max(floor, 0.5 * distance);
        }
        for (const Eigen::MatrixXd& T : transformations) {
            if (!T.allFinite()) {
                summary.message = failureText();
                return summary;
            }
            summary.transformations.push_back(T);
        }
        summary.succeeded = true;
    } catch (const std::exception& e) {
        VeskCore::logLine("Warning: Multi-ICP failed: ", e.what());
        summary = Summary();
        summary.message = failureText();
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
