#pragma once
// Exhaustive descriptor comparison of two keypoint lists within label
// buckets, in vector lanes.
#include <cstddef>
#include <vector>

namespace DozuViD {

class FeaturePointFrame;
class LoweMatch;

// The records of comparing A's first nA keypoints with B's first nB, each
// only with those of its bucket (label & labelMask) and only in buckets both
// lists hold at least minimumBucket of: ra[a] takes addCandidate(a, b, s)
// for each such b in increasing order and, when rb is given, rb[b] takes
// addCandidate(b, a, s) for each such a in increasing order, s the
// descriptors' dot product capped at 1 (getDescriptorDotProductSse2). The
// records are those of these loops, bit for bit; the buckets run on the
// caller's OpenMP threads. ra holds nA records, rb nB.
void matchLabelBuckets(const std::vector<FeaturePointFrame*>& A, int nA, const std::vector<FeaturePointFrame*>& B,
                       int nB, unsigned int labelMask, std::size_t minimumBucket, std::vector<LoweMatch>& ra,
                       std::vector<LoweMatch>* rb);

} // namespace DozuViD
