#pragma once
// Descriptor joins between reconstructions: the track keypoints of a camera
// of one cluster against those of a camera of another cluster, or against
// all keypoints of a new camera. Only keypoints of like response and of one
// label are compared; the signatures' Hamming distance preselects ten
// candidates per keypoint, the descriptor dot product scores them, and a
// pair is kept when each side is the other's best. Signatures must exist.
#include <cstddef>
#include <utility>
#include <vector>

namespace DozuViD {

class FeaturePointFrame;
class Point;

// A keypoint and the track it belongs to (both borrowed).
using TrackSample = std::pair<FeaturePointFrame*, Point*>;
using TrackSamples = std::vector<TrackSample>;
using Keypoints = std::vector<FeaturePointFrame*>;

// Both lists sorted by descending response: the one that reaches lower
// responses is cut at the other's weakest response. Returns the counts that
// take part.
std::pair<std::size_t, std::size_t> alignResponseRanges(const TrackSamples& s, const TrackSamples& t);
std::pair<std::size_t, std::size_t> alignResponseRangesToKeypoints(const TrackSamples& s, const Keypoints& k);

// Mutual best pairs, strongest A keypoints first; a and b are sorted by
// response in place.
std::vector<std::pair<Point*, Point*>> matchTrackLists(TrackSamples& a, TrackSamples& b);
std::vector<std::pair<Point*, FeaturePointFrame*>> matchTracksToKeypoints(TrackSamples& a, Keypoints& b);

} // namespace DozuViD
