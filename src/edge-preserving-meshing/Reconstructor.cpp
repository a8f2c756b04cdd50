/*
 * Shifts and scales the points and cameras once at construction, then runs one of three
 * extractions through extract(), which clears old results, checks the input, runs the stages and
 * fills the summary. The tetrahedralization and the graph computation come first for each
 * operation; the operation then decides whether cleaning, topology or neither follows. Stages hand
 * their work on through members, above all mTriangulation, so their order is fixed and the volume
 * has to be taken before that member is cleared. The two key methods hash the input and the state
 * reached so far.
 */
#include "edge-preserving-meshing/Reconstructor.h"

#include <utility>

#include "edge-preserving-meshing/ContentHash.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/Utils/Timer.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace VeskQuillon {

namespace {

// Plain lists carry no weights, so each camera gets 1, the same value a cloud weight of 255
// yields.
std::vector<VisibilityList> fromPlainLists(const std::vector<std::vector<std::uint16_t>>& lists)
{
    std::vector<VisibilityList> out(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        out[i].reserve(lists[i].size());
        for (std::uint16_t c : lists[i])
            out[i].push_back(VisibilityEntry{c, 1.0f});
    }
    return out;
}

// Scales the weights by 1/255: 255 becomes 1.0, 51 becomes 0.2 and 0 stays 0.
std::vector<VisibilityList> fromCloudLists(const std::vector<std::vector<CloudVisibilityEntry>>& lists)
{
    std::vector<VisibilityList> out(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        out[i].reserve(lists[i].size());
        for (const CloudVisibilityEntry& e : lists[i])
            out[i].push_back(VisibilityEntry{e.camera, float(e.weight) / 255.0f});
    }
    return out;
}

} // namespace

// Keeps pointers to the parameters and the input vertices, so both must outlive this object; the
// visibility lists are moved in. A matrix without three rows is not rejected here: the flag
// remembers it, and extract() refuses it later.
Reconstructor::Reconstructor(const ReconstructorParameters& parameters, const Eigen::MatrixXd& vertices,
                             const Eigen::MatrixXd& cameraCentres, std::vector<VisibilityList> visibility)
    : mParameters(&parameters), mInputVertices(&vertices), mVerticesHaveThreeRows(vertices.rows() == 3),
      mCamerasHaveThreeRows(cameraCentres.rows() == 3), mNormalisation(Eigen::Vector4d(0, 0, 0, 1)),
      mVisibility(std::move(visibility))
{
    if (mVerticesHaveThreeRows)
        mVertices = vertices;
    if (mCamerasHaveThreeRows)
        mCameras = cameraCentres;
    if (mVerticesHaveThreeRows) {
        Eigen::VectorXd c;
        double s = 0.0;
        VeskCore::Math::computeNormalization(vertices, c, s);
        // The column-wise subtraction below needs a centre of exactly three entries; without one
        // the points are left unshifted.
        if (c.size() != 3)
            c = Eigen::Vector3d::Zero();
        // All points at one place (or none): keep the scale of the input.
        if (!(s > 0.0) || !std::isfinite(s))
            s = 1.0;
        // Each point p becomes (p - c) / s: with c = (10, 0, 0) and s = 2, the point (14, 0, 0)
        // becomes (2, 0, 0). The cameras must go through the same mapping, or the lines of sight
        // to the points would change.
        mVertices.colwise() -= c;
        mVertices /= s;
        if (mCamerasHaveThreeRows) {
            mCameras.colwise() -= c;
            mCameras /= s;
        }
        // Centre and scale are kept for the way back to input units; the initial (0, 0, 0, 1)
        // stands for no change.
        mNormalisation << c(0), c(1), c(2), s;
    }
}

Reconstructor::Reconstructor(const ReconstructorParameters& parameters, const Eigen::MatrixXd& vertices,
                             const Eigen::MatrixXd& cameraCentres,
                             const std::vector<std::vector<std::uint16_t>>& visibility)
    : Reconstructor(parameters, vertices, cameraCentres, fromPlainLists(visibility))
{
}

Reconstructor::Reconstructor(const ReconstructorParameters& parameters, const Eigen::MatrixXd& vertices,
                             const Eigen::MatrixXd& cameraCentres,
                             const std::vector<std::vector<CloudVisibilityEntry>>& visibility)
    : Reconstructor(parameters, vertices, cameraCentres, fromCloudLists(visibility))
{
}

Reconstructor::~Reconstructor() = default;

// Drops the results and the summary of the previous run but leaves the normalised input, the
// visibility and the stored triangulation key, so one object can extract repeatedly.
void Reconstructor::reset()
{
    mVolume = 0.0;
    mGoodPoints.clear();
    mOutputVertices.resize(3, 0);
    mOutputTriangles.resize(3, 0);
    mOutputVisibility.clear();
    mTriangulation.clear();
    mDebugLabels.clear();
    mSummary = ReconstructionSummary();
}

ReconstructionSummary Reconstructor::extractSurface()
{
    return extract(Operation::Surface);
}

ReconstructionSummary Reconstructor::extractGoodPoints()
{
    return extract(Operation::GoodPoints);
}

ReconstructionSummary Reconstructor::extractVolume()
{
    return extract(Operation::Volume);
}

// The first message wins, so a later failure that merely follows from an earlier one does not hide
// the cause. The termination is left to extract().
void Reconstructor::fail(const std::string& message)
{
    if (mSummary.message.empty())
        mSummary.message = message;
}

ReconstructionSummary Reconstructor::extract(Operation operation)
{
    const auto started = std::chrono::steady_clock::now();
    reset();
    const char* name = operation == Operation::Surface      ? "Reconstructor::extractSurface"
                       : operation == Operation::GoodPoints ? "Reconstructor::extractGoodPoints"
                                                            : "Reconstructor::extractVolume";
    const ReconstructorParameters& p = *mParameters;
    const auto refuse = [&](const char* what) {
        VESK_FAIL("%s - %s", name, what);
        mSummary.termination = ReconstructionSummary::Termination::InvalidInput;
        mSummary.message = std::string(name) + " - " + what;
        return mSummary;
    };
    if (p.sigmaFactor < 0.0 || p.visibilityWeight < 0.0 || p.qualityWeights.rows() != 2 ||
        p.qualityWeights.cols() != 3)
        return refuse("Invalid input.");
    if (!mVerticesHaveThreeRows || mVertices.cols() < 4)
        return refuse("Invalid vertices.");
    if (!mCamerasHaveThreeRows || mCameras.cols() < 2)
        return refuse("Invalid cameras.");
    // One visibility list per point, matched by index; a point no camera sees still needs its
    // empty list.
    if (mVisibility.size() != std::size_t(mVertices.cols()))
        return refuse("Invalid visibility.");
    mSummary.points = int(mVertices.cols());
    mSummary.cameras = int(mCameras.cols());

    // Volumes grow with the cube of the scale: with s = 2, a normalised volume of 1.5 is 12 in
    // input units.
    const double s3 = mNormalisation(3) * mNormalisation(3) * mNormalisation(3);
    // Skips the body once the abort flag is set. The time is added, not assigned, so a stage run
    // in several pieces reports their sum.
    const auto timed = [&](ReconstructionSummary::Stage stage, auto&& body) {
        if (aborted())
            return;
        const auto t0 = std::chrono::steady_clock::now();
        body();
        mSummary.stageSeconds[stage] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    timed(ReconstructionSummary::Delaunay, [&] { computeDelaunayTriangulation(1e-8, 0.01); });
    computeGraph(); // times its own parts
    if (operation == Operation::Surface) {
        timed(ReconstructionSummary::Cleaning, [&] {
            const int before = mTriangulation.getTetrahedraCount();
            computeMaxComponent();
            const int afterComponent = mTriangulation.getTetrahedraCount();
            removeAllComplexEdges();
            // Both counts are differences taken around each step: 1000 tetrahedra, then 940, then
            // 925 give 60 and 15. Swapping the steps would credit removals to the wrong one.
            mSummary.removedByLargestComponent = before - afterComponent;
            mSummary.removedByComplexEdges = afterComponent - mTriangulation.getTetrahedraCount();
        });
        timed(ReconstructionSummary::Topology, [&] {
            initTopology();
            repairTopology();
            flipDegenerateTriangles();
            finalizeTopology();
        });
    } else if (operation == Operation::GoodPoints) {
        timed(ReconstructionSummary::Topology, [&] {
            initTopology();
            finalizeTopology();
        });
    }
    if (aborted()) {
        VESK_FAIL("%s - Aborted.", name);
        // reset() replaces the whole summary, so the termination and message must be written after
        // it. An aborted run thus leaves no partial results behind.
        reset();
        mSummary.termination = ReconstructionSummary::Termination::Aborted;
        mSummary.message = std::string(name) + " - Aborted.";
        return mSummary;
    }
    // Computed on the normalised vertices, hence the factor. For GoodPoints the volume stays at
    // the 0 set by reset().
    if (operation != Operation::GoodPoints)
        mVolume = mTriangulation.computeVolume(mVertices) * s3;
    mTriangulation.clear();

    mSummary.volume = mVolume;
    mSummary.outputVertices = int(mOutputVertices.cols());
    mSummary.outputTriangles = int(mOutputTriangles.cols());
    // The Volume operation skips the topology stage and so builds no triangles here; it is judged
    // by the tetrahedra labelled inside instead.
    const bool produced = operation == Operation::Volume ? mSummary.insideTetrahedra > 0 : mOutputTriangles.cols() > 0;
    mSummary.termination =
        produced ? ReconstructionSummary::Termination::Success : ReconstructionSummary::Termination::Failed;
    // A stage may have recorded a message although the run still produced something; success must
    // leave it empty.
    if (produced)
        mSummary.message.clear();
    else if (mSummary.message.empty())
        mSummary.message = std::string(name) + " - Nothing inside.";
    // Includes work outside the timed stages, so it can exceed the sum of stageSeconds.
    mSummary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (p.verbosity >= 1) {
        using S = ReconstructionSummary;
        const double* t = mSummary.stageSeconds;
        VeskCore::logLine("Stage seconds: tetrahedra ", formatFixed(t[S::Delaunay], 2), ", tables ",
                          formatFixed(t[S::Tables], 2), ", visibility ", formatFixed(t[S::Visibility], 2),
                          ", quality ", formatFixed(t[S::Quality], 2), ", max-flow ", formatFixed(t[S::MaxFlow], 2),
                          ", cleaning ", formatFixed(t[S::Cleaning], 2), ", topology ", formatFixed(t[S::Topology], 2),
                          "; total ", formatFixed(mSummary.seconds, 2));
    }
    return mSummary;
}

void Reconstructor::logStageStart(const char* title)
{
    // The callback runs at each stage start whatever the verbosity, which governs only the log
    // line.
    if (mProgressCallback)
        mProgressCallback();
    VeskCore::Timer::startGlobal();
    if (mParameters->verbosity >= 1)
        VeskCore::logLine(title);
}

void Reconstructor::logStageDone()
{
    if (mParameters->verbosity >= 1)
        VeskCore::logLine("Done!");
}

std::string Reconstructor::formatFixed(double value, int decimals)
{
    // Longer results are cut to 63 characters rather than overrunning the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Hashes the caller's vertices as given, before normalisation, and computes the key once. reset()
// does not discard it, so the vertices and the parameters read here must not change after the
// first call.
std::int32_t Reconstructor::triangulationKey()
{
    if (!mHaveTriangulationKey) {
        const Eigen::MatrixXd& v = *mInputVertices;
        ContentHash h;
        // The dimensions go in first, so that a 3 x 4 and a 4 x 3 matrix with the same numbers
        // hash different data.
        h.addValue(std::int64_t(v.rows())).addValue(std::int64_t(v.cols()));
        h.add(v.data(), std::size_t(v.size()) * sizeof(double));
        // The parallel triangulation's files apart from qhull's (whose keys
        // stay as they were).
        if (mParameters->parallelTriangulation && !mParameters->joggle &&
            v.cols() >= mParameters->parallelTriangulationMinPoints)
            h.addValue(std::int64_t(1));
        mTriangulationKey = h.key();
        mHaveTriangulationKey = true;
    }
    return mTriangulationKey;
}

// Reads the current tetrahedra, so it belongs after the triangulation and before extract() clears
// it. Unlike triangulationKey() it is recomputed on each call, since that state changes during a
// run.
std::int32_t Reconstructor::graphKey()
{
    ContentHash h;
    h.addValue(triangulationKey());
    h.addVector(mTriangulation.getTetrahedra());
    h.add(mVertices.data(), std::size_t(mVertices.size()) * sizeof(double));
    h.add(mCameras.data(), std::size_t(mCameras.size()) * sizeof(double));
    for (const VisibilityList& list : mVisibility)
        for (const VisibilityEntry& e : list)
            h.addValue(e.camera).addValue(e.weight);
    h.addValue(mParameters->sigmaFactor).addValue(mParameters->visibilityWeight);
    return h.key();
}

} // namespace VeskQuillon
