/*
 * Computes the levels for a family of parallel section planes, places the planes, and turns their
 * cuts through a mesh into named, coloured drawing elements. The usual path is a step from
 * roundStep or stepForCount, a count from sectionCount, planes from track, then meshCurves or
 * drawings, and last addCommand for the undo step. The methods share no state. Planes and cuts are
 * matched by index, so both lists must keep the same order.
 */
#include "InterfaceCore/Measurements/LevelCurves.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QString>

#include "Commands/AddDrawingElementCommand.h"
#include "Commands/BatchCommand.h"
#include "Output/MeshSection.h"
#include "Workspace/NextDistinctColor.h"
#include "Workspace/Polyline.h"

// In both cases U x V equals the normal, which is why V is -Z when Y is up. Every upAxis other
// than 1 is treated as Z up.
void LevelCurves::axes(int upAxis, int& uIndex, int& vIndex, Eigen::Vector3d& normal, Eigen::Vector3d& uAxis,
                       Eigen::Vector3d& vAxis)
{
    uIndex = 0;
    if (upAxis == 1) {
        vIndex = 2;
        normal = Eigen::Vector3d::UnitY();
        uAxis = Eigen::Vector3d::UnitX();
        vAxis = -Eigen::Vector3d::UnitZ();
    } else {
        vIndex = 1;
        normal = Eigen::Vector3d::UnitZ();
        uAxis = Eigen::Vector3d::UnitX();
        vAxis = Eigen::Vector3d::UnitY();
    }
}

int LevelCurves::sectionCount(double min, double max, double step)
{
    // The small addend makes up for division error: 0.3 / 0.1 comes out just below 3, yet 0 to 0.3
    // in steps of 0.1 must count 4 levels, not 3.
    const double count = std::floor(std::abs(max - min) / step + 1e-9) + 1;
    if (!std::isfinite(count))
        return kMinSections;
    // Clamped while still a double, because converting a value beyond int's range is undefined.
    return static_cast<int>(std::max<double>(kMinSections, std::min<double>(kMaxSections, count)));
}

double LevelCurves::roundStep(double spacing)
{
    // Written as a negation so that NaN is caught too.
    if (!(spacing > 0) || !std::isfinite(spacing))
        return spacing;
    // For 37 the decade is 10: 50 is too large and 25 fits, so the step is 25. For 1.7 none of the
    // factors fits and the decade itself, 1, is the step.
    const double decade = std::pow(10.0, std::floor(std::log10(spacing)));
    // From large to small, so the first that fits is the largest. The tolerance keeps a spacing
    // that rounding left a hair below a candidate.
    for (double m : {5.0, 2.5, 2.0})
        if (m * decade <= spacing * (1 + 1e-12))
            return m * decade;
    return decade;
}

void LevelCurves::roundLevels(double low, double high, double step, double& first, double& last)
{
    first = low;
    last = high;
    if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high) || low > high)
        return;
    // For 1.2 to 9.7 in steps of 2.5 this gives a = 1 and b = 3, so the levels run from 2.5 to
    // 7.5.
    const double a = std::ceil(low / step - 1e-9), b = std::floor(high / step + 1e-9);
    // No multiple lies in the range, as for 1.1 to 1.9 with a step of 1 (a = 2, b = 1).
    if (a > b)
        return;
    first = a * step;
    last = b * step;
}

double LevelCurves::stepForCount(double min, double max, int sections)
{
    // Five sections over 0 to 10 give a step of 2, and track then places them at 0, 2, 4, 6 and 8;
    // max itself gets no plane. A count below 1 is taken as 1.
    return std::abs(max - min) / std::max(1, sections);
}

std::vector<SectionPlane> LevelCurves::track(const Limits& limits, double step, int sections, double depth,
                                             int upAxis)
{
    int u = 0, v = 1;
    SectionPlane plane;
    axes(upAxis, u, v, plane.normal, plane.uAxis, plane.vAxis);
    const int up = upAxis == 1 ? 1 : 2;
    plane.width = limits.u1 - limits.u0;
    plane.height = limits.v1 - limits.v0;
    plane.depth = depth;
    plane.centre[u] = (limits.u0 + limits.u1) / 2;
    plane.centre[v] = (limits.v0 + limits.v1) / 2;
    std::vector<SectionPlane> planes;
    planes.reserve(static_cast<std::size_t>(std::max(0, sections)));
    // Each level is computed from min rather than added to the previous one, so rounding errors
    // don't build up. limits.max is not consulted; sections alone decides where the planes end.
    for (int i = 0; i < sections; ++i) {
        plane.centre[up] = limits.min + i * step;
        planes.push_back(plane);
    }
    return planes;
}

QString LevelCurves::curveName(const SectionPlane& plane, int index)
{
    // The exact comparison works because axes stores this very vector. Six significant digits turn
    // 12.5 into "12.5" and 1234567 into "1.23457e+06".
    if (plane.normal == Eigen::Vector3d::UnitZ())
        return QCoreApplication::translate("LevelCurvesDialog", "Level Curve %1")
            .arg(QString::number(plane.centre.z(), 'g', 6));
    return QCoreApplication::translate("LevelCurvesDialog", "Drawing Element %1").arg(index);
}

std::vector<WorkspaceDrawingElementPtr> LevelCurves::meshCurves(const std::vector<SectionPlane>& planes,
                                                                const std::vector<double>& vertices,
                                                                const std::vector<std::uint32_t>& triangles)
{
    return drawings(planes, computeMeshSections(planes, vertices, triangles).polylines);
}

std::vector<WorkspaceDrawingElementPtr> LevelCurves::drawings(const std::vector<SectionPlane>& planes,
                                                              const std::vector<std::vector<Polyline3>>& cuts)
{
    std::vector<WorkspaceDrawingElementPtr> drawings;
    // An uncut plane yields no element but still uses up its index, so cuts in planes 0 and 2 are
    // named "Drawing Element 0" and "Drawing Element 2".
    for (std::size_t i = 0; i < cuts.size() && i < planes.size(); ++i) {
        if (cuts[i].empty())
            continue;
        WorkspaceDrawingElement::PolylineList lines;
        for (const Polyline3& line : cuts[i]) {
            Drawing::Polyline::Points points(line.begin(), line.end());
            lines.append(WorkspaceDrawingElement::PolylinePtr(new Drawing::Polyline(points)));
        }
        WorkspaceDrawingElementPtr drawing(new WorkspaceDrawingElement(lines));
        drawing->setName(curveName(planes[i], static_cast<int>(i)).toStdString());
        drawing->setColor(nextDistinctColor());
        drawings.push_back(drawing);
    }
    return drawings;
}

UndoCommand* LevelCurves::addCommand(const std::vector<WorkspaceDrawingElementPtr>& drawings)
{
    // An empty list gives no command, so callers must expect null; otherwise the new command
    // belongs to them.
    if (drawings.empty())
        return nullptr;
    auto* batch = new BatchCommand(QCoreApplication::translate("LevelCurvesDialog", "Add Level Curves"), false);
    for (const WorkspaceDrawingElementPtr& drawing : drawings)
        batch->addCommand(new AddDrawingElementCommand(drawing));
    return batch;
}
