#pragma once
// A z-buffer render of triangles through a scene camera (pinhole, pixel
// centres at integer coordinates): per pixel the nearest depth, the face and
// the perspective-correct barycentric weights of its corners.
//
//   const VeskTest::SceneRender render(scene.cameras[c], W, H, vertices, faces);   // faces 3 x F
//   render.at(camera.project(X, false));            // depth at the nearest pixel, -1 outside
//   render.nearestAround(camera.project(X, false)); // smallest depth within one pixel
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <Eigen/Core>

#include "support/RenderedScene.h"

namespace VeskTest {

class SceneRender {
public:
    int width, height;
    std::vector<double> depth; // infinite where nothing is seen
    std::vector<int> face;     // -1 where nothing is seen
    std::vector<Eigen::Vector3d> weights;

    // Faces as columns of corner indices.
    template <class Vertices, class Derived>
    SceneRender(const SceneCamera& camera, int w, int h, const Vertices& vertices,
                const Eigen::MatrixBase<Derived>& faces)
        : SceneRender(w, h)
    {
        for (Eigen::Index f = 0; f < faces.cols(); ++f)
            draw(camera, vertices, static_cast<int>(f), [&](int k) { return faces(k, f); });
    }

    // Faces as consecutive corner triples.
    template <class Vertices>
    SceneRender(const SceneCamera& camera, int w, int h, const Vertices& vertices,
                const std::vector<std::uint32_t>& corners)
        : SceneRender(w, h)
    {
        for (std::size_t f = 0; f + 2 < corners.size(); f += 3)
            draw(camera, vertices, static_cast<int>(f / 3), [&](int k) { return corners[f + std::size_t(k)]; });
    }

    double at(const Eigen::Vector2d& pixel) const
    {
        const long x = std::lround(pixel.x()), y = std::lround(pixel.y());
        if (x < 0 || y < 0 || x >= width || y >= height)
            return -1.0;
        return depth[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }

    // The smallest depth at the pixels within one pixel of the nearest one:
    // near an outline the nearest pixel may show the farther surface while
    // a point just behind the nearer one projects there. -1 outside.
    double nearestAround(const Eigen::Vector2d& pixel) const
    {
        const double centre = at(pixel);
        if (centre < 0)
            return centre;
        double d = centre;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const double e = at(pixel + Eigen::Vector2d(dx, dy));
                if (e > 0)
                    d = std::min(d, e);
            }
        return d;
    }

private:
    SceneRender(int w, int h)
        : width(w), height(h), depth(std::size_t(w) * std::size_t(h), std::numeric_limits<double>::infinity()),
          face(std::size_t(w) * std::size_t(h), -1), weights(std::size_t(w) * std::size_t(h), Eigen::Vector3d::Zero())
    {
    }

    template <class Vertices, class Corner>
    void draw(const SceneCamera& camera, const Vertices& vertices, int f, Corner corner)
    {
        Eigen::Vector2d p[3];
        double inverseDepth[3];
        for (int k = 0; k < 3; ++k) {
            const Eigen::Vector3d X = vertices.col(corner(k)).template cast<double>();
            const double z = camera.depth(X);
            // Only the ground reaches behind the cameras, and it hides
            // nothing there.
            if (!(z > 0.05))
                return;
            p[k] = camera.project(X, false);
            inverseDepth[k] = 1.0 / z;
        }
        const double area = (p[1] - p[0]).x() * (p[2] - p[0]).y() - (p[1] - p[0]).y() * (p[2] - p[0]).x();
        if (std::abs(area) < 1e-12)
            return;
        const int x0 = std::max(0, int(std::ceil(std::min({p[0].x(), p[1].x(), p[2].x()}))));
        const int x1 = std::min(width - 1, int(std::floor(std::max({p[0].x(), p[1].x(), p[2].x()}))));
        const int y0 = std::max(0, int(std::ceil(std::min({p[0].y(), p[1].y(), p[2].y()}))));
        const int y1 = std::min(height - 1, int(std::floor(std::max({p[0].y(), p[1].y(), p[2].y()}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Eigen::Vector2d q(x, y);
                double b[3];
                for (int k = 0; k < 3; ++k) {
                    const Eigen::Vector2d a = p[(k + 1) % 3] - q, c = p[(k + 2) % 3] - q;
                    b[k] = (a.x() * c.y() - a.y() * c.x()) / area;
                }
                if (b[0] < 0 || b[1] < 0 || b[2] < 0)
                    continue;
                // 1 / depth is linear in the image.
                const double s = b[0] * inverseDepth[0] + b[1] * inverseDepth[1] + b[2] * inverseDepth[2];
                const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
                if (1.0 / s < depth[at]) {
                    depth[at] = 1.0 / s;
                    face[at] = f;
                    weights[at] =
                        Eigen::Vector3d(b[0] * inverseDepth[0], b[1] * inverseDepth[1], b[2] * inverseDepth[2]) / s;
                }
            }
    }
};

} // namespace VeskTest
