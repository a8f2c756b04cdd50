/*
 * Computes an orthophoto from a mesh or point cloud and a set of photographs, one region of the
 * output at a time. run() guards against a second run, checks the options and turns the outcome of
 * compute() into a summary or an exception. For each region computeRegion() writes the depths and
 * ranks the cameras per pixel, then composeRegion() samples the photographs those lists name and
 * writes the image. Both passes share mDepthBuffer, where NaN marks an empty pixel and 0 a point
 * on the reference plane. Results can be read only after mCompleted is set, behind the last
 * region.
 */
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include <Eigen/Geometry>
#include <QElapsedTimer>

#include <omp.h>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Platform/SystemInfo.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/ConvexHull2D.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/JobControl.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"

namespace {

// Start value of the depth map: larger than the depth of a real surface, so the first triangle
// that covers a pixel wins the comparison.
constexpr double kEmpty = std::numeric_limits<double>::max();
// NaN rather than 0, because 0 is a valid depth that means "on the plane". It equals nothing,
// itself included, so test it with std::isnan().
const double kEmptyDepth = std::numeric_limits<double>::quiet_NaN();
// Keeps the camera score finite when a point coincides with a camera centre.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
const char* const kMemoryMessage = "Not enough memory for Orthophoto Generation. Try to lower the resolution.";

// The pixels (x, y) of the box inside the projected triangle (pixel centres
// at integers) get its barycentric depth where it is below the map's.
void rasterize(double X0, double Y0, double z0, double X1, double Y1, double z1, double X2, double Y2, double z2,
               int xFirst, int xLast, int yFirst, int yLast, int w, std::int32_t triangle,
               std::vector<std::int32_t>& indexMap, std::vector<double>& depthMap)
{
    const double e1x = X1 - X0, e1y = Y1 - Y0, e2x = X2 - X0, e2y = Y2 - Y0;
    const double d11 = e1x * e1x + e1y * e1y, d22 = e2x * e2x + e2y * e2y, d12 = e1x * e2x + e1y * e2y;
    // The determinant of the edge products is zero for a triangle without area, and the division
    // then gives a non-finite k that is rejected below. For corners (0, 0), (4, 0) and (0, 4), d11
    // = d22 = 16 and d12 = 0, so k = 1/256.
    const double k = 1.0 / (d22 * d11 - d12 * d12);
    if (!std::isfinite(k))
        return;
    auto edge = [](double ax, double ay, double bx, double by, double x, double y) {
        return (ay - by) * (x - bx) - (ax - bx) * (y - by);
    };
    for (int y = yFirst; y <= yLast; ++y)
        for (int x = xFirst; x <= xLast; ++x) {
            // The three values tell on which side of the edges 1-2, 0-1 and 2-0 the pixel centre
            // lies. Equal signs mean inside, and the sign itself depends on the winding.
            const double a = edge(X1, Y1, X2, Y2, x, y), b = edge(X0, Y0, X1, Y1, x, y), c = edge(X2, Y2, X0, Y0, x, y);
            // Closed for both windings, so that a pixel centre on an edge
            // shared by two triangles is never lost.
            if (!((a <= 0 && b <= 0 && c <= 0) || (a >= 0 && b >= 0 && c >= 0)))
                continue;
            const double qx = x - X0, qy = y - Y0;
            const double q1 = qx * e1x + qy * e1y, q2 = qx * e2x + qy * e2y;
            // beta and gamma are the weights of corners 1 and 2; corner 0 gets the rest. In the
            // triangle (0, 0), (4, 0), (0, 4) the pixel (1, 1) has q1 = q2 = 4, so both are 4 * 16
            // / 256 = 0.25 and the depth is 0.5 z0 + 0.25 z1 + 0.25 z2.
            const double beta = (q1 * d22 - q2 * d12) * k, gamma = (q2 * d11 - q1 * d12) * k;
            const double depth = (1.0 - beta - gamma) * z0 + beta * z1 + gamma * z2;
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            // Strictly less, so at equal depth the triangle drawn first stays; the row bands of
            // rasterizeMesh() rely on it. A NaN depth fails the test and changes nothing.
            if (depth < depthMap[at]) {
                depthMap[at] = depth;
                indexMap[at] = triangle;
            }
        }
}

// What a parallel loop threw first, thrown again after the loop (nothing
// may leave an OpenMP region).
class FirstFailure {
public:
    // Called from the catch blocks of several threads at once, hence the lock. Later exceptions
    // are dropped.
    void keep(std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mFailure)
            mFailure = e;
    }
    // To be called after the parallel loop has joined its threads, which is why mFailure is read
    // without the lock. Does nothing when no exception was kept.
    void rethrow()
    {
        if (mFailure)
            std::rethrow_exception(mFailure);
    }

private:
    std::mutex mMutex;
    std::exception_ptr mFailure;
};

} // namespace

// The reference object as the passes read it.
struct OrthoPhotoBuilder::Model {
    Eigen::Matrix<double, 3, Eigen::Dynamic> positions;
    Eigen::Matrix<float, 3, Eigen::Dynamic> normals;
    std::vector<std::uint32_t> triangles;
    // Per vertex the index of its list in visibilityGroups, or -1 for none.
    std::vector<std::int32_t> vertexGroups;
    // Each list holds indices into cameras, so cameras must keep the order of the mesh.
    std::vector<std::vector<std::uint16_t>> visibilityGroups;
    // Borrowed from the mesh and not deleted here.
    std::vector<DozuViD::Camera*> cameras;

    // False as well for a mesh without usable visibility data, which is then treated like a point
    // cloud.
    bool isMesh() const { return !vertexGroups.empty() && triangles.size() >= 3; }
};

// Per camera (index into the selected cameras), the pixels it colours, in
// the order of the cameras' first entry.
struct OrthoPhotoBuilder::CameraLists {
    struct Entry {
        // True when the camera contributes to the pixel's colour; false when it is recorded for
        // the colour balance alone.
        bool chosen;
        double score;
        std::int32_t pixel; // row * w + column within the region
    };
    struct List {
        int camera;
        std::vector<Entry> entries;
    };
    std::vector<List> lists;
    std::vector<int> slotOfCamera; // -1 until the camera's first entry

    void add(int camera, const Entry& entry)
    {
        // slotOfCamera must already hold one element per selected camera, all -1 at the start;
        // computeRegion() sees to that. If camera 7 comes first and camera 2 second, they get
        // slots 0 and 1.
        int& slot = slotOfCamera[static_cast<std::size_t>(camera)];
        if (slot < 0) {
            slot = static_cast<int>(lists.size());
            lists.push_back(List{camera, {}});
        }
        lists[static_cast<std::size_t>(slot)].entries.push_back(entry);
    }
};

std::vector<OrthoPhotoBuilder::Region> OrthoPhotoBuilder::splitIntoRegions(int width, int height)
{
    std::vector<Region> out;
    if (width < 1 || height < 1)
        return out;
    // Regions run left to right, then top to bottom, and do not overlap. The last column and row
    // take what remains: a width of 2.5 times kRegionSize gives three columns, the last half as
    // wide.
    for (int y = 0; y < height; y += kRegionSize)
        for (int x = 0; x < width; x += kRegionSize)
            out.push_back(Region{x, y, std::min(kRegionSize, width - x), std::min(kRegionSize, height - y)});
    return out;
}

OrthoPhotoBuilder::OrthoPhotoBuilder(const OrthoPhotoOptions& options,
                                     const std::vector<DozuViD::Camera*>& selectedCameras,
                                     const VeskCore::Settings* settings)
    : mOptions(options), mSettings(settings), mSelectedCameras(selectedCameras)
{
    // Only cameras with a projection can colour a pixel.
    const auto unusable = [](const DozuViD::Camera* c) {
        return !c || c->getProjectionMatrix().rows() != 3 || c->getProjectionMatrix().cols() != 4 ||
               c->getCenter().size() < 3;
    };
    const std::size_t given = mSelectedCameras.size();
    // Later code dereferences these pointers without a null test and multiplies by 3 x 4 matrices,
    // so unusable cameras must go here. The order of the others is kept; it decides ties in the
    // ranking.
    mSelectedCameras.erase(std::remove_if(mSelectedCameras.begin(), mSelectedCameras.end(), unusable),
                           mSelectedCameras.end());
    VESK_ASSERT(mSelectedCameras.size() == given, "Orthophoto: %zu selected cameras without a projection left out.",
                given - mSelectedCameras.size());
    mSummary.task = "Orthophoto";
}

OrthoPhotoBuilder::OrthoPhotoBuilder(const OrthoPhotoOptions& options,
                                     const VeskCore::Pointer0<WorkspacePointCloud>& reference,
                                     const std::vector<DozuViD::Camera*>& selectedCameras,
                                     const VeskCore::Settings* settings)
    : OrthoPhotoBuilder(options, selectedCameras, settings)
{
    // A null reference leaves both mMesh and mPointCloud unset, which buildModel() reports as a
    // missing reference object.
    if (reference)
        mPointCloud = reference->getPointCloud();
}

OrthoPhotoBuilder::OrthoPhotoBuilder(const OrthoPhotoOptions& options,
                                     const VeskCore::Pointer0<WorkspaceStereoMesh>& reference,
                                     const std::vector<DozuViD::Camera*>& selectedCameras,
                                     const VeskCore::Settings* settings)
    : OrthoPhotoBuilder(options, selectedCameras, settings)
{
    if (reference)
        mMesh = reference->getStereoMesh();
}

OrthoPhotoBuilder::~OrthoPhotoBuilder()
{
    cancel();
    waitUntilIdle();
}

// Returns at once when no run is active. The predicate is tested under the mutex that also guards
// the changes of mRunning, so a run that ends just before the wait is not missed.
void OrthoPhotoBuilder::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(mRunMutex);
    mRunEnded.wait(lock, [this] { return !mRunning; });
}

bool OrthoPhotoBuilder::abortRequested() const
{
    // A stop can come from the builder's own flag or from the job that drives the run; mControl is
    // set only while run() is active.
    return mAbortRequested.load() || (mControl && mControl->cancelled());
}

bool OrthoPhotoBuilder::hasResults() const
{
    // The size is compared as Eigen::Index, because width times height can exceed the range of
    // int.
    return mCompleted && mDepthBuffer.size() == static_cast<Eigen::Index>(mOptions.outputWidth) * mOptions.outputHeight;
}

Eigen::Vector3d OrthoPhotoBuilder::planePoint(std::int64_t P) const
{
    const int W = mOptions.outputWidth;
    // P counts pixels row by row over the whole output: with W = 100, P = 205 is column 5, row 2.
    // P must be 64 bits wide for large outputs.
    const Eigen::Vector2d v = mOptions.viewOfPixel(static_cast<double>(P % W), static_cast<double>(P / W));
    Eigen::Vector3d p = mPlacement * Eigen::Vector3d(v(0), v(1), mOptions.startDepth) + mPlacementOffset;
    const Eigen::Vector3d n = mOptions.referencePlane.getNormal();
    // Removes the signed distance to the plane, so the result lies on the plane whatever
    // startDepth is. This takes the normal to be of unit length.
    p -= (n.dot(p) + mOptions.referencePlane.getCoefficients()(3)) * n;
    return p;
}

bool OrthoPhotoBuilder::surfacePoint(std::int64_t P, Eigen::Vector3d& point) const
{
    // Depth is measured against the plane normal. For a plane at z = 10 with normal +z, a depth of
    // 3 gives a point at z = 7, and a negative depth lies above the plane. For an empty pixel the
    // point is left as it was.
    const double depth = mDepthBuffer(static_cast<Eigen::Index>(P));
    if (std::isnan(depth))
        return false;
    point = planePoint(P);
    if (depth != 0.0)
        point -= depth * mOptions.referencePlane.getNormal();
    return true;
}

OrthoPhotoBuilder::ByteMatrix OrthoPhotoBuilder::validityMask() const
{
    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    if (!hasResults())
        return ByteMatrix();
    ByteMatrix mask(H, W);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            mask(r, c) = std::isnan(mDepthBuffer(static_cast<Eigen::Index>(r) * W + c)) ? 0 : 255;
    return mask;
}

Eigen::MatrixXd OrthoPhotoBuilder::elevationMap(int axis) const
{
    VESK_CHECK(axis >= 0 && axis <= 5, Eigen::MatrixXd(), "Invalid elevation axis %d.", axis);
    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    if (!hasResults())
        return Eigen::MatrixXd();
    // Axis codes come in pairs: 0 and 1 read z, 2 and 3 read x, 4 and 5 read y, and the odd code
    // of a pair flips the sign. A point with x = 5 gives -5 for axis 3.
    static const int kCoordinate[6] = {2, 2, 0, 0, 1, 1};
    const int k = kCoordinate[axis];
    const double sign = axis % 2 == 0 ? 1.0 : -1.0;
    Eigen::MatrixXd out(H, W);
#pragma omp parallel for schedule(static)
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            Eigen::Vector3d p;
            // Empty pixels become 0, which looks the same as a real elevation of 0; validityMask()
            // tells them apart.
            out(r, c) = surfacePoint(static_cast<std::int64_t>(r) * W + c, p) ? sign * p(k) : 0.0;
        }
    return out;
}

bool OrthoPhotoBuilder::pixelPoint(int column, int row, Eigen::Vector3d& point) const
{
    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    // The bounds are tested on column and row separately, since a column beyond the width would
    // otherwise yield the index of a pixel in a later row.
    if (!hasResults() || column < 0 || row < 0 || column >= W || row >= H)
        return false;
    return surfacePoint(static_cast<std::int64_t>(row) * W + column, point);
}

bool OrthoPhotoBuilder::waitAndTestAbort()
{
    // Polls ten times a second while the job is paused. An abort ends the wait too, so a paused
    // run can be cancelled without being resumed first.
    while (mControl && mControl->paused() && !abortRequested()) {
        mHeld = true;
        VeskCore::Threads::sleep(100);
    }
    mHeld = false;
    return abortRequested();
}

void OrthoPhotoBuilder::releaseResults()
{
    mImage = QImage();
    mDepthBuffer.resize(0);
    mModel.reset();
}

VeskCore::RunSummary OrthoPhotoBuilder::run(VeskCore::JobControl& control)
{
    {
        // Testing and setting mRunning under one lock lets only one of two simultaneous callers
        // start. The check comes before runEnd exists, so a refused call does not clear the state
        // of the run in progress.
        std::lock_guard<std::mutex> lock(mRunMutex);
        VESK_CHECK(!mRunning, mSummary, "The orthophoto builder runs already.");
        mRunning = true;
    }
    // The run's end is signalled however it leaves.
    struct RunEnd {
        OrthoPhotoBuilder& builder;
        ~RunEnd()
        {
            // The pointers are cleared while mRunning is still true. Done afterwards, this could
            // wipe the pointers that the next run has just set.
            builder.mProgress = nullptr;
            builder.mControl = nullptr;
            {
                std::lock_guard<std::mutex> lock(builder.mRunMutex);
                builder.mRunning = false;
            }
            builder.mRunEnded.notify_all();
        }
    } runEnd{*this};
    mControl = &control;
    mProgress = &control.progress();
    VeskCore::Threads::applyToThisThread();
    mAborted = false;
    mCompleted = false;
    mCoveredPixels = 0;
    mSampledPhotos = 0;
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Orthophoto";
    QElapsedTimer timer;
    timer.start();
    mProgress->resetGlobalTicks(0, "Initializing...");

    // Failed is the starting value, so the catch branches below need to set only the message.
    VeskCore::RunSummary::Termination how = VeskCore::RunSummary::Termination::Failed;
    std::string message;
    const std::string problem = mOptions.check();
    if (!problem.empty()) {
        VeskCore::logLine("Orthophoto: ", problem);
        how = VeskCore::RunSummary::Termination::InvalidInput;
        message = problem;
    } else {
        try {
            compute();
            if (mCompleted) {
                how = VeskCore::RunSummary::Termination::Success;
                message = std::to_string(mCoveredPixels) + " of " +
                          std::to_string(static_cast<std::int64_t>(mOptions.outputWidth) * mOptions.outputHeight) +
                          " pixels covered";
            } else {
                // compute() returns without an exception and without mCompleted only when an abort
                // was requested.
                how = VeskCore::RunSummary::Termination::Aborted;
                message = "Orthophoto generation was canceled.";
            }
        } catch (const std::bad_alloc&) {
            VeskCore::logLine("Not enough memory for Orthophoto Generation.Try to lower the resolution. Aborting.");
            message = kMemoryMessage;
        } catch (const std::exception& e) {
            VeskCore::logLine("Error during computation.");
            message = std::string("Error during computation: ") + e.what();
        } catch (...) {
            VeskCore::logLine("Error during computation.");
            message = "Error during computation.";
        }
    }
    // An aborted or failed run keeps no partial image or depths, and its memory is given back
    // before the summary is written.
    if (!mCompleted)
        releaseResults();
    mAborted = how == VeskCore::RunSummary::Termination::Aborted;
    const std::int64_t pixels = static_cast<std::int64_t>(mOptions.outputWidth) * mOptions.outputHeight;
    // Recorded for each outcome. After an abort mCoveredPixels still holds the rows finished so
    // far, while the empty pixels are given as 0 because they are not known.
    mSummary.addStage("orthophoto", timer.elapsed() / 1000.0)
        .count("regions", static_cast<std::int64_t>(splitIntoRegions(mOptions.outputWidth, mOptions.outputHeight).size()))
        .count("covered pixels", mCoveredPixels)
        .count("empty pixels", mCompleted ? pixels - mCoveredPixels : 0)
        .count("photographs sampled", mSampledPhotos);
    mSummary.end(how, message);
    // A failure is the job's: its reason is the summary's.
    if (how == VeskCore::RunSummary::Termination::Failed || how == VeskCore::RunSummary::Termination::InvalidInput)
        throw std::runtime_error(message);
    return mSummary;
}

void OrthoPhotoBuilder::compute()
{
    // A run its owner stopped before it began reads nothing.
    if (abortRequested())
        return;
    initialize();
    // Each region passes through both steps before the next begins, so the camera lists of only
    // one region are in memory at a time.
    const std::vector<Region> regions = splitIntoRegions(mOptions.outputWidth, mOptions.outputHeight);
    if (mProgress)
        mProgress->resetGlobalTicks(static_cast<unsigned int>((mOptions.composeImage ? 2 : 1) * regions.size()),
                                    "Computing regions...");
    for (const Region& region : regions) {
        // The pause and abort test stands between the steps, so a paused run holds no half-written
        // region of the image.
        if (waitAndTestAbort())
            return;
        CameraLists lists;
        if (!computeRegion(region, lists))
            return;
        if (mProgress)
            mProgress->updateGlobal("Computing regions...");
        if (waitAndTestAbort())
            return;
        if (mOptions.composeImage) {
            if (!composeRegion(region, lists))
                return;
            if (mProgress)
                mProgress->updateGlobal("Computing regions...");
            if (waitAndTestAbort())
                return;
        }
    }
    // Set only here, behind the early returns, since it is what makes hasResults() report the
    // depths as complete.
    mCompleted = true;
}

void OrthoPhotoBuilder::buildModel()
{
    mModel.reset(new Model);
    Model& m = *mModel;
    if (mMesh) {
        const VeskBramor::StereoMesh& mesh = *mMesh;
        const std::size_t n = static_cast<std::size_t>(mesh.vertices().cols());
        m.positions = mesh.vertices();
        // Without one normal per vertex the normals become zero. rasterizeMesh() then finds no
        // vertex that faces the camera side and draws no triangle.
        if (static_cast<std::size_t>(mesh.normals().cols()) == n)
            m.normals = mesh.normals();
        else
            m.normals.setZero(3, static_cast<Eigen::Index>(n));
        const auto& t = mesh.triangles();
        m.triangles.reserve(static_cast<std::size_t>(t.size()));
        std::size_t dropped = 0;
        // Three indices make a triangle, and an incomplete group at the end is ignored. Indices
        // beyond the vertices are dropped here because the passes use them unchecked.
        for (Eigen::Index k = 0; k + 2 < t.size(); k += 3) {
            if (t(k) < n && t(k + 1) < n && t(k + 2) < n) {
                m.triangles.insert(m.triangles.end(), {t(k), t(k + 1), t(k + 2)});
            } else {
                ++dropped;
            }
        }
        VESK_ASSERT(dropped == 0, "Orthophoto: %zu triangles with invalid vertex indices left out.", dropped);
        m.cameras.reserve(mesh.getCameras().size());
        for (const auto& camera : mesh.getCameras())
            m.cameras.push_back(camera.get());
        // The visibility index of a vertex is used only when it names a list.
        if (mesh.vertexGroups().size() == n) {
            // If the counts differ, vertexGroups stays empty, isMesh() is false and the run uses
            // the hull of the vertices instead of the triangles.
            m.visibilityGroups = mesh.visibilityGroups();
            m.vertexGroups = mesh.vertexGroups();
            for (std::int32_t& g : m.vertexGroups)
                if (g < 0 || static_cast<std::size_t>(g) >= m.visibilityGroups.size())
                    g = -1;
        }
    } else if (mPointCloud) {
        const std::vector<DozuViD::Point*>& points = mPointCloud->getPoints();
        // Sized for all points, then filled without gaps as null or short ones are skipped. The
        // resize after the loop keeps the first k columns.
        m.positions.resize(3, static_cast<Eigen::Index>(points.size()));
        Eigen::Index k = 0;
        for (const DozuViD::Point* p : points) {
            if (!p || p->getPosition().size() < 3)
                continue;
            m.positions.col(k++) = p->getPosition().topRows<3>().col(0);
        }
        m.positions.conservativeResize(3, k);
    } else {
        VESK_FAIL("Error in orthophoto Generation: no ref object selected");
    }
}

void OrthoPhotoBuilder::initialize()
{
    if (mProgress)
        mProgress->resetTicks(0, "Initializing");
    mCompleted = false;
    buildModel();

    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    const Eigen::Index pixels = static_cast<Eigen::Index>(W) * H;
    // The whole-image buffers must fit into the machine's memory: a larger
    // request would only be met by swapping or by the kernel's OOM killer.
    const std::uint64_t bytes = static_cast<std::uint64_t>(pixels) * (mOptions.composeImage ? 12u : 8u);
    // A pixel takes 8 bytes of depth and, with an image, 4 more of ARGB. An output of 20000 x
    // 10000 needs 200 million * 12 = 2.4 GB. The exception ends in the memory message of run().
    if (bytes > Platform::totalPhysicalMemory())
        throw std::bad_alloc();
    if (mOptions.composeImage) {
        mImage = QImage(W, H, QImage::Format_ARGB32);
        if (mImage.isNull())
            throw std::bad_alloc();
        // A new QImage has undefined contents. Pixels that composeRegion() does not colour keep
        // this transparency.
        mImage.fill(Qt::transparent);
    }
    // Every pixel starts as its point on the plane.
    mDepthBuffer.setZero(pixels);
    // planePoint() applies these two parts directly and needs no division by w, which holds
    // because an orthographic view is affine. They must be set before the first region.
    mPlacement = mOptions.inverseViewProjection.topLeftCorner<3, 3>();
    mPlacementOffset = mOptions.inverseViewProjection.topRightCorner<3, 1>();
}

// What the first pass reads per pixel of a region: on the mesh road the
// nearest triangle below the plane and its depth, on the point-cloud road
// the cloud's hull in the plane.
struct OrthoPhotoBuilder::RegionSurface {
    bool meshRoad = false;
    std::vector<std::int32_t> indexMap;
    std::vector<double> depthMap;
    // One hull corner per row, in the 2-D coordinates of the plane. It stays empty when the model
    // has no points, and then no pixel is covered.
    Eigen::MatrixXd hull;
    Eigen::MatrixXd basis;
};

// The selected cameras as the ranking reads them, and how many a pixel
// keeps.
struct OrthoPhotoBuilder::CameraFrames {
    std::vector<Eigen::Vector3d> axes, centres;
    // Per camera of the model's visibility lists its selected index, or -1.
    std::vector<int> modelToSelected;
    // The cameras chosen for a pixel's colour.
    int maxChosen = 1;
    // Cameras a pixel needs: the recorded ones, or one to be covered.
    std::size_t wanted = 1;
};

struct OrthoPhotoBuilder::RowRecord {
    int camera;
    CameraLists::Entry entry;
};

// Working lists of one thread.
struct OrthoPhotoBuilder::RowScratch {
    std::vector<int> candidates;
    // stamp[s] == stampValue means that camera s is already a candidate for the current pixel.
    // Raising stampValue forgets all marks at once, without clearing the array per pixel.
    std::vector<std::uint32_t> stamp;
    std::uint32_t stampValue = 0;
    std::vector<std::pair<double, int>> kept;
};

bool OrthoPhotoBuilder::computeRegion(const Region& region, CameraLists& lists)
{
    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    VESK_ASSERT(region.height > 0, "invalid region");
    VESK_CHECK(region.x >= 0 && region.y >= 0 && region.width >= 0 && region.x + region.width <= W &&
                   region.y + region.height <= H,
               true, "Invalid region");
    RegionSurface surface;
    surface.meshRoad = mModel->isMesh();
    // With neither triangles nor points the hull stays empty and each pixel ends up as NaN.
    if (surface.meshRoad)
        rasterizeMesh(region, surface);
    else if (mModel->positions.cols() > 0)
        hullOfCloud(surface);
    const CameraFrames frames = cameraFrames();
    if (mProgress)
        mProgress->resetTicks(100, "Computing depth and visibility");
    lists.lists.clear();
    // CameraLists::add() reads one slot per selected camera, so the array must have its full size
    // before the rows are recorded.
    lists.slotOfCamera.assign(mSelectedCameras.size(), -1);
    return processRows(region, surface, frames, lists);
}

void OrthoPhotoBuilder::rasterizeMesh(const Region& region, RegionSurface& surface) const
{
    const int x0 = region.x, y0 = region.y, w = region.width, h = region.height;
    const Model& model = *mModel;
    const Eigen::Vector3d n = mOptions.referencePlane.getNormal();
    const double d = mOptions.referencePlane.getCoefficients()(3);
    const std::size_t regionPixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    VeskCore::logLine("Creating indexes map...");
    std::vector<std::int32_t>& indexMap = surface.indexMap;
    std::vector<double>& depthMap = surface.depthMap;
    indexMap.assign(regionPixels, -1);
    depthMap.assign(regionPixels, kEmpty);
    // The options store the matrix from view to workspace; the vertices need the opposite
    // direction.
    const Eigen::Matrix4d VP = mOptions.inverseViewProjection.inverse();
    const Eigen::Index nv = model.positions.cols();
    std::vector<double> vx(static_cast<std::size_t>(nv)), vy(static_cast<std::size_t>(nv)),
        vz(static_cast<std::size_t>(nv));
    std::vector<std::uint8_t> facing(static_cast<std::size_t>(nv));
    const Eigen::Vector3f viewDirection = (-n).cast<float>();
#pragma omp parallel for schedule(static)
    for (Eigen::Index v = 0; v < nv; ++v) {
        const Eigen::Vector3d X = model.positions.col(v);
        const Eigen::Vector3d p = VP.topLeftCorner<3, 3>() * X + VP.topRightCorner<3, 1>();
        const Eigen::Vector2d pixel = mOptions.pixelOfView(p(0), p(1));
        const std::size_t i = static_cast<std::size_t>(v);
        // Relative to the region, so that the maps can be indexed from 0. Vertices outside the
        // region are kept, because their triangles may still reach into it.
        vx[i] = pixel(0) - x0;
        vy[i] = pixel(1) - y0;
        // The same depth that surfacePoint() subtracts again: zero on the plane and growing
        // against the normal. The smallest value wins, which is the surface farthest along the
        // normal.
        vz[i] = -(n.dot(X) + d);
        // True when the vertex normal has a positive part along the plane normal, that is, towards
        // the camera.
        facing[i] = viewDirection.dot(model.normals.col(v)) < 0.0f;
    }
    // Bands of rows, one per thread: each visits every triangle in index
    // order, so ties keep the earlier triangle as in one pass.
    const std::size_t nt = model.triangles.size() / 3;
    const int bands = std::max(1, std::min(h, VeskCore::Threads::workerThreads()));
#pragma omp parallel for schedule(dynamic, 1)
    for (int band = 0; band < bands; ++band) {
        // Rounding both limits up makes the bands meet without gap or overlap: 10 rows in 4 bands
        // give rows 0-2, 3-4, 5-7 and 8-9. A band writes only its own rows of the maps, so the
        // threads need no lock.
        const double bandTop = static_cast<double>(h) * band / bands;
        const int rowFirst = static_cast<int>(std::ceil(bandTop));
        const int rowLast = static_cast<int>(std::ceil(static_cast<double>(h) * (band + 1) / bands)) - 1;
        for (std::size_t t = 0; t < nt; ++t) {
            const std::uint32_t i0 = model.triangles[3 * t], i1 = model.triangles[3 * t + 1],
                                i2 = model.triangles[3 * t + 2];
            // One facing corner is enough to draw a triangle, so those along a silhouette are
            // kept.
            if (!facing[i0] && !facing[i1] && !facing[i2])
                continue;
            const double X0 = vx[i0], Y0 = vy[i0], X1 = vx[i1], Y1 = vy[i1], X2 = vx[i2], Y2 = vy[i2];
            // A single NaN or infinite term makes the sum non-finite, so one test covers all nine
            // values. The casts to int below depend on it.
            if (!std::isfinite(X0 + Y0 + X1 + Y1 + X2 + Y2 + vz[i0] + vz[i1] + vz[i2]))
                continue;
            // The box may be one pixel too wide at the low side, as rasterize() tests each centre
            // anyway: x from 2.3 to 5.7 gives columns 2 to 5, and column 2 is rejected there.
            // Clamping to the region and band keeps the writes inside the maps.
            const double minX = std::max(0.0, std::trunc(std::min({X0, X1, X2})));
            const double maxX = std::min(w - 1.0, std::trunc(std::max({X0, X1, X2})));
            const double minY = std::max(static_cast<double>(rowFirst), std::trunc(std::min({Y0, Y1, Y2})));
            const double maxY = std::min(static_cast<double>(rowLast), std::trunc(std::max({Y0, Y1, Y2})));
            if (maxY < minY || maxX < minX)
                continue;
            rasterize(X0, Y0, vz[i0], X1, Y1, vz[i1], X2, Y2, vz[i2], static_cast<int>(minX),
                      static_cast<int>(maxX), static_cast<int>(minY), static_cast<int>(maxY), w,
                      static_cast<std::int32_t>(t), indexMap, depthMap);
        }
    }
    VeskCore::logLine("Done!");
}

void OrthoPhotoBuilder::hullOfCloud(RegionSurface& surface) const
{
    // The hull is taken over the whole cloud, not only the region. The basis goes with it because
    // processRow() needs it to turn its points into 2-D.
    const Eigen::MatrixXd plane2d = mOptions.referencePlane.planeCoordinates(Eigen::MatrixXd(mModel->positions));
    const VeskCore::ConvexHull2D convex(plane2d.transpose(), true);
    surface.hull = convex.coordinates();
    surface.basis = mOptions.referencePlane.getBasis();
}

OrthoPhotoBuilder::CameraFrames OrthoPhotoBuilder::cameraFrames() const
{
    CameraFrames frames;
    const std::size_t nc = mSelectedCameras.size();
    std::unordered_map<const DozuViD::Camera*, int> selectedIndex;
    frames.axes.resize(nc);
    frames.centres.resize(nc);
    for (std::size_t i = 0; i < nc; ++i) {
        const DozuViD::Camera& camera = *mSelectedCameras[i];
        selectedIndex.emplace(&camera, static_cast<int>(i));
        const Eigen::MatrixXd& P = camera.getProjectionMatrix();
        // The first three entries of the third row of a projection matrix point along the viewing
        // axis. Normalised, their product with the plane normal is a cosine; a zero row stays zero
        // and leads to a score of 0.
        Eigen::Vector3d axis = P.rows() == 3 && P.cols() == 4 ? Eigen::Vector3d(P(2, 0), P(2, 1), P(2, 2))
                                                               : Eigen::Vector3d::Zero();
        const double norm = axis.norm();
        frames.axes[i] = norm > 0 ? Eigen::Vector3d(axis / norm) : Eigen::Vector3d::Zero();
        const Eigen::VectorXd& centre = camera.getCenter();
        frames.centres[i] = centre.size() >= 3 ? Eigen::Vector3d(centre.head<3>()) : Eigen::Vector3d::Zero();
    }
    const Model& model = *mModel;
    // Visibility lists count the cameras of the mesh, the ranking counts the selected ones. They
    // are matched by pointer, and mesh cameras that were not selected, or were left out by the
    // constructor, stay at -1.
    frames.modelToSelected.assign(model.cameras.size(), -1);
    for (std::size_t i = 0; i < model.cameras.size(); ++i) {
        const auto it = selectedIndex.find(model.cameras[i]);
        if (it != selectedIndex.end())
            frames.modelToSelected[i] = it->second;
    }
    frames.maxChosen = mOptions.maxCamerasPerPixel;
    // Colour balance averages over at least 10 cameras, even if fewer give the colour. With
    // maxCamerasPerPixel = 3 and balance on, up to 10 are recorded and the best 3 are chosen.
    const std::size_t recorded =
        static_cast<std::size_t>(mOptions.useColorBalance ? std::max(frames.maxChosen, 10) : frames.maxChosen);
    // Without an image the ranking only has to show that a pixel is covered, so it can stop at the
    // first camera.
    frames.wanted = mOptions.composeImage ? std::max<std::size_t>(recorded, 1) : 1;
    return frames;
}

bool OrthoPhotoBuilder::rankCameras(const CameraFrames& frames, const Eigen::Vector3d& X, bool visibility,
                                    RowScratch& scratch) const
{
    // The cameras ranked by score (ties in candidate order); the best ones
    // that see the point through the lens are kept. Only as many are
    // projected as the ranking needs: a candidate of the visibility lists
    // that projects through the pinhole alone still counts as seeing the
    // point (then no camera at all is tried), as does one with no score.
    const Eigen::Vector3d n = mOptions.referencePlane.getNormal();
    std::vector<std::pair<double, int>>& kept = scratch.kept;
    kept.clear();
    const std::size_t total = visibility ? scratch.candidates.size() : mSelectedCameras.size();
    for (std::size_t i = 0; i < total; ++i) {
        const int s = visibility ? scratch.candidates[i] : static_cast<int>(i);
        // The cosine between camera axis and plane normal, divided by the distance. A camera
        // looking straight on from 10 away scores 0.1; one tilted by 60 degrees from 4 away scores
        // 0.5 / 4 = 0.125 and ranks higher.
        const double score = std::abs(-n.dot(frames.axes[static_cast<std::size_t>(s)])) /
                             ((X - frames.centres[static_cast<std::size_t>(s)]).norm() + kEpsilon);
        kept.emplace_back(score, s);
    }
    // The stable sort keeps cameras of equal score in candidate order, so the result does not vary
    // between runs.
    std::stable_sort(kept.begin(), kept.end(), [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first > b.first;
    });
    bool seen = false;
    std::size_t found = 0;
    // Kept cameras are moved to the front of the same vector. found never exceeds i, so no entry
    // is overwritten before it has been read.
    for (std::size_t i = 0; i < kept.size() && found < frames.wanted; ++i) {
        const DozuViD::Camera& camera = *mSelectedCameras[static_cast<std::size_t>(kept[i].second)];
        Eigen::Vector2d uv;
        if (camera.projectPoint(X, uv, true)) {
            seen = true;
            if (kept[i].first > 0)
                kept[found++] = kept[i];
        } else if (visibility && !seen && camera.projectPoint(X, uv, false)) {
            seen = true;
        }
    }
    kept.resize(found);
    // May be true with an empty list, when the point was seen only through the pinhole or at a
    // score of 0. The caller then leaves the pixel empty and does not try the other cameras.
    return seen;
}

// Fills the depth of one row and appends its camera records, pixel by pixel and best camera first.
// Threads may run it side by side for different rows, since each writes its own part of
// mDepthBuffer and has its own records and scratch. Returns false when an abort is requested,
// leaving the row unfinished.
bool OrthoPhotoBuilder::processRow(const Region& region, const RegionSurface& surface, const CameraFrames& frames,
                                   int row, std::vector<RowRecord>& records, RowScratch& scratch,
                                   std::int64_t& covered)
{
    const int W = mOptions.outputWidth;
    const int x0 = region.x, y0 = region.y, w = region.width;
    const Model& model = *mModel;
    const Eigen::Vector3d n = mOptions.referencePlane.getNormal();
    const std::size_t nc = mSelectedCameras.size();
    std::vector<int>& candidates = scratch.candidates;
    std::vector<std::uint32_t>& stamp = scratch.stamp;
    // True on the first row of a thread only, as the scratch lives through all blocks of a region.
    if (stamp.size() != nc)
        stamp.assign(nc, 0);
    for (int column = 0; column < w; ++column) {
        if (abortRequested())
            return false;
        const Eigen::Index P = static_cast<Eigen::Index>(y0 + row) * W + x0 + column;
        // Index within the region, as used by the maps and by the entries; P is the index within
        // the whole output.
        const std::size_t local = static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + column;
        Eigen::Vector3d point = planePoint(P);
        candidates.clear();
        if (surface.meshRoad) {
            const std::int32_t t = surface.indexMap[local];
            if (t < 0) {
                mDepthBuffer(P) = kEmptyDepth;
                continue;
            }
            const double depth = surface.depthMap[local];
            mDepthBuffer(P) = depth;
            point -= depth * n;
            // After the counter wraps to 0, old marks could match again, so the array is cleared
            // and counting restarts at 1.
            if (++scratch.stampValue == 0) {
                std::fill(stamp.begin(), stamp.end(), 0);
                scratch.stampValue = 1;
            }
            for (int corner = 0; corner < 3; ++corner) {
                // The candidates are the union of the visibility lists of the three corners. A
                // camera that saw one corner is enough, and its index is checked because the lists
                // come from the mesh unchecked.
                const std::int32_t g = model.vertexGroups[model.triangles[3 * static_cast<std::size_t>(t) + corner]];
                if (g < 0)
                    continue;
                for (std::uint16_t m : model.visibilityGroups[static_cast<std::size_t>(g)]) {
                    if (m >= frames.modelToSelected.size())
                        continue;
                    const int s = frames.modelToSelected[m];
                    if (s < 0 || stamp[static_cast<std::size_t>(s)] == scratch.stampValue)
                        continue;
                    stamp[static_cast<std::size_t>(s)] = scratch.stampValue;
                    candidates.push_back(s);
                }
            }
        } else {
            // Fewer than three distinct cloud points cover nothing.
            const Eigen::MatrixXd& hull = surface.hull;
            bool inside = hull.rows() >= 3;
            if (inside) {
                const Eigen::Vector2d q = surface.basis.transpose() * Eigen::Vector3d(point);
                // For each hull edge v tells the side on which q lies. In a counter-clockwise
                // square from (0, 0) to (4, 4) the point (1, 1) gives 4 for the bottom edge and
                // positive values for the others. Clockwise hulls give negative values, and there
                // a point on the edge counts as outside.
                bool allNegative = true, allNonNegative = true;
                // Only consecutive rows form an edge, so the closing edge is tested only if the
                // hull repeats its first corner as its last row.
                for (Eigen::Index i = 0; i + 1 < hull.rows(); ++i) {
                    const double v = (q(1) - hull(i, 1)) * (hull(i + 1, 0) - hull(i, 0)) -
                                     (q(0) - hull(i, 0)) * (hull(i + 1, 1) - hull(i, 1));
                    allNegative = allNegative && v < 0;
                    allNonNegative = allNonNegative && v >= 0;
                }
                inside = allNegative || allNonNegative;
            }
            if (!inside) {
                mDepthBuffer(P) = kEmptyDepth;
                continue;
            }
        }

        // The first call tries the cameras recorded as seeing the triangle; if none does, all
        // selected cameras are tried. On the point-cloud road there are no candidates, so the
        // first call returns false and the second does the work.
        if (!rankCameras(frames, point, true, scratch))
            rankCameras(frames, point, false, scratch);
        const std::vector<std::pair<double, int>>& kept = scratch.kept;
        // A surface that no camera sees is emptied as well, so a covered pixel has both a depth
        // and at least one camera.
        if (kept.empty()) {
            mDepthBuffer(P) = kEmptyDepth;
            continue;
        }
        ++covered;
        if (!mOptions.composeImage)
            continue;
        const std::size_t count = kept.size();
        // kept is sorted by score, so the first maxChosen entries are the ones that give the
        // colour.
        for (std::size_t rank = 0; rank < count; ++rank)
            records.push_back(RowRecord{kept[rank].second,
                                        CameraLists::Entry{static_cast<int>(rank) < frames.maxChosen,
                                                           kept[rank].first, static_cast<std::int32_t>(local)}});
    }
    return true;
}

bool OrthoPhotoBuilder::processRows(const Region& region, const RegionSurface& surface, const CameraFrames& frames,
                                    CameraLists& lists)
{
    const int h = region.height;
    const int step = h <= 100 ? 1 : h / 100;
    // Blocks of rows computed in parallel, then recorded row after row, so
    // that the lists hold the pixels in the order of one pass.
    const int threads = std::max(1, VeskCore::Threads::workerThreads());
    // A block limits how many rows of records wait to be merged: 8 threads work on up to 128 rows
    // at a time.
    const int block = std::max(1, std::min(h, 16 * threads));
    std::vector<std::vector<RowRecord>> rows(static_cast<std::size_t>(block));
    // One element per thread, indexed by omp_get_thread_num(). The num_threads clause of the loop
    // keeps that number below the size of the vector.
    std::vector<RowScratch> scratch(static_cast<std::size_t>(threads));
    FirstFailure failure;
    for (int first = 0; first < h; first += block) {
        const int count = std::min(block, h - first);
        // An OpenMP loop cannot be left early, so after an abort or exception the remaining rows
        // are passed over one by one.
        std::atomic<bool> stopped{false};
        std::int64_t covered = 0;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : covered) num_threads(threads)
        for (int i = 0; i < count; ++i) {
            if (stopped)
                continue;
            std::vector<RowRecord>& records = rows[static_cast<std::size_t>(i)];
            records.clear();
            RowScratch& own = scratch[static_cast<std::size_t>(omp_get_thread_num())];
            try {
                if (!processRow(region, surface, frames, first + i, records, own, covered))
                    stopped = true;
            } catch (...) {
                failure.keep(std::current_exception());
                stopped = true;
            }
        }
        // Must come before the test of stopped, which an exception sets too; otherwise a failure
        // would be reported as an abort.
        failure.rethrow();
        if (stopped) {
            lists.lists.clear();
            return false;
        }
        mCoveredPixels += covered;
        // Done by one thread in row order, so the lists, and with them the primary camera of each
        // pixel, do not depend on which thread finished first.
        for (int i = 0; i < count; ++i) {
            for (const RowRecord& r : rows[static_cast<std::size_t>(i)])
                lists.add(r.camera, r.entry);
            if (mProgress && (first + i) % step == 0)
                mProgress->update("Computing depth and visibility");
        }
    }
    return true;
}

// Estimates how many halvings bring the photograph near the output resolution, from two diagonal
// neighbours in the middle of the whole output. It returns 0 when either pixel is empty or the
// output is under 3 pixels wide or high.
int OrthoPhotoBuilder::samplingLevel(const DozuViD::Camera& camera) const
{
    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    const int c = W / 2, r = H / 2;
    if (c + 1 >= W || r + 1 >= H)
        return 0;
    Eigen::Vector3d a, b;
    const Eigen::MatrixXd& P = camera.getProjectionMatrix();
    if (!surfacePoint(static_cast<std::int64_t>(r) * W + c, a) || !surfacePoint(static_cast<std::int64_t>(r + 1) * W + c + 1, b) ||
        P.rows() != 3 || P.cols() != 4)
        return 0;
    const Eigen::Vector3d pa = P * a.homogeneous(), pb = P * b.homogeneous();
    // The two output pixels lie sqrt(2) apart, so the division gives photo pixels per output
    // pixel. A distance of 8.49 gives F = 6, which is halved to 3 and 1.5, hence level 2.
    double F = (pa.hnormalized() - pb.hnormalized()).norm() / std::sqrt(2.0);
    if (!std::isfinite(F))
        return 0;
    int level = 0;
    while (F > 2) {
        F /= 2;
        ++level;
    }
    return level;
}

bool OrthoPhotoBuilder::composeRegion(const Region& region, const CameraLists& lists)
{
    const int W = mOptions.outputWidth, H = mOptions.outputHeight;
    const int x0 = region.x, y0 = region.y, w = region.width, h = region.height;
    VESK_CHECK(x0 >= 0 && y0 >= 0 && w >= 0 && h >= 0 && x0 + w <= W && y0 + h <= H, true, "Invalid region");
    if (mProgress)
        mProgress->resetTicks(static_cast<unsigned int>(lists.lists.size()), "Composing orthophoto");
    const bool multiband = mOptions.blending == OrthoPhotoOptions::Blending::Multiband;
    const bool balance = mOptions.useColorBalance;
    // Multiband takes its detail from one camera per pixel, and the balance averages only over
    // pixels with the same camera, so both need to know it.
    const bool primaries = multiband || balance;
    const Eigen::Index n = static_cast<Eigen::Index>(w) * h;

    Eigen::Matrix<float, 3, Eigen::Dynamic> colour = Eigen::Matrix<float, 3, Eigen::Dynamic>::Zero(3, n);
    Eigen::Matrix<float, 3, Eigen::Dynamic> detail;
    Eigen::VectorXf count = Eigen::VectorXf::Zero(n);
    std::vector<std::int32_t> primary;
    Eigen::Matrix<float, 3, Eigen::Dynamic> balanceSum;
    Eigen::VectorXf balanceCount;
    if (multiband)
        detail.setZero(3, n);
    if (primaries)
        primary.assign(static_cast<std::size_t>(n), -1);
    if (balance) {
        balanceSum.setZero(3, n);
        balanceCount.setZero(n);
    }

    // The photographs of a chunk are sampled in parallel, then added in the
    // lists' order, which decides each pixel's primary camera.
    struct Samples {
        Eigen::MatrixXf colours, details, balanced;
    };
    const int threads = std::max(1, VeskCore::Threads::workerThreads());
    // One photograph per thread and chunk, so at most that many sets of samples are held at once.
    const std::size_t chunk = static_cast<std::size_t>(threads);
    std::vector<Samples> sampled(chunk);
    FirstFailure failure;
    for (std::size_t first = 0; first < lists.lists.size(); first += chunk) {
        const int inChunk = static_cast<int>(std::min(chunk, lists.lists.size() - first));
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
        for (int j = 0; j < inChunk; ++j) {
            const CameraLists::List& list = lists.lists[first + static_cast<std::size_t>(j)];
            Samples& out = sampled[static_cast<std::size_t>(j)];
            // Releases the samples of the previous chunk, and leaves nothing stale behind if this
            // list is empty.
            out = Samples();
            if (list.entries.empty())
                continue;
            try {
                DozuViD::Camera& camera = *mSelectedCameras[static_cast<std::size_t>(list.camera)];
                const int level = samplingLevel(camera);
                const double scale = level <= 1 ? 1.0 : static_cast<double>(1.0f / static_cast<float>(level));
                const Eigen::Index k = static_cast<Eigen::Index>(list.entries.size());
                Eigen::MatrixXd points(3, k);
                for (Eigen::Index i = 0; i < k; ++i) {
                    const std::int32_t p = list.entries[static_cast<std::size_t>(i)].pixel;
                    Eigen::Vector3d X;
                    // The return value is not needed: only pixels that received a camera are
                    // listed, and those have a depth. p / w and p % w turn the region index back
                    // into row and column.
                    surfacePoint(static_cast<std::int64_t>(y0 + p / w) * W + x0 + p % w, X);
                    points.col(i) = X;
                }
                if (multiband) {
                    camera.sampleColorsAndDetail(points, mSettings, out.details, out.colours, true, scale, 2.0f, false);
                    if (balance)
                        out.balanced = camera.sampleColors(points, mSettings, true, scale, 0);
                } else {
                    out.colours = camera.sampleColors(points, mSettings, true, scale, 0);
                }
            } catch (...) {
                failure.keep(std::current_exception());
            }
        }
        // Before the samples are added, because a photograph that failed has left its matrices
        // empty.
        failure.rethrow();
        for (int j = 0; j < inChunk; ++j) {
            if (mProgress)
                mProgress->update("Composing orthophoto");
            const CameraLists::List& list = lists.lists[first + static_cast<std::size_t>(j)];
            if (list.entries.empty())
                continue;
            const Samples& in = sampled[static_cast<std::size_t>(j)];
            const Eigen::MatrixXf& samples = in.colours;
            // Without multiband the plain samples serve both as colour and as balance input, so
            // they are taken once.
            const Eigen::MatrixXf& balanced = multiband ? in.balanced : in.colours;
            ++mSampledPhotos;
            const Eigen::Index k = static_cast<Eigen::Index>(list.entries.size());
            for (Eigen::Index i = 0; i < k; ++i) {
                // A first channel of zero or less marks a sample that is not used; written this
                // way, NaN is left out too.
                if (!(samples(0, i) > 0))
                    continue;
                const CameraLists::Entry& entry = list.entries[static_cast<std::size_t>(i)];
                const Eigen::Index p = entry.pixel;
                if (entry.chosen) {
                    colour.col(p) += samples.col(i);
                    count(p) += 1;
                    // The first chosen camera in list order, which need not be the one with the
                    // best score. Its detail is stored alone, while the colours of all chosen
                    // cameras are averaged.
                    if (primaries && primary[static_cast<std::size_t>(p)] < 0) {
                        primary[static_cast<std::size_t>(p)] = list.camera;
                        if (multiband)
                            detail.col(p) = in.details.col(i);
                    }
                }
                if (balance) {
                    // Counts chosen and merely recorded cameras alike, so a pixel that has a
                    // colour also has a balance value.
                    balanceSum.col(p) += balanced.col(i);
                    balanceCount(p) += 1;
                }
            }
        }
    }

    // Turns the sums into means. Pixels without a usable sample are skipped, as they would divide
    // by zero.
    for (Eigen::Index p = 0; p < n; ++p) {
        if (balance && balanceCount(p) > 0)
            balanceSum.col(p) /= balanceCount(p);
        if (count(p) > 0)
            colour.col(p) /= count(p);
    }
    if (multiband) {
        if (abortRequested())
            return false;
        // The detail goes on top of the averaged colours, so it must be added after the division
        // above and before the balance reads them.
        for (Eigen::Index p = 0; p < n; ++p)
            if (primary[static_cast<std::size_t>(p)] >= 0)
                colour.col(p) += detail.col(p);
    }

    // Radius of the balance window in pixels, growing with the output: 4000 x 3000 gives 7000 /
    // 2048 = 3, and sums from 16384 on give 8.
    const int r = W + H < 6144 ? 2 : std::min((W + H) / 2048, 8);
    // Detached once here: the rows are written from several threads.
    uchar* const bits = mImage.bits();
    const qsizetype stride = mImage.bytesPerLine();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int y = 0; y < h; ++y) {
        // The row pointer is offset to the region's left edge, so c counts within the region. Each
        // thread writes whole rows of its own.
        QRgb* line = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y0 + y) * stride) + x0;
        for (int c = 0; c < w; ++c) {
            const Eigen::Index p = static_cast<Eigen::Index>(y) * w + c;
            if (!(count(p) > 0))
                continue;
            Eigen::Vector3f value = colour.col(p);
            if (balance) {
                const std::int32_t own = primary[static_cast<std::size_t>(p)];
                // The shift is the mean difference between balanced and plain colour over nearby
                // pixels with the same primary camera. If it averages 10, a value of 100 becomes
                // 110. The window stops at the region's border and includes the pixel itself.
                Eigen::Vector3f shift = Eigen::Vector3f::Zero();
                int neighbours = 0;
                for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                    for (int xx = std::max(0, c - r); xx <= std::min(w - 1, c + r); ++xx) {
                        const Eigen::Index q = static_cast<Eigen::Index>(yy) * w + xx;
                        if (count(q) > 0 && primary[static_cast<std::size_t>(q)] == own) {
                            shift += balanceSum.col(q) - colour.col(q);
                            ++neighbours;
                        }
                    }
                if (neighbours > 0)
                    value += shift / static_cast<float>(neighbours);
            }
            int rgb[3];
            // Clamped before the cast, which then cuts off the fraction: 127.9 becomes 127 and 300
            // becomes 255.
            for (int channel = 0; channel < 3; ++channel)
                rgb[channel] = static_cast<int>(std::min(255.0f, std::max(0.0f, value(channel))));
            // Coloured pixels become opaque, which sets them apart from the transparent fill of
            // initialize().
            line[c] = qRgba(rgb[0], rgb[1], rgb[2], 255);
        }
    }
    return true;
}
