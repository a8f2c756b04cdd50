#pragma once
// Three vertex indices of a tetrahedralization; -1 is unset. Positions are
// passed in as a 3 x N matrix whose column i is vertex i.
#include <Eigen/Core>

#include <cstdint>

namespace VeskQuillon {

class Triangle {
public:
    Triangle() : mV{-1, -1, -1} {}
    Triangle(std::int32_t a, std::int32_t b, std::int32_t c) : mV{a, b, c} {}

    std::int32_t operator[](int i) const { return mV[i]; }
    std::int32_t& operator[](int i) { return mV[i]; }

    // No index unset and the three pairwise different.
    bool isValid() const
    {
        return mV[0] != -1 && mV[1] != -1 && mV[2] != -1 && mV[0] != mV[1] && mV[0] != mV[2] && mV[1] != mV[2];
    }
    // The same three indices in any order.
    bool operator==(const Triangle& other) const;
    bool operator!=(const Triangle& other) const { return !(*this == other); }

    double computeMaxLengthSide(const Eigen::Matrix3Xd& positions) const;
    double computeMinLengthSide(const Eigen::Matrix3Xd& positions) const;
    double computePerimeter(const Eigen::Matrix3Xd& positions) const;
    // Unit (Pb - Pa) x (Pc - Pa); zero for a degenerate triangle.
    Eigen::Vector3d computeNormal(const Eigen::Matrix3Xd& positions) const;
    double computeArea(const Eigen::Matrix3Xd& positions) const;
    Eigen::Vector3d computeCenter(const Eigen::Matrix3Xd& positions) const;

private:
    std::int32_t mV[3];
};

} // namespace VeskQuillon
