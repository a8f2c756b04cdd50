/*
 * Builds a triangle grid over the valid cells and cuts it with one horizontal plane per level,
 * turning each cut line into an element that carries its level as altitude. When no step is given,
 * roundStep() derives one from the height range, and a result of 0 means no curves.
 */
#include "InterfaceCore/Dem/DemLevelCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Output/MeshSection.h"
#include "Output/SectionPlane.h"

double DemLevelCurves::roundStep(double lowest, double highest)
{
    const double range = highest - lowest;
    // Written as a negation so that NaN also ends here, as do the reversed limits of a model
    // without data.
    if (!(range > 0.0) || !std::isfinite(range))
        return 0.0;
    const double rough = range / 10.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Takes the first candidate of at least three quarters of the rough step. A range of 37 gives
    // 3.7 and a threshold of 2.775, so the step is 5; a range of 80 gives 8 and a threshold of 6,
    // so it is 10.
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough * 0.75)
            return factor * power;
    return 10.0 * power;
}

QVector<ProjectedDrawingElement> DemLevelCurves::compute(const DemRaster& dem, double lowest, double highest,
                                                         double step)
{
    QVector<ProjectedDrawingElement> curves;
    if (step <= 0.0)
        step = roundStep(lowest, highest);
    const int width = dem.width(), height = dem.height();
    if (!(step > 0.0) || width < 2 || height < 2 || dem.spectrum() < 2)
        return curves;
    // Rounds up so that no side exceeds kMaxSide samples: 2500 cells give stride 3 and 834
    // columns.
    const int stride = std::max(1, (std::max(width, height) + kMaxSide - 1) / kMaxSide);
    const int columns = (width - 1) / stride + 1, rows = (height - 1) / stride + 1;
    // One vertex per sampled cell; invalid cells get no triangle.
    std::vector<double> vertices(static_cast<std::size_t>(columns) * rows * 3);
    std::vector<char> valid(static_cast<std::size_t>(columns) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int x = c * stride, y = r * stride;
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            const float z = dem(x, y, 0, 0);
            // An invalid cell still gets a vertex, at height 0, so that vertex numbers stay row *
            // columns + column.
            valid[i] = dem(x, y, 0, 1) != 0.0f && std::isfinite(z);
            vertices[3 * i] = x + 0.5;
            vertices[3 * i + 1] = y + 0.5;
            vertices[3 * i + 2] = valid[i] ? z : 0.0;
        }
    std::vector<std::uint32_t> triangles;
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // Corners of one square: a top left, b top right, d bottom left, e bottom right. The
            // diagonal a-e splits it, and one invalid corner leaves out both triangles.
            const std::uint32_t a = static_cast<std::uint32_t>(r * columns + c), b = a + 1,
                                d = a + static_cast<std::uint32_t>(columns), e = d + 1;
            if (valid[a] && valid[b] && valid[d] && valid[e])
                triangles.insert(triangles.end(), {a, b, e, a, e, d});
        }
    std::vector<SectionPlane> planes;
    // Heights 12 to 37 with step 5 give k from 3 to 7, the levels 15 to 35. Multiplying k by the
    // step avoids a growing rounding error, and at most 1000 levels are cut.
    const double first = std::ceil(lowest / step), last = std::floor(highest / step);
    for (double k = first; k <= last && planes.size() < 1000; ++k) {
        SectionPlane plane;
        plane.centre = Eigen::Vector3d(width / 2.0, height / 2.0, k * step);
        // Reaches one pixel beyond the image on each side, so the whole grid lies within the
        // plane.
        plane.width = width + 2.0;
        plane.height = height + 2.0;
        planes.push_back(plane);
    }
    const MeshSections sections = computeMeshSections(planes, vertices, triangles);
    for (std::size_t p = 0; p < planes.size(); ++p)
        for (const Polyline3& line : sections.polylines[p]) {
            ProjectedDrawingElement curve;
            curve.altitude = planes[p].centre.z();
            for (const Eigen::Vector3d& point : line)
                curve.polyline.append(QPointF(point.x(), point.y()));
            curves.append(curve);
        }
    return curves;
}
