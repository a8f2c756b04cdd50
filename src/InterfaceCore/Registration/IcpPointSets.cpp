#include "InterfaceCore/Registration/IcpPointSets.h"

#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

QString IcpPointSets::allStructuredObjects() { return WorkspaceObject::meta().displayName(); }

QVector<WorkspaceObject> IcpPointSets::structuredElements(const WorkspaceDocument& document,
                                                          const QVector<WorkspaceObject>& filter)
{
    QVector<WorkspaceObject> objects;
    for (const WorkspaceObject& object : document.getAllWorkspaceObjects()) {
        if (!filter.isEmpty() && !filter.contains(object))
            continue;
        if ((object.isStereoPointCloud() || object.isStereoMesh()) && object.isStructured())
            objects.append(object);
    }
    return objects;
}

QVector<WorkspaceObject> IcpPointSets::sideObjects(const WorkspaceDocument& document, const QString& name)
{
    if (name == allStructuredObjects())
        return structuredElements(document);
    QVector<WorkspaceObject> objects;
    const WorkspaceObject object = findObjectByName(document, name);
    if (object.isStereoPointCloud() || object.isStereoMesh())
        objects.append(object);
    return objects;
}

Eigen::MatrixXd IcpPointSets::samplePoints(const QVector<WorkspaceObject>& objects, std::uint32_t count)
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
    return samplePoints(all, count);
}

Eigen::MatrixXd IcpPointSets::samplePoints(const WorkspaceObject& object, std::uint32_t count)
{
    return samplePoints(QVector<WorkspaceObject>{object}, count);
}

Eigen::MatrixXd IcpPointSets::samplePoints(const Eigen::MatrixXd& points, std::uint32_t count)
{
    if (points.rows() != 3)
        return Eigen::MatrixXd(3, 0);
    if (points.cols() <= static_cast<Eigen::Index>(count))
        return points;
    VeskCore::EigenKdTree tree(points);
    tree.subsample(count, kSubsampleCells);
    return tree.getPoints();
}

IcpPointSets::Residuals IcpPointSets::residuals(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference,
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

QString IcpPointSets::unitSuffix(const QString& unit)
{
    return unit.isEmpty() ? QString() : QString(" (%1)").arg(unit);
}
