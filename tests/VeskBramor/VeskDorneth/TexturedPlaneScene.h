#pragma once
// A textured plane seen by pinhole cameras, rendered exactly: the true depth
// of every pixel is known. The reference camera stands at the origin and
// looks along +z at the plane; the others stand beside it on the x axis.
#include <cmath>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "MobCuda/MobImage.h"
#include "support/SyntheticDataset.h"

namespace VeskTest {

struct TexturedPlaneScene {
    Eigen::Vector3d planePoint{0.0, 0.0, 10.0};
    Eigen::Vector3d planeNormal{0.15, 0.1, -1.0};
    std::vector<SyntheticCamera> cameras;
    // Sinusoids of the texture: direction (2), frequency, phase, amplitude.
    std::vector<Eigen::Matrix<double, 5, 1>> waves;

    // width x height views, the first at the origin, view i at x = baseline * i
    // (alternating sides), all looking at the plane point.
    static TexturedPlaneScene make(int views, int width, int height, double focal, double baseline,
                                   std::uint32_t seed = 7)
    {
        TexturedPlaneScene s;
        s.planeNormal.normalize();
        SyntheticRandom random(seed);
        for (int i = 0; i < 14; ++i) {
            const double angle = random.uniform(0.0, 2.0 * M_PI);
            Eigen::Matrix<double, 5, 1> w;
            w << std::cos(angle), std::sin(angle), random.uniform(2.0, 14.0), random.uniform(0.0, 2.0 * M_PI),
                random.uniform(0.03, 0.08);
            s.waves.push_back(w);
        }
        for (int v = 0; v < views; ++v) {
            SyntheticCamera c;
            c.K = intrinsicMatrix(focal, 0.5 * (width - 1), 0.5 * (height - 1));
            c.width = width;
            c.height = height;
            const double side = v == 0 ? 0.0 : ((v % 2) ? 1.0 : -1.0) * baseline * ((v + 1) / 2);
            const Eigen::Vector3d eye(side, 0.0, 0.0);
            c.R = lookAtRotation(eye, s.planePoint, Eigen::Vector3d(0.0, -1.0, 0.0));
            c.t = -c.R * eye;
            s.cameras.push_back(c);
        }
        return s;
    }

    Eigen::Matrix<double, 3, 4> P(int view) const { return cameras[static_cast<std::size_t>(view)].projection(); }

    // Texture value at a plane point, in (0, 1).
    double texture(const Eigen::Vector3d& X) const
    {
        const Eigen::Vector3d a = planeNormal.unitOrthogonal();
        const Eigen::Vector3d b = planeNormal.cross(a);
        const double u = a.dot(X - planePoint), v = b.dot(X - planePoint);
        double value = 0.5;
        for (const auto& w : waves)
            value += w(4) * std::sin(w(2) * (w(0) * u + w(1) * v) + w(3));
        return value;
    }

    // Ray parameter t of pixel (x, y) of a view: X = C + t M^-1 (x, y, 1); the
    // projective depth.
    double depth(int view, double x, double y) const
    {
        const auto& c = cameras[static_cast<std::size_t>(view)];
        const Eigen::Matrix3d M = c.K * c.R;
        const Eigen::Vector3d r = M.inverse() * Eigen::Vector3d(x, y, 1.0);
        const Eigen::Vector3d C = c.center();
        return planeNormal.dot(planePoint - C) / planeNormal.dot(r);
    }

    Eigen::Vector3d point(int view, double x, double y) const
    {
        const auto& c = cameras[static_cast<std::size_t>(view)];
        const Eigen::Matrix3d M = c.K * c.R;
        return c.center() + depth(view, x, y) * (M.inverse() * Eigen::Vector3d(x, y, 1.0));
    }

    // The view's image, 3 x 3 supersampled.
    MobImage<float> image(int view) const
    {
        const auto& c = cameras[static_cast<std::size_t>(view)];
        MobImage<float> img(static_cast<unsigned int>(c.width), static_cast<unsigned int>(c.height), 1, 1, -1.0f);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                double sum = 0.0;
                for (int i = -1; i <= 1; ++i)
                    for (int k = -1; k <= 1; ++k)
                        sum += texture(point(view, x + k / 3.0, y + i / 3.0));
                img(static_cast<unsigned int>(x), static_cast<unsigned int>(y)) = static_cast<float>(sum / 9.0);
            }
        return img;
    }

    // Box around the plane part the reference sees: two corners as columns.
    Eigen::Matrix<double, 3, 2> box(double margin) const
    {
        Eigen::Matrix<double, 3, 2> b;
        const auto& c = cameras[0];
        Eigen::Vector3d lo = point(0, 0, 0), hi = lo;
        for (double y : {0.0, c.height - 1.0})
            for (double x : {0.0, c.width - 1.0}) {
                const Eigen::Vector3d X = point(0, x, y);
                lo = lo.cwiseMin(X);
                hi = hi.cwiseMax(X);
            }
        b.col(0) = lo - Eigen::Vector3d::Constant(margin);
        b.col(1) = hi + Eigen::Vector3d::Constant(margin);
        return b;
    }

    // Plane points seen by the reference on a grid of pixels, as columns.
    Eigen::MatrixXd sparsePoints(int step) const
    {
        const auto& c = cameras[0];
        std::vector<Eigen::Vector3d> pts;
        for (int y = step / 2; y < c.height; y += step)
            for (int x = step / 2; x < c.width; x += step)
                pts.push_back(point(0, x, y));
        Eigen::MatrixXd m(3, static_cast<Eigen::Index>(pts.size()));
        for (std::size_t i = 0; i < pts.size(); ++i)
            m.col(static_cast<Eigen::Index>(i)) = pts[i];
        return m;
    }
};

} // namespace VeskTest
