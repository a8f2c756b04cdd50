#pragma once
// Removal test of the merge's track list: a track seen by fewer than two
// cameras of the joined list, or only by held (masked) cameras, goes.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class Camera;
class Point;

class MergePointFilter {
public:
    MergePointFilter(const std::vector<VeskCore::Pointer0<Camera>>& joined, const std::vector<char>& mask);
    // True: remove the track.
    bool operator()(const Point* track) const;
    // True when two or more cameras of the joined list see the track and
    // every one of them is held.
    bool seenOnlyByHeld(const Point* track) const;

private:
    // Cameras of the joined list that see the track, and the unheld ones.
    void count(const Point* track, int& seen, int& free) const;

    // Each joined camera's positions in the list.
    std::unordered_map<const Camera*, std::vector<std::size_t>> mPositions;
    const std::vector<char>* mMask;
};

} // namespace DozuViD
