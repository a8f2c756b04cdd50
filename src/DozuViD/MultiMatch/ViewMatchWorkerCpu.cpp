// The CPU matchers of ViewMatchWorker: label buckets (optionally with a
// signature preselection) and epipolar-guided matching, one-way or mutual.
#include <algorithm>
#include <array>
#include <limits>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LabelBucketMatching.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/MultiMatch/LoweMatch.h"
#include "DozuViD/MultiMatch/ViewMatchWorker.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Math/EpipolarSegment.h"

namespace DozuViD {

// Both lists must be sorted by falling response, since the last entry is taken as the weakest and
// the cut returns the length of a prefix. The list that reaches lower loses its tail, so both
// cover the same response range: with a ending at 0.5 and b holding 0.9, 0.7 and 0.4, the result
// is the size of a and 2. An empty list leaves both counts uncut, and a count becomes 0 when one
// list lies wholly below the weakest response of the other.
std::pair<int, int> ViewMatchWorker::commonResponseCounts(const std::vector<FeaturePointFrame*>& a,
                                                          const std::vector<FeaturePointFrame*>& b)
{
    const int na = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
    if (a.empty() || b.empty())
        return {na, nb};
    const float ea = a.back()->getResponse(), eb = b.back()->getResponse();
    auto cut = [](const std::vector<FeaturePointFrame*>& list, float weakest) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->getResponse() < weakest)
                return static_cast<int>(i);
        return static_cast<int>(list.size());
    };
    if (ea > eb)
        return {na, cut(b, ea)};
    if (ea < eb)
        return {cut(a, eb), nb};
    return {na, nb};
}

namespace {

// Appends the one-way or mutual results of the records.
void collect(const std::vector<FeaturePointFrame*>& A, const std::vector<FeaturePointFrame*>& B,
             const std::vector<LoweMatch>& ra, const std::vector<LoweMatch>* rb, ViewMatchWorker::Matches& matches,
             std::vector<float>& scores)
{
    for (std::size_t a = 0; a < ra.size(); ++a) {
        const int b = ra[a].getBestIndex();
        if (b < 0)
            continue;
        // Without rb nothing checks the reverse direction, so several entries of A may be paired
        // with the same entry of B.
        if (!rb) {
            matches.emplace_back(A[a], B[static_cast<std::size_t>(b)]);
            scores.push_back(ra[a].getRatio());
        } else if ((*rb)[static_cast<std::size_t>(b)].getBestIndex() == static_cast<int>(a)) {
            // The choice must be mutual: if the best index of ra[3] is 7, the pair stands only
            // when the best index of rb[7] is 3. The smaller ratio of the two directions becomes
            // its score.
            matches.emplace_back(A[a], B[static_cast<std::size_t>(b)]);
            scores.push_back(std::min((*rb)[static_cast<std::size_t>(b)].getRatio(), ra[a].getRatio()));
        }
    }
}

} // namespace

// Keypoints are compared within buckets that share the low seven bits of the label. Without a
// preselection matchLabelBuckets fills the records; with one, this method ranks a bucket's
// candidates by signature distance and computes descriptor products for the nearest few. collect
// then walks the records in the order of A, so the output order does not depend on how the threads
// were scheduled.
void ViewMatchWorker::matchBuckets(Matches& matches, std::vector<float>& scores, int preselected, bool symmetric)
{
    const std::string& nameA = mMatch->firstCamera()->getName();
    const std::string& nameB = mMatch->secondCamera()->getName();
    logLine(symmetric ? "Symmetric Matching pair " : "Matching pair ", nameA, " <-> ", nameB, " ( CPU / SSE2 ) ");
    const std::vector<FeaturePointFrame*>& A = mMatch->firstCamera()->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = mMatch->secondCamera()->getFeaturePoints();
    if (A.size() < 2 || B.size() < 2)
        return;
    const auto [nA, nB] = commonResponseCounts(A, B);
    // The smaller count bounds a mutual result; a one-way run can yield up to nA matches, in which
    // case the vectors simply grow.
    matches.reserve(static_cast<std::size_t>(std::min(nA, nB)));
    scores.reserve(static_cast<std::size_t>(std::min(nA, nB)));

    std::vector<LoweMatch> ra(static_cast<std::size_t>(nA)), rb(symmetric ? static_cast<std::size_t>(nB) : 0u);
    if (preselected < 1) {
        matchLabelBuckets(A, nA, B, nB, 0x7F, 2, ra, symmetric ? &rb : nullptr);
        collect(A, B, ra, symmetric ? &rb : nullptr, matches, scores);
        return;
    }

    // With a preselection: the signature-nearest candidates of each label.
    std::array<std::vector<int>, 128> labelsA, labelsB;
    // Counting first lets the index lists be reserved at their final size. The mask keeps the
    // subscript within 0 to 127, so labels that differ only in higher bits share a bucket.
    std::array<int, 128> countA{}, countB{};
    for (int i = 0; i < nA; ++i)
        ++countA[A[static_cast<std::size_t>(i)]->getLabel() & 0x7F];
    for (int i = 0; i < nB; ++i)
        ++countB[B[static_cast<std::size_t>(i)]->getLabel() & 0x7F];
    for (int l = 0; l < 128; ++l) {
        labelsA[static_cast<std::size_t>(l)].reserve(static_cast<std::size_t>(countA[static_cast<std::size_t>(l)]));
        labelsB[static_cast<std::size_t>(l)].reserve(static_cast<std::size_t>(countB[static_cast<std::size_t>(l)]));
    }
    for (int i = 0; i < nA; ++i)
        labelsA[A[static_cast<std::size_t>(i)]->getLabel() & 0x7F].push_back(i);
    for (int i = 0; i < nB; ++i)
        labelsB[B[static_cast<std::size_t>(i)]->getLabel() & 0x7F].push_back(i);

    // A keypoint's record only receives candidates of its own label, so the
    // labels are matched in parallel, each in the order of the serial loop.
#pragma omp parallel for schedule(dynamic, 1)
    for (int l = 0; l < 128; ++l) {
        const std::vector<int>& la = labelsA[static_cast<std::size_t>(l)];
        const std::vector<int>& lb = labelsB[static_cast<std::size_t>(l)];
        // A lone keypoint on either side gives the records of this bucket no candidates, however
        // many the other side holds.
        if (la.size() < 2 || lb.size() < 2)
            continue;
        // The buffer lives inside the loop body, so no two threads share it, and clear() lets the
        // next keypoint reuse its capacity.
        std::vector<std::pair<unsigned char, int>> candidates;
        for (int a : la) {
            const FeaturePointFrame& ka = *A[static_cast<std::size_t>(a)];
            candidates.clear();
            for (std::size_t pos = 0; pos < lb.size(); ++pos)
                candidates.emplace_back(ka.getSignatureDistance(*B[static_cast<std::size_t>(lb[pos])]),
                                        static_cast<int>(pos));
            const std::size_t keep = std::min(candidates.size(), static_cast<std::size_t>(preselected));
            // Pairs compare by distance and then by position in lb, so ties are cut the same way
            // on each run. With 5 candidates and preselected = 2, just the two nearest are put in
            // order; when all are kept, the sort is skipped.
            if (keep < candidates.size())
                std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep),
                                  candidates.end());
            for (std::size_t k = 0; k < keep; ++k) {
                const int b = lb[static_cast<std::size_t>(candidates[k].second)];
                const float sk = ka.getDescriptorDotProduct(*B[static_cast<std::size_t>(b)]);
                ra[static_cast<std::size_t>(a)].addCandidate(a, b, sk);
                // b hears of a only when a kept b among its nearest signatures, so the reverse
                // record ranks that subset and not the whole bucket.
                if (symmetric)
                    rb[static_cast<std::size_t>(b)].addCandidate(b, a, sk);
            }
        }
    }
    collect(A, B, ra, symmetric ? &rb : nullptr, matches, scores);
}

void ViewMatchWorker::matchCpu(Matches& matches, std::vector<float>& scores, int preselected)
{
    matchBuckets(matches, scores, preselected, false);
}

void ViewMatchWorker::matchSymmetricCpu(Matches& matches, std::vector<float>& scores, int preselected)
{
    matchBuckets(matches, scores, preselected, true);
}

// Tests the pairs of the two prefixes and scores those with equal full labels whose keypoint in B
// lies near the epipolar line of the one in A. A mutual run needs records for both sides and
// collects them at the end; a one-way run reuses a single record and emits its match as soon as a
// is finished.
void ViewMatchWorker::matchAlongLines(Matches& matches, std::vector<float>& scores, bool symmetric)
{
    Camera* cameraA = mMatch->firstCamera();
    Camera* cameraB = mMatch->secondCamera();
    logLine(symmetric ? "Symmetric Matching pair " : "Matching pair ", cameraA->getName(), " <-> ",
            cameraB->getName(), " ( CPU / SSE2 ) ");
    const std::vector<FeaturePointFrame*>& A = cameraA->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = cameraB->getFeaturePoints();
    const std::size_t least = symmetric ? 2u : 1u;
    if (A.size() < least || B.size() < least)
        return;
    const auto [nA, nB] = commonResponseCounts(A, B);
    matches.reserve(static_cast<std::size_t>(std::min(nA, nB)));
    scores.reserve(static_cast<std::size_t>(std::min(nA, nB)));
    const float band = static_cast<float>(3.0 * MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold"));
    VeskCore::EpipolarSegment line(cameraA->getProjectionMatrix(), cameraB->getProjectionMatrix());
    std::vector<LoweMatch> ra(symmetric ? static_cast<std::size_t>(nA) : 0u), rb(symmetric ? static_cast<std::size_t>(nB) : 0u);
    LoweMatch single;
    for (int a = 0; a < nA; ++a) {
        const FeaturePointFrame& ka = *A[static_cast<std::size_t>(a)];
        single.reset();
        line.compute(ka.getX(), ka.getY());
        const float sx = static_cast<float>(line.getStart()(0)), sy = static_cast<float>(line.getStart()(1));
        // The end is used as a direction from the start, not as a second point. The distance below
        // is the perpendicular one only if this vector has unit length.
        const float ux = static_cast<float>(line.getEnd()(0)), uy = static_cast<float>(line.getEnd()(1));
        for (int b = 0; b < nB; ++b) {
            const FeaturePointFrame& kb = *B[static_cast<std::size_t>(b)];
            if (kb.getLabel() != ka.getLabel())
                continue;
            const float dx = kb.getX() - sx, dy = kb.getY() - sy;
            // t locates the foot of the perpendicular, and (ex, ey) is what remains. For start (0,
            // 0), direction (1, 0) and a keypoint at (5, 2), t is 5, the remainder (0, 2) and the
            // distance 2. Since t is not limited, the line counts as endless in both directions.
            const float t = ux * dx + uy * dy;
            const float ex = dx - t * ux, ey = dy - t * uy;
            const float distance = std::sqrt(ex * ex + ey * ey);
            // The negated form also rejects a NaN distance; a keypoint exactly on the edge of the
            // band is out as well.
            if (!(band > distance))
                continue;
            const float s = ka.getDescriptorDotProductSse2(kb);
            if (symmetric) {
                ra[static_cast<std::size_t>(a)].addCandidate(a, b, s);
                rb[static_cast<std::size_t>(b)].addCandidate(b, a, s);
            } else {
                single.addCandidate(a, b, s);
            }
        }
        // When no keypoint passed the label and band tests there is no pair to emit, and an index
        // of -1 must not reach the subscripts below.
        if (!symmetric && single.getQueryIndex() != -1 && single.getBestIndex() != -1) {
            matches.emplace_back(A[static_cast<std::size_t>(single.getQueryIndex())],
                                 B[static_cast<std::size_t>(single.getBestIndex())]);
            scores.push_back(single.getRatio());
        }
    }
    if (symmetric)
        collect(A, B, ra, &rb, matches, scores);
}

void ViewMatchWorker::matchGuided(Matches& matches, std::vector<float>& scores)
{
    matchAlongLines(matches, scores, false);
}

void ViewMatchWorker::matchSymmetricGuided(Matches& matches, std::vector<float>& scores)
{
    matchAlongLines(matches, scores, true);
}

} // namespace DozuViD
