#include "InterfaceCore/Registration/MultiIcpRegistration.h"

#include <exception>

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
    Summary summary;
    const char* text = "Computing ICP...";
    try {
        std::vector<Eigen::MatrixXd> transformations(problem.objects.size(), Eigen::MatrixXd::Identity(4, 4));
        IcpPairwise::Options options;
        options.iterations = parameters.iterations;
        options.scale = false;
        options.maxDistance = parameters.distance;
        options.relativeError = parameters.relativeError;
        const auto moved = [](const Eigen::MatrixXd& T, const Eigen::MatrixXd& points) -> Eigen::MatrixXd {
            return (T.topLeftCorner(3, 3) * points).colwise() + Eigen::Vector3d(T.block(0, 3, 3, 1));
        };
        for (const Pairing& pairing : pairings) {
            const int m = indexOf(problem.index, pairing.first), t = indexOf(problem.index, pairing.second);
            if (m < 0 || t < 0 || m >= static_cast<int>(transformations.size()) ||
                t >= static_cast<int>(transformations.size())) {
                ++summary.pairwiseFailures;
                continue;
            }
            const IcpPairwise::Outcome outcome =
                IcpPairwise::registerPoints(moved(transformations[m], problem.pointSets[m]),
                                            moved(transformations[t], problem.pointSets[t]), options);
            if (!outcome.succeeded)
                ++summary.pairwiseFailures;
            Eigen::Matrix4d H = outcome.transformation;
            if (parameters.upAxisCode >= 2 && parameters.upAxisCode <= 4)
                H(parameters.upAxisCode - 2, 3) = 0;
            transformations[m] = H * transformations[m];
            if (progress)
                progress->updateGlobal(text);
        }

        VeskCore::logLine("Starting global Minimization");
        VeskSBA::ICPBundleOptimizer optimizer(static_cast<VeskSBA::ICPBundleOptimizer::Mode>(parameters.upAxisCode),
                                              problem.pointSets, transformations, problem.neighbours,
                                              parameters.distance, progress);
        optimizer.setIterations(10, static_cast<unsigned int>(std::max(parameters.iterations, 0)));
        optimizer.setThresholds(1e-8, parameters.absoluteError, parameters.relativeError);
        optimizer.setVerbose(true);
        const bool optimized = optimizer.optimize();
        summary.globalIterations = optimizer.getIterationCount();
        summary.globalTermination = QString::fromStdString(optimizer.getSummary().brief());
        if (!optimized) {
            summary.message = failureText();
            return summary;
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
