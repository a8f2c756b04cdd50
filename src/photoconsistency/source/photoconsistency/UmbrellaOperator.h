#pragma once
// Per-vertex umbrella vectors (mean of the one-ring minus the vertex) and
// the normalised second umbrella of a mesh, into two named three-float
// vertex properties, with the sum of the umbrella lengths.
#include <string>

namespace VeskCore {
class Mesh;
}

class UmbrellaOperator {
public:
    explicit UmbrellaOperator(VeskCore::Mesh& mesh) : mMesh(mesh) {}
    void compute(const std::string& umbrellaName, const std::string& squaredName);
    float getTotalLength() const { return mTotalLength; }

private:
    void computeUmbrella(const std::string& umbrellaName);
    void computeSquaredUmbrella(const std::string& umbrellaName, const std::string& squaredName);

    VeskCore::Mesh& mMesh;
    float mTotalLength = 0.0f;
};
