/*
 * Measures how far two point clouds lie apart and paints their points from blue to red by that
 * distance. Distances are computed between thinned samples of both clouds, then interpolated to
 * the full clouds from the two nearest samples. compare runs the whole path, measuring first and
 * colouring the reference, then the model. The samples, distances, cut and colour scale stay in
 * members between the steps, so colouring needs a completed measurement, which mMeasured records.
 * mSummary collects the stages and how the run ended.
 */
#include "InterfaceCore/CloudComparison.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <omp.h>

#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ProgressBar.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A null pointer means that the run cannot be stopped.
bool aborted(const std::atomic<bool>* abort)
{
    return abort && abort->load();
}

// At most `count` evenly spread points, chosen among at most `candidates`
// drawn at random. Only the drawn points are copied (a thinning set holds
// several copies of its points).
Eigen::MatrixXd thinned(const CloudComparison::Points& points, std::uint32_t count, std::uint32_t candidates)
{
    // The random draw takes place only if it leaves more points than wanted and fewer than given.
    // With count 1000 and candidates 10000, a cloud of 50000 is drawn down to 10000 and then
    // reduced, while one of 8000 is reduced directly. With candidates at or below count the whole
    // cloud is reduced.
    if (candidates > count && static_cast<std::uint64_t>(points.cols()) > candidates) {
        const std::vector<std::uint64_t> columns = VeskCore::EigenKdTree::randomColumns(points, candidates);
        Eigen::MatrixXd drawn(3, static_cast<Eigen::Index>(columns.size()));
        for (std::size_t j = 0; j < columns.size(); ++j)
            drawn.col(static_cast<Eigen::Index>(j)) = points.col(static_cast<Eigen::Index>(columns[j]));
        VeskCore::EigenKdTree set(drawn);
        set.reduce(count);
        return set.getPoints();
    }
    VeskCore::EigenKdTree set(points);
    set.reduce(count);
    return set.getPoints();
}

// Largest value of `surface` whose `point` entry lies below the cut.
double largestBelowCut(const std::vector<double>& surface, const std::vector<double>& point, double cut, double start)
{
    // Both lists are indexed by sample, so entry i speaks of the same point in each. Surface
    // distances 0.2, 0.9, 0.5 with point distances 0.3, 2.0, 0.6, a cut of 1 and a start of 0.1
    // give 0.5, as the 0.9 belongs to a point beyond the cut. The result is never below start.
    double scale = start;
    const std::size_t n = std::min(surface.size(), point.size());
    for (std::size_t i = 0; i < n; ++i)
        if (point[i] < cut && std::isfinite(surface[i]) && surface[i] > scale)
            scale = surface[i];
    return scale;
}

constexpr int kColourTicks = 100;
constexpr Eigen::Index kColourSteps = 51;

} // namespace

CloudComparison::CloudComparison() : CloudComparison(Options()) {}

CloudComparison::CloudComparison(Options options) : mOptions(options) {}

CloudComparison::~CloudComparison() = default;

Eigen::Matrix<std::uint8_t, 3, 1> CloudComparison::rampColour(double value)
{
    // NaN has to be caught before the clamp, which would pass it on to an undefined cast; it takes
    // the colour of the far end. 0 gives (0, 25, 255), 0.5 gives (127, 25, 127) and 1 gives (255,
    // 25, 0).
    const double t = std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
    Eigen::Matrix<std::uint8_t, 3, 1> c;
    c << static_cast<std::uint8_t>(255.0 * t), 25, static_cast<std::uint8_t>(255.0 * (1.0 - t));
    return c;
}

// The returned reference is to a member, so the next run overwrites what it shows. Running out of
// memory ends as a failed summary instead of an exception.
const VeskCore::RunSummary& CloudComparison::measure(const Points& reference, const Points& model,
                                                     const std::atomic<bool>* abort)
{
    // Recorded ahead of the work, so statistics can report the cloud sizes even after a run that
    // failed.
    mReferencePoints = reference.cols();
    mModelPoints = model.cols();
    try {
        measureSamples(reference, model, abort);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
    return mSummary;
}

CloudComparison::Statistics CloudComparison::statistics() const
{
    Statistics out;
    out.referencePoints = mReferencePoints;
    out.modelPoints = mModelPoints;
    out.referenceSamples = mReferenceSamples.cols();
    out.modelSamples = mModelSamples.cols();
    // Counts the samples of both directions, whereas the figures below cover only the distances
    // the surface comparison kept.
    out.measured =
        static_cast<std::int64_t>(mSurface.getFirstToSecond().size() + mSurface.getSecondToFirst().size());
    const std::vector<double>& kept = mSurface.getDistances();
    out.kept = static_cast<std::int64_t>(kept.size());
    out.cut = mSurface.getMaxDistance();
    // Without kept distances the means would divide by zero; the remaining fields keep their
    // defaults.
    if (kept.empty())
        return out;
    double sum = 0, squares = 0;
    for (double d : kept) {
        sum += d;
        squares += d * d;
        out.maximum = std::max(out.maximum, d);
    }
    // For distances 3 and 4 the mean is 3.5 and the root mean square sqrt(25 / 2) = 3.54, so the
    // latter leans towards large deviations.
    out.mean = sum / static_cast<double>(kept.size());
    out.rms = std::sqrt(squares / static_cast<double>(kept.size()));
    out.median = mSurface.median();
    return out;
}

void CloudComparison::outOfMemory()
{
    // The large members are released before the log line and the summary, which may need memory
    // themselves. The sample matrices keep three rows, and clearing mMeasured makes later
    // colouring refuse to run.
    mSurface = VeskCore::CloudDistance();
    mPoint = VeskCore::CloudDistance();
    mReferenceSamples.resize(3, 0);
    mModelSamples.resize(3, 0);
    mMeasured = false;
    VeskCore::logLine("Cloud comparison: not enough memory");
    mSummary.end(VeskCore::RunSummary::Termination::Failed, "not enough memory");
}

void CloudComparison::measureSamples(const Points& reference, const Points& model, const std::atomic<bool>* abort)
{
    const Clock::time_point start = Clock::now();
    // Everything from an earlier run is cleared before the first check, so an early return cannot
    // leave old distances beside a new summary.
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Cloud comparison";
    mSurface = VeskCore::CloudDistance();
    mPoint = VeskCore::CloudDistance();
    mReferenceSamples.resize(3, 0);
    mModelSamples.resize(3, 0);
    mCut = 0.0;
    mScale = 0.0;
    mMeasured = false;

    // An empty matrix passes whatever its row count; it is left to the sample count check after
    // thinning.
    const bool shaped = (reference.rows() == 3 || reference.cols() == 0) && (model.rows() == 3 || model.cols() == 0);
    if (!shaped) {
        VESK_FAIL("CloudComparison: positions must have 3 rows");
        mSummary.end(VeskCore::RunSummary::Termination::InvalidInput, "positions must have 3 rows");
        return;
    }

    // One thinning after the other, each on all threads: at once, their
    // working sets would add up to the peak.
    Clock::time_point stage = Clock::now();
    mModelSamples = thinned(model, mOptions.maxSamples, mOptions.candidates);
    mReferenceSamples = thinned(reference, mOptions.maxSamples, mOptions.candidates);
    mSummary.addStage("thinning", since(stage))
        .count("reference samples", mReferenceSamples.cols())
        .count("model samples", mModelSamples.cols());
    // The flag is looked at between stages only, so a stop request takes effect once the current
    // thinning or distance computation has finished.
    if (aborted(abort)) {
        mSummary.end(VeskCore::RunSummary::Termination::Aborted, "stopped by the user");
        return;
    }
    const Eigen::Index least = static_cast<Eigen::Index>(mOptions.minSamples);
    // The thinned samples are counted, not the input points. minSamples must therefore not exceed
    // maxSamples, or no cloud would pass.
    if (mReferenceSamples.cols() < least || mModelSamples.cols() < least) {
        VeskCore::logLine("Warning: invalid point clouds.");
        mSummary.end(VeskCore::RunSummary::Termination::InvalidInput,
                     "a cloud has fewer than " + std::to_string(mOptions.minSamples) + " points");
        return;
    }

    stage = Clock::now();
    // Both computations get the same samples in the same order, reference first. That keeps their
    // lists parallel, which largestBelowCut and colourPoints rely on when they index one by the
    // other.
    mSurface.compute(mReferenceSamples, mModelSamples, 0.0, true);
    if (aborted(abort)) {
        mSummary.end(VeskCore::RunSummary::Termination::Aborted, "stopped by the user");
        return;
    }
    mPoint.compute(mReferenceSamples, mModelSamples, 0.0, false);
    // The cut comes from the point distances, although it decides which surface distances may set
    // the colour scale.
    mCut = mPoint.getMaxDistance();
    mScale = largestBelowCut(mSurface.getFirstToSecond(), mPoint.getFirstToSecond(), mCut, mOptions.minScale);
    // Starts from the first direction's result, so mScale is the larger of the two and equal
    // colours mean equal distances in both clouds. With 0.5 from the first direction and 0.3 from
    // the second it stays 0.5.
    mScale = largestBelowCut(mSurface.getSecondToFirst(), mPoint.getSecondToFirst(), mCut, mScale);
    mSummary.addStage("distances", since(stage))
        .count("surface distances kept", static_cast<std::int64_t>(mSurface.getDistances().size()))
        .count("point distances kept", static_cast<std::int64_t>(mPoint.getDistances().size()));
    if (aborted(abort)) {
        mSummary.end(VeskCore::RunSummary::Termination::Aborted, "stopped by the user");
        return;
    }
    // Set only after the last abort check, so a stopped run never permits colouring.
    mMeasured = true;
    mSummary.seconds = since(start);
    char line[160];
    std::snprintf(line, sizeof line, "median distance %g, variance %g, cut %g", mSurface.median(),
                  mSurface.variance(), mCut);
    mSummary.end(VeskCore::RunSummary::Termination::Success, line);
}

// Works on a separate result and swaps it in at the end; on false, out is unchanged and keptOwn is
// 0. False means that nothing was measured, that the sizes do not fit, or that the run was
// stopped.
bool CloudComparison::colourPoints(Side side, const Points& positions, const Colours& own, Colours& out,
                                   VeskCore::ProgressBar* progress, const std::atomic<bool>* abort,
                                   std::int64_t& keptOwn)
{
    keptOwn = 0;
    if (!mMeasured)
        return false;
    const Eigen::Index n = positions.cols();
    VESK_CHECK(positions.rows() == 3 || n == 0, false, "CloudComparison: positions must have 3 rows");
    // Points that keep their own colour copy it by index, so own needs one column per position.
    VESK_CHECK(own.cols() == n, false, "CloudComparison: %lld own colours for %lld points",
               static_cast<long long>(own.cols()), static_cast<long long>(n));

    const bool reference = side == Side::Reference;
    const Eigen::MatrixXd& samples = reference ? mReferenceSamples : mModelSamples;
    // The reference was the first cloud given to compute, hence first-to-second holds its
    // distances. Samples and distances must come from the same side, as the tree's indices are
    // used in both lists.
    const std::vector<double>& surface = reference ? mSurface.getFirstToSecond() : mSurface.getSecondToFirst();
    const std::vector<double>& point = reference ? mPoint.getFirstToSecond() : mPoint.getSecondToFirst();
    const VeskCore::NFKdTree<double, 3> tree(samples, 10);
    const double cut = mCut;
    const double scale = mScale;

    if (progress)
        progress->resetTicks(kColourTicks, "Updating Colors");
    Colours result(3, n);
    // The work is cut into blocks so that the abort flag and the progress bar get a turn between
    // them. 5100 points make 51 blocks of 100, 5150 make 52 with a last one of 50. At least one
    // point per block keeps the loop advancing.
    const Eigen::Index step = std::max<Eigen::Index>(n / kColourSteps, 1);
    std::int64_t kept = 0;
    for (Eigen::Index begin = 0; begin < n; begin += step) {
        if (aborted(abort))
            return false;
        // An iteration writes just its own column of result and the reduction sums kept, so the
        // threads need no lock. Blocks of up to 4096 points run on one thread.
        const Eigen::Index end = std::min(n, begin + step);
#pragma omp parallel for schedule(static) reduction(+ : kept) if (end - begin > 4096)
        for (Eigen::Index i = begin; i < end; ++i) {
            std::array<double, 2> d2;
            std::array<std::size_t, 2> j;
            const std::size_t found = VeskCore::computeKNN(tree, positions.col(i).data(), d2, j, 2, 0.0f, true);
            // The count is tested first because j[1] is not filled with fewer than two neighbours.
            // The second nearest sample's point distance is held against the cut, and the negated
            // comparison makes NaN keep the own colour as well.
            if (found < 2 || !(point[j[1]] <= cut)) {
                result.col(i) = own.col(i);
                ++kept;
                continue;
            }
            // The tree returns squared distances. The weights are crossed: with d0 = 1, d1 = 3, s0
            // = 0.2 and s1 = 0.6 the value is (3 * 0.2 + 1 * 0.6) / 4 = 0.3. When both distances
            // are 0 the quotient would be 0 / 0, so the plain mean is taken.
            const double d0 = std::sqrt(d2[0]), d1 = std::sqrt(d2[1]);
            const double s0 = surface[j[0]], s1 = surface[j[1]];
            // The nearer sample weighs more; two samples on the point weigh
            // the same.
            const double value = d0 + d1 > 0.0 ? (d1 * s0 + d0 * s1) / (d0 + d1) : 0.5 * (s0 + s1);
            // A value of 0.3 on a scale of 0.6 lands in the middle of the ramp; values above the
            // scale are clamped to its red end.
            result.col(i) = rampColour(value / scale);
        }
        if (progress)
            progress->update("Updating Colors");
    }
    out.swap(result);
    keptOwn = kept;
    return true;
}

// Colours any positions from the last measurement without changing a cloud or the summary.
bool CloudComparison::colours(Side side, const Points& positions, const Colours& own, Colours& out,
                              VeskCore::ProgressBar* progress, const std::atomic<bool>* abort)
{
    std::int64_t keptOwn = 0;
    return colourPoints(side, positions, own, out, progress, abort, keptOwn);
}

bool CloudComparison::colourCloud(Side side, VeskBramor::StereoPointCloud& cloud, const Colours& own,
                                  VeskCore::ProgressBar* progress, const std::atomic<bool>* abort)
{
    const Clock::time_point stage = Clock::now();
    Colours result;
    std::int64_t keptOwn = 0;
    // The regular points are coloured in place; only a cloud with
    // densification points is gathered into one copy.
    if (cloud.densificationPositions().cols() == 0) {
        if (!colourPoints(side, cloud.positions(), own, result, progress, abort, keptOwn))
            return false;
    } else {
        const Eigen::Matrix3Xd positions = cloud.getAllPositions();
        if (!colourPoints(side, positions, own, result, progress, abort, keptOwn))
            return false;
    }
    // Indices run over the regular points and then on through the gathered ones, so own must
    // follow the order of getAllPositions when the cloud has densification points.
    const std::uint32_t n = static_cast<std::uint32_t>(result.cols());
    for (std::uint32_t i = 0; i < n; ++i)
        cloud.setColor(i, result(0, i), result(1, i), result(2, i));
    // Added only after success; a refused or stopped colouring leaves no stage behind.
    mSummary.addStage(side == Side::Reference ? "reference colours" : "model colours", since(stage))
        .count("points", n)
        .count("own colours kept", keptOwn);
    return true;
}

const VeskCore::RunSummary& CloudComparison::compare(VeskBramor::StereoPointCloud& reference,
                                                     const Colours& referenceOwn, VeskBramor::StereoPointCloud& model,
                                                     const Colours& modelOwn, VeskCore::ProgressBar* progress,
                                                     const std::atomic<bool>* abort)
{
    const Clock::time_point start = Clock::now();
    // Every point of both, as shown and as written to a file: a cloud's
    // own points and densification points, or the same file imported,
    // give the same figures. Only a cloud with densification points is
    // gathered into a copy.
    Eigen::Matrix3Xd referenceAll, modelAll;
    if (reference.densificationPositions().cols() > 0)
        referenceAll = reference.getAllPositions();
    if (model.densificationPositions().cols() > 0)
        modelAll = model.getAllPositions();
    measure(referenceAll.cols() > 0 ? Points(referenceAll) : Points(reference.positions()),
            modelAll.cols() > 0 ? Points(modelAll) : Points(model.positions()), abort);
    // The copies are dropped before colouring, because colourCloud gathers its own and both
    // together would raise the memory peak.
    referenceAll.resize(3, 0);
    modelAll.resize(3, 0);
    if (!mSummary.succeeded())
        return mSummary;
    // measure handles its own memory failure; this covers the colouring. A cloud that was already
    // painted by then keeps its new colours.
    try {
        colourBoth(reference, referenceOwn, model, modelOwn, progress, abort);
    } catch (const std::bad_alloc&) {
        outOfMemory();
        return mSummary;
    }
    // Replaces the time measure stored, so the total includes the colouring.
    if (mSummary.succeeded())
        mSummary.seconds = since(start);
    return mSummary;
}

void CloudComparison::colourBoth(VeskBramor::StereoPointCloud& reference, const Colours& referenceOwn,
                                 VeskBramor::StereoPointCloud& model, const Colours& modelOwn,
                                 VeskCore::ProgressBar* progress, const std::atomic<bool>* abort)
{
    const auto colour = [&](Side side, VeskBramor::StereoPointCloud& cloud, const Colours& own) {
        if (colourCloud(side, cloud, own, progress, abort))
            return true;
        // colourCloud gives no cause, so the flag is read again to tell a stop from a mismatch.
        // Lack of a measurement is ruled out, since compare gets here only after a successful one.
        if (aborted(abort))
            mSummary.end(VeskCore::RunSummary::Termination::Aborted, "stopped by the user");
        else
            mSummary.end(VeskCore::RunSummary::Termination::InvalidInput,
                         "the saved colours do not match the cloud's points");
        return false;
    };
    // The model is coloured only if the reference was. A stop during the model leaves the
    // reference in its new colours and the model as it was.
    if (colour(Side::Reference, reference, referenceOwn))
        colour(Side::Model, model, modelOwn);
}
