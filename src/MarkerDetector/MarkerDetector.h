#pragma once
// Finds the coded targets of a dictionary in a photo: dark square outlines
// of an adaptive threshold, their sides moved to the sub-pixel edges, the
// cells read through the outline's homography and matched under the four
// rotations against the dictionary, correcting up to
// MarkerDetectorOptions::maxCorrectedCells cells. At most one find per
// marker: the one with the fewest corrections, then the largest.
#include <vector>

#include "MarkerDetector/DetectedMarker.h"
#include "MarkerDetector/MarkerDetectionSummary.h"
#include "MarkerDetector/MarkerDetectorOptions.h"
#include "MarkerDetector/MarkerImageView.h"
#include "MarkerDetector/MarkersDictionary.h"

template <class T>
class MobImage;

class MarkerDetector {
public:
    explicit MarkerDetector(MarkersDictionary dictionary, MarkerDetectorOptions options = {});

    // Searches a grey picture; markers receives the finds, by dictionary index.
    MarkerDetectionSummary detect(const MarkerImageView& image, std::vector<DetectedMarker>& markers) const;
    // The same on the first depth slice of a host image: the first channel
    // of one or two (grey, alpha), the mean of the first three of more.
    MarkerDetectionSummary detect(const MobImage<unsigned char>& image, std::vector<DetectedMarker>& markers) const;

    const MarkersDictionary& dictionary() const { return mDictionary; }
    const MarkerDetectorOptions& options() const { return mOptions; }

private:
    MarkersDictionary mDictionary;
    MarkerDetectorOptions mOptions;
};
