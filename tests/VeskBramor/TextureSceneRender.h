#pragma once
// The rendered scenes as the texturing checks use them: a camera of the
// engine from a scene camera, and a z-buffer render of a mesh that keeps the
// face and the perspective-correct barycentric weights of every pixel.
// Shared by the texturing test and the texturing benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "support/RenderedScene.h"

namespace TextureTest {

// Nearest surface per pixel of a pinhole view: its depth, face and the
// perspective-correct barycentric weights of the face's corners.
struct SceneRender {
    int width, height;
    std::vector<double> depth;
    std::vector<int> face;
    std::vector<Eigen::Vector3d> weights;

    template <class Vertices>
    SceneRender(const VeskTest::SceneCamera& camera, int w, int h, const Vertices& vertices,
                const std::vector<std::uint32_t>& corners)
        : width(w), height(h), depth(std::size_t(w) * h, std::numeric_limits<double>::infinity()),
          face(std::size_t(w) * h, -1), weights(std::size_t(w) * h, Eigen::Vector3d::Zero())
    {
        for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
            Eigen::Vector2d p[3];
            double inverseDepth[3];
            bool inFront = true;
            for (int k = 0; k < 3; ++k) {
                const Eigen::Vector3d X = vertices.col(corners[f + k]);
                const double z = camera.depth(X);
                inFront = inFront && z > 0.05;
                p[k] = camera.project(X, false);
                inverseDepth[k] = 1.0 / z;
            }
            if (!inFront)
                continue;
            const double area = (p[1] - p[0]).x() * (p[2] - p[0]).y() - (p[1] - p[0]).y() * (p[2] - p[0]).x();
            if (std::abs(area) < 1e-12)
                continue;
            const int x0 = std::max(0, int(std::ceil(std::min({p[0].x(), p[1].x(), p[2].x()}))));
            const int x1 = std::min(w - 1, int(std::floor(std::max({p[0].x(), p[1].x(), p[2].x()}))));
            const int y0 = std::max(0, int(std::ceil(std::min({p[0].y(), p[1].y(), p[2].y()}))));
            const int y1 = std::min(h - 1, int(std::floor(std::max({p[0].y(), p[1].y(), p[2].y()}))));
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
                    const double s = b[0] * inverseDepth[0] + b[1] * inverseDepth[1] + b[2] * inverseDepth[2];
                    const std::size_t at = std::size_t(y) * w + x;
                    if (1.0 / s < depth[at]) {
                        depth[at] = 1.0 / s;
                        face[at] = static_cast<int>(f / 3);
                        weights[at] = Eigen::Vector3d(b[0] * inverseDepth[0], b[1] * inverseDepth[1],
                                                      b[2] * inverseDepth[2]) /
                                      s;
                    }
                }
        }
    }

    double at(const Eigen::Vector2d& pixel) const
    {
        const long x = std::lround(pixel.x()), y = std::lround(pixel.y());
        if (x < 0 || y < 0 || x >= width || y >= height)
            return -1.0;
        return depth[std::size_t(y) * width + x];
    }
};

inline VeskCore::Pointer0<DozuViD::Camera> sceneCamera(const VeskTest::SceneCamera& c, int w, int h)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> cal(new DozuViD::CameraCalibration);
    cal->setK(Eigen::MatrixXd(c.K));
    cal->setWidth(w);
    cal->setHeight(h);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setCalibration(cal);
    camera->setRotation(Eigen::MatrixXd(c.R));
    camera->setTranslation(Eigen::VectorXd(c.t));
    camera->setImagePath(c.imagePath, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    camera->setName(c.name);
    return camera;
}

} // namespace TextureTest
