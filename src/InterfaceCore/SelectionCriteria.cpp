/*
 * Selects points by colour or by side of a plane and vertices by triangle size, and converts a
 * plane's rotation to and from degrees. Each mask holds one byte per column or position, 1 for
 * selected, and no state is kept between calls. For triangles, the mean criterion can go through
 * threshold() for a starting value, and a threshold then goes to triangleMask(). Both triangle
 * passes need the same method, because areas and squared edge lengths are different measures.
 */
#include "InterfaceCore/SelectionCriteria.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include <Eigen/Geometry>

bool SelectionCriteria::colourWithin(const std::uint8_t* colour, const std::uint8_t* reference, double tolerance)
{
    // Subtracting as int keeps the sign: 10 - 200 gives -190.
    const float dr = static_cast<float>(int(reference[0]) - int(colour[0]));
    const float dg = static_cast<float>(int(reference[1]) - int(colour[1]));
    const float db = static_cast<float>(int(reference[2]) - int(colour[2]));
    const float d = std::sqrt(dr * dr + dg * dg + db * db);
    // 195075 is 3 * 255^2. A difference of 51 in red alone gives 51 / 441.67, about 0.115, so
    // tolerance 0.12 accepts it and 0.11 does not. Tolerance 0 accepts nothing, not even the
    // reference colour itself.
    return tolerance > static_cast<double>(d) / std::sqrt(195075.0);
}

std::vector<std::uint8_t> SelectionCriteria::colourMask(const Colours& colours, const std::uint8_t* reference,
                                                        double tolerance)
{
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(colours.cols()), 0);
    for (Eigen::Index i = 0; i < colours.cols(); ++i)
        mask[static_cast<std::size_t>(i)] = colourWithin(colours.col(i).data(), reference, tolerance) ? 1 : 0;
    return mask;
}

double SelectionCriteria::triangleCriterion(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                            const Eigen::Vector3d& c, int method)
{
    if (method == Area)
        return 0.5 * std::sqrt((b - a).cross(c - a).squaredNorm());
    // No root is taken, so the threshold must be a squared length too: a 3-4-5 triangle gives 25
    // here and 6 as an area.
    return std::max({(b - a).squaredNorm(), (c - b).squaredNorm(), (c - a).squaredNorm()});
}

namespace {
bool validTriangle(const SelectionCriteria::Indices& t, Eigen::Index i, Eigen::Index n)
{
    return t(i) < n && t(i + 1) < n && t(i + 2) < n;
}
} // namespace

double SelectionCriteria::meanCriterion(const Vertices& vertices, const Indices& triangles, int method)
{
    if (triangles.size() == 0)
        return 0.0;
    double sum = 0.0;
    const Eigen::Index n = vertices.cols();
    // One or two indices left over at the end form no triangle and are not read.
    for (Eigen::Index i = 0; i + 2 < triangles.size(); i += 3)
        if (validTriangle(triangles, i, n))
            sum += triangleCriterion(vertices.col(triangles(i)), vertices.col(triangles(i + 1)),
                                     vertices.col(triangles(i + 2)), method);
    return sum / static_cast<double>(triangles.size());
}

std::vector<std::uint8_t> SelectionCriteria::triangleMask(const Vertices& vertices, const Indices& triangles,
                                                          int method, double threshold)
{
    const Eigen::Index n = vertices.cols();
    // Every vertex starts as isolated and each valid triangle clears its three corners, so a
    // vertex named only by skipped triangles ends up selected.
    std::vector<std::uint8_t> selected(static_cast<std::size_t>(n), 0), isolated(static_cast<std::size_t>(n), 1);
    for (Eigen::Index i = 0; i + 2 < triangles.size(); i += 3) {
        if (!validTriangle(triangles, i, n))
            continue;
        const bool large = triangleCriterion(vertices.col(triangles(i)), vertices.col(triangles(i + 1)),
                                             vertices.col(triangles(i + 2)), method) > threshold;
        for (int k = 0; k < 3; ++k) {
            const std::size_t v = triangles(i + k);
            // Set but not cleared here, so a vertex shared by a large and a small triangle stays
            // selected in either order.
            if (large)
                selected[v] = 1;
            isolated[v] = 0;
        }
    }
    for (std::size_t v = 0; v < selected.size(); ++v)
        selected[v] = (selected[v] || isolated[v]) ? 1 : 0;
    return selected;
}

SelectionCriteria::Threshold SelectionCriteria::threshold(double mean)
{
    Threshold t;
    t.step = mean * 0.01;
    // Fixed notation always shows ten decimals. A mean of 0.0034 reads 0.0034000000: two zeros,
    // hence three decimals, a step of 0.01 and a value of 0.034.
    const QString text = QString("%1").arg(mean, 0, 'f', 10);
    const int point = text.indexOf('.');
    if (point > 0 && point < text.size() - 2) {
        int zeros = 0;
        while (point + 1 + zeros < text.size() && text[point + 1 + zeros] == '0')
            ++zeros;
        t.decimals = zeros + 1;
        if (zeros > 0)
            t.step = std::pow(10.0, -zeros);
    }
    t.value = mean * 10.0;
    return t;
}

std::vector<std::uint8_t> SelectionCriteria::abovePlane(const double* positions, std::int64_t n,
                                                        const Eigen::Vector3d& origin, const Eigen::Vector3d& normal)
{
    // A negative n gives an empty mask instead of a huge unsigned size.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(n > 0 ? n : 0), 0);
    for (std::int64_t i = 0; i < n; ++i) {
        // Views the packed x, y, z triple in place; positions must hold 3 * n doubles.
        const Eigen::Map<const Eigen::Vector3d> p(positions + 3 * i);
        // Only the sign counts, so the normal need not have unit length.
        mask[static_cast<std::size_t>(i)] = normal.dot(p - origin) > 0.0 ? 1 : 0;
    }
    return mask;
}

Eigen::Matrix3d SelectionCriteria::planeRotation(const Eigen::Vector3d& degrees)
{
    const Eigen::Vector3d r = degrees * (M_PI / 180.0);
    // Applied to a vector, this product turns it about z first, then y, then x.
    Eigen::Matrix3d m = (Eigen::AngleAxisd(r.x(), Eigen::Vector3d::UnitX()) *
                         Eigen::AngleAxisd(r.y(), Eigen::Vector3d::UnitY()) *
                         Eigen::AngleAxisd(r.z(), Eigen::Vector3d::UnitZ()))
                            .toRotationMatrix();
    // Exact at right angles: sin(pi) is not 0 in doubles, and items on the
    // plane must stay unselected.
    m = m.unaryExpr([](double v) { return std::abs(v) < 1e-12 ? 0.0 : v; });
    return m;
}

Eigen::Vector3d SelectionCriteria::planeAngles(const Eigen::Matrix3d& rotation)
{
    // The axis order must match planeRotation(). Several triples describe one rotation, so the
    // angles can differ from those first entered.
    return rotation.eulerAngles(0, 1, 2) * (180.0 / M_PI);
}
