#pragma once
// Neighbour cameras of every camera from the sparse points they share: a
// candidate must share enough points and see them under a mean ray angle
// above one degree (the per-camera search is VisibilityCalculatorWorker).
#include <cstdint>
#include <vector>

namespace DozuViD {
class Camera;
}

class VisibilityCalculator {
public:
    VisibilityCalculator() = default;
    // count: neighbours wanted per camera.
    void compute(std::vector<DozuViD::Camera*> cameras, std::uint64_t count);
    // Per camera (in the order given), the indices of its neighbours, most
    // shared points first.
    const std::vector<std::vector<std::uint64_t>>& getNeighbors() const { return mNeighbors; }

private:
    std::vector<DozuViD::Camera*> mCameras;
    std::vector<std::vector<std::uint64_t>> mNeighbors;
};
