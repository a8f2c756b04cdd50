#pragma once
// Oriented point sets on analytic surfaces, from fixed seeds.
#include "VeskCore/Random.h"

#include <Eigen/Core>

#include <cmath>

namespace PoissonTest {

struct Samples {
    Eigen::Matrix<double, 3, Eigen::Dynamic> positions;
    Eigen::Matrix<float, 3, Eigen::Dynamic> normals;
};

// Uniform in [0, 1) with 30 bits.
inline double uniform(VeskCore::Random& r) { return (r.next() * 32768.0 + r.next()) / (32768.0 * 32768.0); }

inline Eigen::Vector3d randomDirection(VeskCore::Random& r)
{
    const double z = 2 * uniform(r) - 1, phi = 2 * M_PI * uniform(r);
    const double s = std::sqrt(std::max(0.0, 1 - z * z));
    return {s * std::cos(phi), s * std::sin(phi), z};
}

// Sphere of radius R about c; with `upperHalf` only the points with z >= c.z.
inline Samples sphere(int n, double R, const Eigen::Vector3d& c, unsigned seed, bool upperHalf = false)
{
    VeskCore::Random r(seed);
    Samples s;
    s.positions.resize(3, n);
    s.normals.resize(3, n);
    for (int i = 0; i < n; ++i) {
        Eigen::Vector3d d = randomDirection(r);
        if (upperHalf)
            d.z() = std::fabs(d.z());
        s.positions.col(i) = c + R * d;
        s.normals.col(i) = d.cast<float>();
    }
    return s;
}

// Torus about the z axis: tube radius r around the circle of radius R.
inline Samples torus(int n, double R, double rt, unsigned seed)
{
    VeskCore::Random g(seed);
    Samples s;
    s.positions.resize(3, n);
    s.normals.resize(3, n);
    int i = 0;
    while (i < n) {
        const double u = 2 * M_PI * uniform(g), v = 2 * M_PI * uniform(g);
        // Area element (R + r cos v): rejection keeps the density uniform.
        if (uniform(g) * (R + rt) > R + rt * std::cos(v))
            continue;
        const Eigen::Vector3d nrm(std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v));
        s.positions.col(i) = Eigen::Vector3d(R * std::cos(u), R * std::sin(u), 0) + rt * nrm;
        s.normals.col(i) = nrm.cast<float>();
        ++i;
    }
    return s;
}

// Axis-aligned box of half-sides h about the origin.
inline Samples box(int n, const Eigen::Vector3d& h, unsigned seed)
{
    VeskCore::Random g(seed);
    Samples s;
    s.positions.resize(3, n);
    s.normals.resize(3, n);
    const double areas[3] = {h.y() * h.z(), h.x() * h.z(), h.x() * h.y()};
    const double total = areas[0] + areas[1] + areas[2];
    for (int i = 0; i < n; ++i) {
        double pick = uniform(g) * total;
        int axis = pick < areas[0] ? 0 : (pick < areas[0] + areas[1] ? 1 : 2);
        const double sign = uniform(g) < 0.5 ? -1.0 : 1.0;
        Eigen::Vector3d p;
        for (int a = 0; a < 3; ++a)
            p[a] = (2 * uniform(g) - 1) * h[a];
        p[axis] = sign * h[axis];
        Eigen::Vector3f nrm = Eigen::Vector3f::Zero();
        nrm[axis] = float(sign);
        s.positions.col(i) = p;
        s.normals.col(i) = nrm;
    }
    return s;
}

} // namespace PoissonTest
