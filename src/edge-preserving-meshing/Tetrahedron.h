#pragma once
// Four vertex indices (a, b, c, d); d = -1 makes an infinite tetrahedron,
// the outside beyond its triangle (a, b, c). Local triangles, oriented so
// that every edge is walked once each way:
//   0 (a, b, c) opposite d    1 (a, d, b) opposite c
//   2 (a, c, d) opposite b    3 (b, d, c) opposite a
// An infinite tetrahedron has local triangle 0 only.
#include "edge-preserving-meshing/Triangle.h"

#include <Eigen/Core>

#include <cstdint>

namespace VeskQuillon {

class Tetrahedron {
public:
    Tetrahedron() : mV{-1, -1, -1, -1} {}
    Tetrahedron(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) : mV{a, b, c, d} {}
    // The infinite tetrahedron over the triangle.
    explicit Tetrahedron(const Triangle& t) : mV{t[0], t[1], t[2], -1} {}

    std::int32_t operator[](int i) const { return mV[i]; }
    std::int32_t& operator[](int i) { return mV[i]; }

    bool isInfinite() const { return mV[3] == -1; }
    // a, b, c set and pairwise different, d different from all three (an
    // infinite tetrahedron over a valid triangle is valid).
    bool isValid() const
    {
        return mV[0] != -1 && mV[1] != -1 && mV[2] != -1 && mV[0] != mV[1] && mV[0] != mV[2] && mV[1] != mV[2] &&
               mV[3] != mV[0] && mV[3] != mV[1] && mV[3] != mV[2];
    }

    // Local triangle k; the unset triangle for k > 0 of an infinite
    // tetrahedron (silently) and for k outside 0..3 (logged).
    Triangle getTriangle(int k) const
    {
        if (static_cast<unsigned>(k) < 4u && (k == 0 || !isInfinite())) {
            const std::uint8_t* c = kCorners[k];
            return Triangle(mV[c[0]], mV[c[1]], mV[c[2]]);
        }
        return invalidTriangle(k);
    }
    // The vertex opposite local triangle k (-1, logged, for k outside 0..3).
    std::int32_t getIdxOppositeToTriangle(int k) const
    {
        if (static_cast<unsigned>(k) < 4u)
            return mV[3 - k];
        return invalidOpposite();
    }
    // The vertex opposite the first local triangle equal to t (-1, logged,
    // when none is).
    std::int32_t getIdxOppositeToTriangle(const Triangle& t) const;

    // Over the six edges; an infinite tetrahedron measures its triangle.
    double computeMaxLengthSide(const Eigen::Matrix3Xd& positions) const;
    double computeMinLengthSide(const Eigen::Matrix3Xd& positions) const;
    double computeSumLengthSides(const Eigen::Matrix3Xd& positions) const;
    // |det[Pa - Pd, Pb - Pd, Pc - Pd]| / 6; 0 when infinite.
    double computeVolume(const Eigen::Matrix3Xd& positions) const;
    // (centre x, y, z, radius) of the sphere through the four vertices;
    // zeros for a flat tetrahedron. Finite tetrahedra only.
    Eigen::Vector4d computeCircumsphere(const Eigen::Matrix3Xd& positions) const;

    // The corners of each local triangle (indices into a, b, c, d).
    static constexpr std::uint8_t kCorners[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};

private:
    Triangle invalidTriangle(int k) const;
    static std::int32_t invalidOpposite();

    std::int32_t mV[4];
};

} // namespace VeskQuillon
