#pragma once
// The edge-preserving mesher: the Delaunay tetrahedra of the points are
// labelled inside or outside by a minimum cut of the evidence that the
// camera rays give about empty and occupied space, plus optional
// surface-quality terms; the boundary of the inside region, cleaned and
// made manifold, is the surface.
//
//   VeskQuillon::ReconstructorParameters parameters;
//   parameters.visibilityWeight = 1.0;
//   VeskQuillon::Reconstructor r(parameters, points, cameraCentres, visibility);
//   r.extractSurface();
//   r.getVertices(); r.getTriangles(); r.getVolume();
//
// Points are 3 x N, camera centres 3 x M (column k is camera index k of the
// visibility entries), one visibility list per point. The parameter record
// and the points are referenced, not copied: keep them alive and unchanged
// until the results have been read. Failures are logged and leave the
// results empty; each extraction returns a summary.
#include "edge-preserving-meshing/CloudVisibilityEntry.h"
#include "edge-preserving-meshing/ReconstructionSummary.h"
#include "edge-preserving-meshing/ReconstructorParameters.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/VisibilityEntry.h"

#include <Eigen/Core>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VeskQuillon {

class Graph;
class TriangulationHelper;

class Reconstructor {
public:
    // The visibility lists are taken over (moved in when the caller hands
    // them over, copied otherwise).
    Reconstructor(const ReconstructorParameters& parameters, const Eigen::MatrixXd& vertices,
                  const Eigen::MatrixXd& cameraCentres, std::vector<VisibilityList> visibility);
    // Every camera of a plain list gets weight 1.
    Reconstructor(const ReconstructorParameters& parameters, const Eigen::MatrixXd& vertices,
                  const Eigen::MatrixXd& cameraCentres, const std::vector<std::vector<std::uint16_t>>& visibility);
    // A dense cloud's 8-bit weights become weight / 255.
    Reconstructor(const ReconstructorParameters& parameters, const Eigen::MatrixXd& vertices,
                  const Eigen::MatrixXd& cameraCentres,
                  const std::vector<std::vector<CloudVisibilityEntry>>& visibility);
    ~Reconstructor();
    Reconstructor(const Reconstructor&) = delete;
    Reconstructor& operator=(const Reconstructor&) = delete;

    // The closed, manifold surface and its enclosed volume.
    ReconstructionSummary extractSurface();
    // The indices of the points on the boundary of the inside region (and
    // that unrepaired surface).
    ReconstructionSummary extractGoodPoints();
    // The volume of the inside region only.
    ReconstructionSummary extractVolume();

    // Polled between the stages, between the camera workers and inside
    // them; a set flag ends the extraction with empty results.
    void setAbortFlag(const std::atomic<bool>* abortFlag) { mAbort = abortFlag; }
    // Called as the work moves on: at the start of every stage and after
    // each camera's rays (at most kProgressStages + cameras times), from
    // the worker threads too.
    static constexpr int kProgressStages = 16;
    void setProgressCallback(std::function<void()> callback) { mProgressCallback = std::move(callback); }

    // 3 x V, in the coordinates of the input points.
    const Eigen::MatrixXd& getVertices() const { return mOutputVertices; }
    // 3 x T, corner indices into the vertices.
    const Eigen::MatrixXi& getTriangles() const { return mOutputTriangles; }
    // In the cubic units of the input points.
    double getVolume() const { return mVolume; }
    // Per output vertex its index before the final renumbering: the input
    // point it is (N or more for the copies of split points).
    const std::vector<std::int32_t>& getGoodPoints() const { return mGoodPoints; }
    // Per output vertex the visibility list of its point.
    const std::vector<VisibilityList>& getVisibility() const { return mOutputVisibility; }

    // Per tetrahedron, when debug output is on.
    enum DebugLabel { Unclassified = -1, Inside = 0, ProbablyInside = 1, ProbablyOutside = 2, Outside = 3, Unknown = 4, Unset = 5 };

private:
    friend struct ReconstructorTestAccess; // the stages on hand-made fixtures

    enum class Operation { Surface, GoodPoints, Volume };

    ReconstructionSummary extract(Operation operation);
    void reset();
    bool aborted() const { return mAbort && mAbort->load(); }

    void computeDelaunayTriangulation(double joggleAmount, double ridgeThreshold);
    void computeGraph();
    void computeGraphVisibility(Graph& graph, const TriangulationHelper& helper);
    void computeGraphQualityLength(Graph& graph, const TriangulationHelper& helper, double weight);
    void computeGraphQualityRatio(Graph& graph, const TriangulationHelper& helper, double weight);
    void computeGraphQualityAngle(Graph& graph, const TriangulationHelper& helper, double weight);
    int countUsedVertices() const;
    void saveDebugInformation();
    void rebuildTriangulation(const std::vector<bool>& mask);
    void computeMaxComponent();
    void removeAllComplexEdges();
    void removeComplexEdges();
    void initTopology();
    void repairTopology();
    // Flat tetrahedra on coplanar points leave triangles of zero area in
    // the surface: flipped away, no vertex moved.
    void flipDegenerateTriangles();
    bool findCycles(std::vector<std::array<std::int32_t, 3>>& links);
    void finalizeTopology();

    void logStageStart(const char* title);
    void logStageDone();
    static std::string formatFixed(double value, int decimals);
    // The title of quality step `column` (0..2).
    std::string qualityTitle(int column) const;
    // Weight and visibility-count flag of quality step `column`.
    double qualityWeight(int column) const { return mParameters->qualityWeights(0, column); }
    bool qualityCountFlag(int column) const { return mParameters->qualityWeights(1, column) > 0.0; }
    std::int32_t triangulationKey();
    std::int32_t graphKey();
    void fail(const std::string& message);

    const ReconstructorParameters* mParameters;
    const Eigen::MatrixXd* mInputVertices;
    Eigen::Matrix3Xd mVertices; // working copy, normalised
    Eigen::Matrix3Xd mCameras;  // normalised like the points
    bool mVerticesHaveThreeRows;
    bool mCamerasHaveThreeRows;
    Eigen::Vector4d mNormalisation; // cx, cy, cz, s
    std::vector<VisibilityList> mVisibility;
    double mVolume = 0.0;
    std::vector<std::int32_t> mGoodPoints;
    Eigen::MatrixXd mOutputVertices;
    Eigen::MatrixXi mOutputTriangles;
    std::vector<VisibilityList> mOutputVisibility;
    Triangulation mTriangulation;
    std::vector<std::int32_t> mDebugLabels;

    const std::atomic<bool>* mAbort = nullptr;
    std::function<void()> mProgressCallback;
    ReconstructionSummary mSummary;
    bool mHaveTriangulationKey = false;
    std::int32_t mTriangulationKey = 0;
};

} // namespace VeskQuillon
