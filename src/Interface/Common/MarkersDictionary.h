#pragma once
// The coded targets of a dictionary image: one 4 x 4, one-channel slice per
// marker. An image of another shape holds no marker.
#include <vector>

#include "Interface/Common/Marker.h"

template <class T>
class MobImage;

class MarkersDictionary {
public:
    // The first min(count, slices) markers.
    MarkersDictionary(const MobImage<unsigned char>& image, unsigned count);

    const std::vector<Marker>& markers() const { return mMarkers; }
    std::size_t size() const { return mMarkers.size(); }

private:
    std::vector<Marker> mMarkers;
};
