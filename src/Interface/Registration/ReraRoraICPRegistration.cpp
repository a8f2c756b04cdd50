#include "Interface/Registration/ReraRoraICPRegistration.h"

#include <cmath>

#include "Commands/BatchCommand.h"
#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "Interface/Registration/ReraRoraICPPairings.h"
#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/Math/ICP.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "Workspace/WorkspaceDocument.h"

QVector<WorkspaceObject> ReraRoraICPRegistration::sideObjects(const WorkspaceDocument& document, const QString& name)
{
    QVector<WorkspaceObject> objects;
    if (name == ReraRoraICPPairings::allStructuredObjects()) {
        for (const WorkspaceObject& object : document.getAllWorkspaceObjects())
            if ((object.isStereoPointCloud() || object.isStereoMesh()) && object.isValid())
                objects.append(object);
        return objects;
    }
    const WorkspaceObject object = document.findObjectByName(name);
    if (object.isStereoPointCloud() || object.isStereoMesh())
        objects.append(object);
    return objects;
}

Eigen::MatrixXd ReraRoraICPRegistration::samplePoints(const QVector<WorkspaceObject>& objects, std::uint32_t count)
{
    Eigen::MatrixXd all(3, 0);
    for (const WorkspaceObject& object : objects) {
        const Eigen::MatrixXd points = object.getPoints();
        if (points.rows() != 3 || points.cols() == 0)
            continue;
        const Eigen::Index before = all.cols();
        all.conservativeResize(3, before + points.cols());
        all.rightCols(points.cols()) = points;
    }
    if (all.cols() <= static_cast<Eigen::Index>(count))
        return all;
    VeskCore::EigenKdTree tree(all);
    tree.subsample(count, kSubsampleCells);
    return tree.getPoints();
}

double ReraRoraICPRegistration::estimateMaxDistance(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference)
{
    if (moving.rows() != 3 || reference.rows() != 3 || moving.cols() == 0 || reference.cols() == 0)
        return 0.0;
    const VeskCore::NFKdTree<double, 3> tree(reference, 10);
    std::vector<double> squared;
    squared.reserve(static_cast<std::size_t>(moving.cols()));
    std::vector<double> distance(1);
    std::vector<std::size_t> index(1);
    for (Eigen::Index i = 0; i < moving.cols(); ++i) {
        const Eigen::Vector3d query = moving.col(i);
        if (VeskCore::computeKNN(tree, query.data(), distance, index, 1, 0.0f, true) == 1)
            squared.push_back(distance[0]);
    }
    return std::sqrt(VeskCore::median(squared));
}

ReraRoraICPRegistration::Outcome ReraRoraICPRegistration::registerPoints(const Eigen::MatrixXd& moving,
                                                                          const Eigen::MatrixXd& reference,
                                                                          const ReraRoraICPWizardSharedData& p)
{
    Outcome outcome;
    VeskCore::ICP icp;
    const int needed = icp.getMinimumCorrespondences();
    if (moving.cols() < needed) {
        outcome.failureReason = tr("The moving object has fewer than %1 points.").arg(needed);
        return outcome;
    }
    if (reference.cols() < needed) {
        outcome.failureReason = tr("The reference object has fewer than %1 points.").arg(needed);
        return outcome;
    }
    icp.setMaxIterations(p.maxIterations);
    icp.setScaling(p.scaleAdjustment);
    icp.setAutomaticOutlierRemoval(p.maxDistance == 0);
    icp.setMaxDistance(p.maxDistance);
    icp.setTolerance(p.relativeError);
    icp.compute(reference, moving);

    outcome.pairs = icp.getCorrespondenceCount();
    if (outcome.pairs < needed) {
        outcome.failureReason = tr("An iteration kept fewer than %1 point pairs: the objects are too far apart "
                                   "or the maximum distance is too small.")
                                    .arg(needed);
        return outcome;
    }
    const Eigen::Matrix4d transformation = icp.transformation();
    const double scale = p.scaleAdjustment ? icp.scale() : 1.0;
    if (!transformation.allFinite() || !std::isfinite(scale) || scale <= 0) {
        outcome.failureReason = tr("The registration found no valid transformation.");
        return outcome;
    }
    outcome.succeeded = true;
    outcome.transformation = transformation;
    outcome.scale = scale;
    return outcome;
}

QVector<WorkspaceObject> ReraRoraICPRegistration::movedElements(const WorkspaceDocument& document,
                                                                const ReraRoraICPWizardSharedData& data)
{
    const QString group = ReraRoraICPPairings::allStructuredObjects();
    QStringList names{data.movingObjectName};
    names += data.followingObjects;
    QVector<WorkspaceObject> elements;
    for (const QString& name : names) {
        if (name == group)
            continue;
        // A name that finds nothing keeps its place, as a null element.
        elements.append(document.findObjectByName(name));
    }
    return elements;
}

ReraRoraICPRegistration::MovedCopies ReraRoraICPRegistration::computeMoved(const QVector<WorkspaceObject>& elements,
                                                                           const Eigen::Matrix4d& transformation,
                                                                           VeskCore::ProgressBar* progress)
{
    const QByteArray text = QCoreApplication::translate("QCoreApplication", "Applying transformation...").toUtf8();
    MovedCopies moved;
    for (const WorkspaceObject& object : elements) {
        if (object.isNull()) {
            moved.emplace_back(object, TransformWorkspaceObjectCommand::Result());
            continue;
        }
        if (progress) {
            progress->start(text.constData(), false, false);
            progress->resetTicks(0, text.constData());
        }
        moved.emplace_back(object, TransformWorkspaceObjectCommand::compute(object, transformation));
        if (progress)
            progress->finish();
    }
    return moved;
}

BatchCommand* ReraRoraICPRegistration::makeCommand(const ReraRoraICPWizardSharedData& data, const MovedCopies& moved)
{
    auto* batch = new BatchCommand(tr("Apply ICP transformations"), false);
    const QString group = ReraRoraICPPairings::allStructuredObjects();
    QStringList names{data.movingObjectName};
    names += data.followingObjects;
    std::size_t next = 0;
    for (const QString& name : names) {
        if (name == group) {
            // The registration's scale is the reciprocal of the matrix's, the
            // factor the command takes.
            batch->addCommand(new WorldTransformationCommand(tr("ICP Transform"), data.transformation, data.scale,
                                                             WorldTransformationCommand::Compensate, true));
            continue;
        }
        if (next >= moved.size())
            break;
        const auto& entry = moved[next++];
        if (!entry.first.isNull())
            batch->addCommand(new TransformWorkspaceObjectCommand(entry.first, data.transformation, entry.second));
    }
    return batch;
}

BatchCommand* ReraRoraICPRegistration::makeCommand(const WorkspaceDocument& document,
                                                  const ReraRoraICPWizardSharedData& data)
{
    return makeCommand(data, computeMoved(movedElements(document, data), data.transformation, nullptr));
}

ReraRoraICPRegistration::Residuals ReraRoraICPRegistration::residuals(const Eigen::MatrixXd& moving,
                                                                      const Eigen::MatrixXd& reference,
                                                                      double maxDistance)
{
    VeskCore::CloudDistance distance;
    distance.compute(moving, reference, maxDistance, true);
    Residuals out;
    out.distances = distance.getDistances();
    out.median = distance.median();
    out.variance = distance.variance();
    return out;
}

QString ReraRoraICPRegistration::summaryText(const ReraRoraICPWizardSharedData& data)
{
    QString text = tr("%1 will move to %2").arg(data.movingObjectName, data.referenceObjectName) + "\n" +
                   tr("The following objects will follow the moving object:") + "\n";
    for (const QString& name : data.followingObjects)
        text += name + "\n";
    return text;
}

QString ReraRoraICPRegistration::unitSuffix(const QString& unit)
{
    return unit.isEmpty() ? QString() : QString(" (%1)").arg(unit);
}

QString ReraRoraICPRegistration::reportHtml(const ReraRoraICPWizardSharedData& data, const QString& unit,
                                            const Residuals& residuals)
{
    return QString("<div style=\"text-align: center\"><b>%1</b></div><br>").arg(tr("Summary:")) +
           QString("%1 - %2 ---> <i>%3 %4</i>: <b>%5</b> - <i>%6</i>: <b>%7</b><br>")
               .arg(data.movingObjectName.toHtmlEscaped(), data.referenceObjectName.toHtmlEscaped(), tr("error"),
                    unitSuffix(unit).toHtmlEscaped(), QString::number(residuals.median), tr("variance"),
                    QString::number(residuals.variance));
}

QString ReraRoraICPRegistration::failureHtml(const ReraRoraICPWizardSharedData& data)
{
    return QString("<div style=\"text-align: center\"><b>%1</b></div><br>").arg(tr("Registration failed")) +
           QString("%1 - %2: %3<br>%4<br>")
               .arg(data.movingObjectName.toHtmlEscaped(), data.referenceObjectName.toHtmlEscaped(),
                    data.failureReason.toHtmlEscaped(), tr("No object was moved."));
}
