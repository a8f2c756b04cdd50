/*
 * Finds one-to-one pairs between two keypoint lists by mutual best descriptor score. mutualBest
 * does the work for both public matchers: it sorts the lists by falling response, cuts them to a
 * common response range, splits them by label and scores shortlisted pairs into one record per
 * keypoint on either side. The matchers then turn its index pairs into tracks or keypoints.
 */
#include "DozuViD/Clusterization/TrackMatching.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/LoweMatch.h"

namespace DozuViD {

namespace {

constexpr int kLabels = 128;
constexpr std::size_t kCandidates = 10;

// The two overloads let the templates below take track samples and bare keypoints alike.
const FeaturePointFrame* keypointOf(const TrackSample& s) { return s.first; }
const FeaturePointFrame* keypointOf(const FeaturePointFrame* k) { return k; }

template <class S, class T>
std::pair<std::size_t, std::size_t> alignRanges(const S& s, const T& t)
{
    // An empty list has no weakest response to read, so both sizes go back uncut.
    if (s.empty() || t.empty())
        return {s.size(), t.size()};
    // The last entry is the weakest only because the lists are sorted by falling response.
    // Responses 9, 7, 5 against 8, 5, 3 give a = 5 and b = 3, so the second list keeps 8 and 5 and
    // the result is {3, 2}.
    const float a = keypointOf(s.back())->getResponse();
    const float b = keypointOf(t.back())->getResponse();
    auto leading = [](const auto& list, float bound) {
        std::size_t n = 0;
        // A response equal to the bound still counts; n stays 0 when even the first entry is too
        // weak.
        while (n < list.size() && keypointOf(list[n])->getResponse() >= bound)
            ++n;
        return n;
    };
    if (a > b)
        return {s.size(), leading(t, a)};
    if (a < b)
        return {leading(s, b), t.size()};
    return {s.size(), t.size()};
}

template <class T>
void sortByResponse(std::vector<T>& list)
{
    std::sort(list.begin(), list.end(), [](const T& x, const T& y) {
        return keypointOf(x)->getResponse() > keypointOf(y)->getResponse();
    });
}

struct Buckets {
    std::array<std::vector<std::uint32_t>, kLabels> lists;

    template <class T>
    void fill(const std::vector<T>& entries, std::size_t n)
    {
        // Counting first lets each list be reserved at its exact size. Indices go in ascending, so
        // each list runs from strong to weak response.
        std::array<std::size_t, kLabels> counts{};
        for (std::size_t i = 0; i < n; ++i)
            ++counts[keypointOf(entries[i])->getLabel() % kLabels];
        for (int l = 0; l < kLabels; ++l) {
            lists[static_cast<std::size_t>(l)].clear();
            lists[static_cast<std::size_t>(l)].reserve(counts[static_cast<std::size_t>(l)]);
        }
        for (std::size_t i = 0; i < n; ++i)
            lists[keypointOf(entries[i])->getLabel() % kLabels].push_back(static_cast<std::uint32_t>(i));
    }
};

// Indices (into a's first nA and b's first nB) of the mutual best pairs.
template <class B>
std::vector<std::pair<std::uint32_t, std::uint32_t>> mutualBest(TrackSamples& a, std::vector<B>& b)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    if (a.empty() || b.empty())
        return out;
    sortByResponse(a);
    sortByResponse(b);
    const std::pair<std::size_t, std::size_t> n = alignRanges(a, b);
    out.reserve(std::min(n.first, n.second));
    Buckets bucketsA, bucketsB;
    bucketsA.fill(a, n.first);
    bucketsB.fill(b, n.second);
    std::vector<LoweMatch> recordsA(n.first), recordsB(n.second);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;
    candidates.reserve(n.second);
    for (int l = 0; l < kLabels; ++l) {
        const std::vector<std::uint32_t>& la = bucketsA.lists[static_cast<std::size_t>(l)];
        const std::vector<std::uint32_t>& lb = bucketsB.lists[static_cast<std::size_t>(l)];
        // A label needs two keypoints on both sides; a lone one yields no pair, however well it
        // fits.
        if (la.size() < 2 || lb.size() < 2)
            continue;
        for (const std::uint32_t ia : la) {
            const FeaturePointFrame& ka = *keypointOf(a[ia]);
            candidates.clear();
            // The second value is a position in lb, not an index into b, and is mapped back
            // through lb below.
            for (std::size_t j = 0; j < lb.size(); ++j)
                candidates.emplace_back(ka.getSignatureDistance(*keypointOf(b[lb[j]])), static_cast<std::uint32_t>(j));
            const std::size_t m = std::min(kCandidates, candidates.size());
            // Ten or fewer candidates are all scored, so their order does not need sorting.
            if (candidates.size() > kCandidates)
                std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kCandidates),
                                  candidates.end());
            for (std::size_t k = 0; k < m; ++k) {
                const std::uint32_t ib = lb[candidates[k].second];
                const float s = ka.getDescriptorDotProduct(*keypointOf(b[ib]));
                recordsA[ia].addCandidate(static_cast<int>(ia), static_cast<int>(ib), s);
                // A B keypoint's record sees only the A keypoints that shortlisted it, so its best
                // is the best of those, not of the whole bucket.
                recordsB[ib].addCandidate(static_cast<int>(ib), static_cast<int>(ia), s);
            }
        }
    }
    for (std::size_t ia = 0; ia < n.first; ++ia) {
        const int ib = recordsA[ia].getBestIndex();
        // A negative index means no best candidate and must be caught before it indexes recordsB.
        // If A 4 prefers B 7, the pair stays only when B 7 prefers A 4, so no keypoint lands in
        // two pairs.
        if (ib >= 0 && recordsB[static_cast<std::size_t>(ib)].getBestIndex() == static_cast<int>(ia))
            out.emplace_back(static_cast<std::uint32_t>(ia), static_cast<std::uint32_t>(ib));
    }
    return out;
}

} // namespace

std::pair<std::size_t, std::size_t> alignResponseRanges(const TrackSamples& s, const TrackSamples& t)
{
    return alignRanges(s, t);
}

std::pair<std::size_t, std::size_t> alignResponseRangesToKeypoints(const TrackSamples& s, const Keypoints& k)
{
    return alignRanges(s, k);
}

std::vector<std::pair<Point*, Point*>> matchTrackLists(TrackSamples& a, TrackSamples& b)
{
    std::vector<std::pair<Point*, Point*>> out;
    // mutualBest runs once, before the first pass, so a and b already have the order its indices
    // refer to.
    for (const auto& m : mutualBest(a, b))
        out.emplace_back(a[m.first].second, b[m.second].second);
    return out;
}

std::vector<std::pair<Point*, FeaturePointFrame*>> matchTracksToKeypoints(TrackSamples& a, Keypoints& b)
{
    std::vector<std::pair<Point*, FeaturePointFrame*>> out;
    for (const auto& m : mutualBest(a, b))
        out.emplace_back(a[m.first].second, b[m.second]);
    return out;
}

} // namespace DozuViD
