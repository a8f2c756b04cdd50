#pragma once
// The ear the hole filler uses: its value is the larger of the angles
// between the new triangle's reversed normal and the normals of the two
// faces on its edges, so the largest value is the flattest continuation.
#include "VeskCore/Math/MeshHoleFillerExTrivialPolicy.h"

namespace VeskCore {

class MeshHoleFillerExMinimumWeightPolicy : public MeshHoleFillerExTrivialPolicy {
public:
    using MeshHoleFillerExTrivialPolicy::MeshHoleFillerExTrivialPolicy;
    using MeshHoleFillerExTrivialPolicy::operator<;

    void computeQuality() override;
    // By value only: strictly smaller is less.
    bool operator<(const MeshHoleFillerExMinimumWeightPolicy& other) const { return mValue < other.mValue; }
    double value() const { return mValue; }

private:
    double mValue = 0;
};

} // namespace VeskCore
