#include "VeskBramor/MeshTrimming.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <vector>

namespace VeskBramor {

namespace {

bool noTrim(float factor) { return factor >= 1000.0f || factor == 0.0f; }

double median(std::vector<double> values)
{
    const std::size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
    return values[mid];
}

} // namespace

void removeUnreferencedVertices(Eigen::MatrixXi& triangles, Eigen::MatrixXf& vertices)
{
    const Eigen::Index v = vertices.cols();
    std::vector<char> used(static_cast<std::size_t>(v), 0);
    for (Eigen::Index k = 0; k < triangles.size(); ++k) {
        const int i = triangles.data()[k];
        VESK_THROW_CHECK(i >= 0 && i < v, "Triangle index %d outside 0 to %lld.", i, static_cast<long long>(v - 1));
        used[static_cast<std::size_t>(i)] = 1;
    }
    if (std::all_of(used.begin(), used.end(), [](char u) { return u != 0; }))
        return;
    std::vector<int> newIndex(static_cast<std::size_t>(v), -1);
    Eigen::Index next = 0;
    for (Eigen::Index i = 0; i < v; ++i) {
        if (!used[static_cast<std::size_t>(i)])
            continue;
        vertices.col(next) = vertices.col(i);
        newIndex[static_cast<std::size_t>(i)] = static_cast<int>(next++);
    }
    vertices.conservativeResize(vertices.rows(), next);
    for (Eigen::Index k = 0; k < triangles.size(); ++k)
        triangles.data()[k] = newIndex[static_cast<std::size_t>(triangles.data()[k])];
}

namespace {

// Keeps, in order, the columns whose first row is not -1.
void keepUnmarked(Eigen::MatrixXi& triangles)
{
    Eigen::Index kept = 0;
    for (Eigen::Index t = 0; t < triangles.cols(); ++t) {
        if ((triangles.col(t).array() == -1).any())
            continue;
        triangles.col(kept++) = triangles.col(t);
    }
    triangles.conservativeResize(3, kept);
}

} // namespace

void removeInvalidTriangles(Eigen::MatrixXi& triangles, Eigen::MatrixXf& vertices)
{
    keepUnmarked(triangles);
    removeUnreferencedVertices(triangles, vertices);
}

void trimLongEdgeTriangles(Eigen::MatrixXi& triangles, Eigen::MatrixXf& vertices, float factor)
{
    if (noTrim(factor) || triangles.cols() == 0)
        return;
    const Eigen::Index t = triangles.cols();
    std::vector<double> longest(static_cast<std::size_t>(t));
    for (Eigen::Index k = 0; k < t; ++k) {
        float l = 0.0f;
        for (int e = 0; e < 3; ++e) {
            const Eigen::Vector3f a = vertices.col(triangles(e, k)), b = vertices.col(triangles((e + 1) % 3, k));
            l = std::max(l, (a - b).norm());
        }
        longest[static_cast<std::size_t>(k)] = l;
    }
    const double threshold = static_cast<double>(factor) * median(longest);
    for (Eigen::Index k = 0; k < t; ++k)
        if (longest[static_cast<std::size_t>(k)] > threshold)
            triangles.col(k).setConstant(-1);
    keepUnmarked(triangles);
    removeUnreferencedVertices(triangles, vertices);
}

void trimLongEdgeTriangleList(Eigen::VectorXi& triangles, const Eigen::MatrixXd& vertices, float factor)
{
    const Eigen::Index t = triangles.size() / 3;
    if (noTrim(factor) || t == 0)
        return;
    std::vector<double> longest(static_cast<std::size_t>(t));
    for (Eigen::Index k = 0; k < t; ++k) {
        double l = 0.0;
        for (int e = 0; e < 3; ++e) {
            const Eigen::Vector3d a = vertices.col(triangles(3 * k + e)), b = vertices.col(triangles(3 * k + (e + 1) % 3));
            l = std::max(l, (a - b).norm());
        }
        longest[static_cast<std::size_t>(k)] = l;
    }
    const double threshold = static_cast<double>(factor) * median(longest);
    Eigen::Index kept = 0;
    for (Eigen::Index k = 0; k < t; ++k) {
        if (longest[static_cast<std::size_t>(k)] > threshold)
            continue;
        for (int e = 0; e < 3; ++e)
            triangles(3 * kept + e) = triangles(3 * k + e);
        ++kept;
    }
    triangles.conservativeResize(3 * kept);
}

} // namespace VeskBramor
