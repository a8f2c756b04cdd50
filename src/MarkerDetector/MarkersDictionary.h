#pragma once
// The coded targets of a dictionary image: one 4 x 4, one-channel slice per
// marker. An image of another shape holds no marker.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MarkerDetector/Marker.h"

template <class T>
class MobImage;

class MarkersDictionary {
public:
    // The best match of a code read from a photo.
    struct Match {
        int index = -1;    // the marker's place in the dictionary, -1 for none
        int rotation = 0;  // clockwise quarter turns from the printed marker to the code read
        int distance = 0;  // cells that differ
    };

    MarkersDictionary() = default;
    // The first min(count, slices) markers.
    MarkersDictionary(const MobImage<unsigned char>& image, unsigned count);
    explicit MarkersDictionary(std::vector<Marker> markers);

    const std::vector<Marker>& markers() const { return mMarkers; }
    std::size_t size() const { return mMarkers.size(); }

    // The marker nearest to code under the four rotations, when it differs in
    // at most maxDistance cells and no other marker or rotation is as near.
    Match match(std::uint16_t code, int maxDistance) const;
    // The least number of cells in which two markers, or a marker and its
    // own turns, differ under any rotation; 16 for fewer than two codes and
    // no symmetric one.
    int minimumDistance() const;

private:
    std::vector<Marker> mMarkers;
    // The four rotations of every marker, for match.
    std::vector<std::uint16_t> mRotations;
    void buildRotations();
};
