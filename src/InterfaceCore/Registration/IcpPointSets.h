#pragma once
// The point sets of the ICP wizards: which elements make a side (the
// structured group or one object), their points thinned to a sample, the
// residual statistics between two samples and the unit suffix of the texts.
// Elements are resolved on the GUI thread; sampling and residuals only read
// points and may run on the thread pool.
#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "Workspace/WorkspaceObject.h"

class WorkspaceDocument;

class IcpPointSets {
public:
    // Cell limit per axis of the subsampling.
    static constexpr int kSubsampleCells = 1024;
    // Sample size of the residuals and of the automatic pairing.
    static constexpr std::uint32_t kResidualSamples = 100000;

    // The group's display name (translated), "All structured objects".
    static QString allStructuredObjects();

    // The structured dense clouds and meshes of the project in its order;
    // with a non-empty filter only those equal to one of its elements.
    static QVector<WorkspaceObject> structuredElements(const WorkspaceDocument& document,
                                                       const QVector<WorkspaceObject>& filter = {});
    // The elements whose points make a side: the group for
    // "All structured objects", else the dense cloud or mesh of that name
    // (none otherwise).
    static QVector<WorkspaceObject> sideObjects(const WorkspaceDocument& document, const QString& name);

    // The elements' points (3 x N) together, thinned to about count points.
    static Eigen::MatrixXd samplePoints(const QVector<WorkspaceObject>& objects, std::uint32_t count);
    static Eigen::MatrixXd samplePoints(const WorkspaceObject& object, std::uint32_t count);
    static Eigen::MatrixXd samplePoints(const Eigen::MatrixXd& points, std::uint32_t count);

    // The median distance of a sample's points to their nearest other point
    // (every 16th point asked); 0 for fewer than 2 points.
    static double spacing(const Eigen::MatrixXd& points);
    // The share of the moving points whose nearest reference point lies
    // within the given distance; 0 when either is empty.
    static double shareWithin(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference, double distance);

    struct Residuals {
        std::vector<double> distances; // kept, both directions
        double median = 0;
        double variance = 0;
    };
    // The cloud distance of the two samples both ways, with the local-plane
    // option, kept below maxDistance (0: the automatic outlier rule). No
    // distances when a sample has fewer than 10 points.
    static Residuals residuals(const Eigen::MatrixXd& moving, const Eigen::MatrixXd& reference, double maxDistance);

    // " (unit)", or empty without a unit.
    static QString unitSuffix(const QString& unit);
};
