/*
 * Selects workspace elements, thins their points to samples and measures distances on those
 * samples with kd-trees. Selection yields objects; the samplePoints overloads for objects end in
 * the matrix one, which does the thinning. The statistics take plain 3 x N matrices, and those
 * computed here return 0 for input without the right shape or enough points. No state is kept
 * between calls.
 */
#include "InterfaceCore/Registration/IcpPointSets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/NanoFlann/NearestWithin.h"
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
    // The group's name is compared first, so an object that bears the same name is not looked up.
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
        // The block assignment below needs three rows, so an element of another shape is left out
        // rather than failing the whole side.
        if (points.rows() != 3 || points.cols() == 0)
            continue;
        const Eigen::Index before = all.cols();
        // The conservative resize keeps the columns gathered so far; a plain one would discard
        // them.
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
    // A set that is already small enough is returned unthinned, in its own order.
    if (points.cols() <= static_cast<Eigen::Index>(count))
        return points;
    VeskCore::EigenKdTree tree(points);
    tree.subsample(count, kSubsampleCells);
    return tree.getPoints();
}

double IcpPointSets::spacing(const Eigen::MatrixXd& points)
{
    if (points.rows() != 3 || points.cols() < 2)
        return 0;
    const VeskCore::NFKdTree<double, 3> tree(points, 10);
    std::vector<double> spacing;
    std::vector<double> distance(2);
    std::vector<std::size_t> index(2);
    // A sample of 100000 points asks 6250 of them, enough for a median at a fraction of the cost.
    for (Eigen::Index i = 0; i < points.cols(); i += 16) {
        const Eigen::Vector3d q = points.col(i);
        // Two neighbours are asked for because the query is itself in the tree: entry 0 is the
        // point at distance 0, entry 1 its nearest other point. A duplicate point therefore
        // contributes 0.
        if (VeskCore::computeKNN(tree, q.data(), distance, index, 2, 0.0f, true) == 2)
            spacing.push_back(std::sqrt(distance[1]));
    }
    if (spacing.empty())
        return 0;
    // A partial sort is enough for one rank. With an even count this is the upper of the two
    // middle values: of four, the third smallest.
    std::nth_element(spacing.begin(), spacing.begin() + static_cast<std::ptrdiff_t>(spacing.size() / 2),
                     spacing.end());
    return spacing[spacing.size() / 2];
}

double IcpPointSets::shareWithin(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference, double distance)
{
    if (moving.rows() != 3 || reference.rows() != 3 || moving.cols() == 0 || reference.cols() == 0)
        return 0;
    const VeskCore::NFKdTree<double, 3> tree(reference, 10);
    const auto count = static_cast<std::int64_t>(moving.cols());
    long long within = 0;
#pragma omp parallel for schedule(dynamic, 1024) reduction(+ : within) if (count > 4096)
    for (std::int64_t i = 0; i < count; ++i) {
        double squared = 0;
        // Columns lie one after the other in memory, so point i starts at 3 * i. The search works
        // on squared distances, hence the squared radius, and a negative result means no point
        // within it. The sum is of integers, so the number of threads does not change it.
        within += VeskCore::nearestWithin(tree, moving.data() + 3 * i, distance * distance, -1, squared) >= 0;
    }
    return static_cast<double>(within) / static_cast<double>(count);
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
