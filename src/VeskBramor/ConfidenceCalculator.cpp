/*
 * Rates how well the photographs agree at each dense point and stores the result in the cloud's
 * visibility entries, in place. compute() first gathers projections, sparse points and their
 * visibility, derives each camera's neighbours from them, and then goes through the cameras
 * comparing grey windows. The per-camera vectors share the index of mCameras; null cameras keep a
 * slot, with a NaN matrix and an empty list, so indices stay aligned. mPaused is consulted only at
 * the start of compute() and of the first two preparation steps, mAborted after those steps and
 * after each processed camera.
 */
#include "VeskBramor/ConfidenceCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DozuViD/MultiMatch/UndistortImage.h"
#include "DozuViD/Point.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace VeskBramor {

namespace {

// A grey working image and the photograph pixels per image pixel.
struct GreyView {
    MobImage<float> image;
    float scale = 1.0f;
    bool valid = false;
};

// Returns a view with valid unset when the camera is null or no grey pixels can be had; callers
// must test it before using image. A negative maxResolution is raised to 0 first, since the cast
// to unsigned would turn it into a huge limit.
GreyView loadGrey(DozuViD::Camera* camera, const VeskCore::Settings* settings, int maxResolution)
{
    GreyView view;
    if (!camera)
        return view;
    const VeskCore::Pointer0<DozuViD::UndistortImage> image =
        camera->createUndistortedImage(settings, static_cast<unsigned>(std::max(0, maxResolution)), 1, true, 2);
    if (!image || !image->getGrayData() || image->getWidth() == 0 || image->getHeight() == 0)
        return view;
    view.image = MobImage<float>(image->getGrayData(), image->getWidth(), image->getHeight(), 1, 1, true, 0.0f);
    // A photograph 4000 pixels wide loaded at 1000 gives 4; project() divides by it to get from
    // photograph to working pixels.
    view.scale = static_cast<float>(camera->getWidth()) / static_cast<float>(image->getWidth());
    view.valid = true;
    return view;
}

// Window centre of X in a view, or false when the window of half size a
// (with one pixel of margin) leaves the image or X is not in front.
bool project(const VeskDorneth::ProjectionMatrix& P, const Eigen::Vector4d& X, const GreyView& view, int a,
             float& u, float& v)
{
    // Written as a negated comparison so that NaN fails as well: a camera with a NaN matrix sees
    // no point.
    const double z = P.row(2).dot(X);
    if (!(z > 0.0))
        return false;
    const float zf = static_cast<float>(z);
    u = static_cast<float>(P.row(0).dot(X)) / zf / view.scale;
    v = static_cast<float>(P.row(1).dot(X)) / zf / view.scale;
    const float W = static_cast<float>(view.image.width()), H = static_cast<float>(view.image.height());
    // With a = 3 the centre must lie between 4 and W - 4 across, and between 4 and H - 4 down.
    return u - a - 1 >= 0.0f && u + a + 1 <= W && v - a - 1 >= 0.0f && v + a + 1 <= H;
}

// Writes (2a + 1)^2 values to out, which must have room for them. The fixed order pairs the
// samples of two windows by index, and steps are one working pixel of the view being sampled.
void sampleWindow(const GreyView& view, float u, float v, int a, float* out)
{
    for (int dx = -a; dx <= a; ++dx)
        for (int dy = -a; dy <= a; ++dy)
            *out++ = view.image.linearAt(u + static_cast<float>(dx), v + static_cast<float>(dy));
}

// Normalised cross-correlation of two windows. The sums run in double
// precision: the mean of a flat window is then its value exactly, and its
// deviations are 0 instead of rounding noise that would correlate as 1.
float correlation(const float* g1, const float* g2, int n)
{
    double m1 = 0.0, m2 = 0.0;
    for (int i = 0; i < n; ++i) {
        m1 += g1[i];
        m2 += g2[i];
    }
    m1 /= n;
    m2 /= n;
    // Windows {0, 1, 2} and {1, 3, 5} give s12 = 4, s22 = 8 and s11 = 2, so 4 / sqrt(16) = 1: a
    // change of brightness or contrast does not lower the score.
    double s12 = 0.0, s22 = 0.0, s11 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d1 = g1[i] - m1, d2 = g2[i] - m2;
        s12 += d2 * d1;
        s22 += d2 * d2;
        s11 += d1 * d1;
    }
    // A flat window has s12 = 0 and would divide 0 by 0. The negated comparison sends NaN here
    // too.
    if (!(std::abs(s12) >= 2.220446e-16))
        return 0.0f;
    return static_cast<float>(s12 / std::sqrt(s22 * s11));
}

} // namespace

// settings and progress are kept as plain pointers and not deleted here, so they must outlive this
// object. Both may be null.
ConfidenceCalculator::ConfidenceCalculator(const VeskCore::Settings* settings, VeskCore::ProgressBar* progress,
                                           const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                                           const VeskCore::Pointer0<StereoPointCloud>& denseCloud)
    : mSettings(settings), mProgress(progress), mPointCloud(sparseCloud), mStereoPointCloud(denseCloud)
{
    // Without a dense cloud mCameras stays empty, and the assertion tests each pointer before
    // calling through it.
    if (mStereoPointCloud)
        mCameras = mStereoPointCloud->getCameras();
    VESK_ASSERT(!mCameras.empty() && mPointCloud && mPointCloud->size() > 0 && mStereoPointCloud &&
                    mStereoPointCloud->getNumPoints() > 0,
                "Invalid Input");
}

ConfidenceCalculator::~ConfidenceCalculator() = default;

int ConfidenceCalculator::setting(const char* key, int fallback) const
{
    return mSettings && mSettings->contains("Stereo", key) ? mSettings->getInt("Stereo", key) : fallback;
}

// Serves as the return value of the preparation steps, so an abort ends compute() before any
// weight is touched.
bool ConfidenceCalculator::notAborted() const
{
    if (!mAborted.load())
        return true;
    VeskCore::logLine("Ovt Dorneth aborted!");
    return false;
}

bool ConfidenceCalculator::compute()
{
    VeskCore::Threads::waitWhile(&mPaused, 1000);
    if (mProgress)
        mProgress->resetTicks(static_cast<unsigned>(mCameras.size()), "Computing confindence");
    // The order is fixed, because prepareNeighbours reads what the first two steps fill. The first
    // false skips the rest.
    if (!preparePPMs() || !preparePointData() || !prepareNeighbours())
        return false;
    computeConfidence();
    return true;
}

bool ConfidenceCalculator::preparePPMs()
{
    VeskCore::Threads::waitWhile(&mPaused, 1000);
    VeskCore::logLine("Prepare PPMs...");
    if (mCameras.empty())
        return false;
    mProjections.clear();
    for (const auto& camera : mCameras) {
        // NaN stays in place for a null camera or a matrix that is not 3 x 4, keeping one entry
        // per camera.
        VeskDorneth::ProjectionMatrix P =
            VeskDorneth::ProjectionMatrix::Constant(std::numeric_limits<double>::quiet_NaN());
        if (camera) {
            const Eigen::MatrixXd& m = camera->getProjectionMatrix();
            if (m.rows() == 3 && m.cols() == 4)
                P = m;
        }
        mProjections.push_back(P);
    }
    return notAborted();
}

bool ConfidenceCalculator::preparePointData()
{
    VeskCore::Threads::waitWhile(&mPaused, 1000);
    VeskCore::logLine("Prepare point data...");
    if (mCameras.empty())
        return false;
    // Starts from empty lists, so a repeated compute() does not add to old ones.
    mPointVisibilities.assign(mCameras.size(), VeskDorneth::IndexList());
    const std::size_t n = mPointCloud ? mPointCloud->size() : 0;
    mPoints.resize(3, static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const DozuViD::Point* point = mPointCloud->getPoint(static_cast<std::uint32_t>(i));
        const Eigen::Index col = static_cast<Eigen::Index>(i);
        if (!point || point->getPosition().size() < 3) {
            // The column is kept so that column i still belongs to sparse point i, the number the
            // visibility lists store.
            mPoints.col(col).setConstant(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        const Eigen::MatrixXd& x = point->getPosition();
        mPoints.col(col) = Eigen::Vector3d(x(0), x(1), x(2));
        // A point seen by one camera links no two cameras, so it keeps its position but enters no
        // list.
        if (point->getCameras().size() <= 1)
            continue;
        // Points come in ascending order, so each camera's list is ascending without a sort.
        for (std::size_t c = 0; c < mCameras.size(); ++c)
            if (mCameras[c] && point->hasCamera(mCameras[c].get()))
                mPointVisibilities[c].push_back(i);
    }
    return notAborted();
}

// Leaves its result in mVisibilityCalculator, where computeConfidence and getNeighborCameras read
// it.
bool ConfidenceCalculator::prepareNeighbours()
{
    const int k = setting("NumberOfNearestCameras", 3);
    VeskDorneth::DornethVisibilityCalculator::compute(mVisibilityCalculator, mProjections, mPoints,
                                                      mPointVisibilities, k);
    return true;
}

void ConfidenceCalculator::computeConfidence()
{
    const int maxResolution = setting("MaxResolution", 4000);
    // An even window size takes the next odd side: the sampled grid and the
    // statistics always cover the same (2a + 1)^2 samples.
    const int a = std::max(0, setting("WindowSize", 7)) / 2;
    // A WindowSize of 7 gives a = 3 and 49 samples, 8 gives a = 4 and 81. With 0 or less a single
    // sample is left; its deviation is 0, and so is every correlation.
    const int n = (2 * a + 1) * (2 * a + 1);
    StereoPointCloud& cloud = *mStereoPointCloud;
    const Eigen::Index pointCount = cloud.positions().cols();
    std::vector<StereoPointCloud::VisibilityList>& visibility = cloud.visibility();

    for (std::size_t c = 0; c < mCameras.size(); ++c) {
        DozuViD::Camera* camera = mCameras[c].get();
        if (!camera)
            continue;
        if (mProgress)
            mProgress->update("Updating confidence");
        VeskCore::logLine("Updating confidence (Camera " + camera->getName() + ")");
        const VeskDorneth::IndexList neighbours = c < mVisibilityCalculator.neighbors.size()
                                                      ? mVisibilityCalculator.neighbors[c]
                                                      : VeskDorneth::IndexList();
        const GreyView reference = loadGrey(camera, mSettings, maxResolution);
        if (!reference.valid) {
            VeskCore::logLine("Confidence of camera " + camera->getName() + " not updated: its photograph could not be read.");
        } else {
            // views and viewCameras run in parallel. Unreadable neighbours are left out of both,
            // so position k need not match the position in neighbours.
            std::vector<GreyView> views;
            std::vector<std::size_t> viewCameras;
            for (std::uint64_t q : neighbours) {
                if (q >= mCameras.size() || q == c)
                    continue;
                GreyView view = loadGrey(mCameras[q].get(), mSettings, maxResolution);
                if (!view.valid)
                    continue;
                views.push_back(std::move(view));
                viewCameras.push_back(static_cast<std::size_t>(q));
            }
            // The threads only read the images and matrices, and iteration j writes only to the
            // list of point j, so no lock is needed.
            const VeskDorneth::ProjectionMatrix& Pc = mProjections[c];
#pragma omp parallel
            {
                // One pair of buffers per thread, reused for all its points.
                std::vector<float> referenceWindow(static_cast<std::size_t>(n));
                std::vector<float> neighbourWindow(static_cast<std::size_t>(n));
#pragma omp for schedule(dynamic, 1024)
                for (Eigen::Index j = 0; j < pointCount; ++j) {
                    StereoPointCloud::VisibilityList& list = visibility[static_cast<std::size_t>(j)];
                    const auto entry = std::find_if(list.begin(), list.end(), [c](const auto& e) {
                        return static_cast<std::size_t>(e.camera) == c;
                    });
                    if (entry == list.end())
                        continue;
                    const Eigen::Vector3d p = cloud.positions().col(j);
                    const Eigen::Vector4d X(p.x(), p.y(), p.z(), 1.0);
                    float u = 0.0f, v = 0.0f;
                    // The entry keeps its earlier weight when the reference window does not fit.
                    if (!project(Pc, X, reference, a, u, v))
                        continue;
                    sampleWindow(reference, u, v, a, referenceWindow.data());
                    // Starting at 0 gives weight 0 to a point whose correlations are all negative
                    // or whose window fits in no neighbour.
                    float best = 0.0f;
                    for (std::size_t k = 0; k < views.size(); ++k) {
                        float un = 0.0f, vn = 0.0f;
                        if (!project(mProjections[viewCameras[k]], X, views[k], a, un, vn))
                            continue;
                        sampleWindow(views[k], un, vn, a, neighbourWindow.data());
                        best = std::max(best, correlation(referenceWindow.data(), neighbourWindow.data(), n));
                    }
                    // A best of 0.5 becomes 127, the fraction being cut off. The limit catches a
                    // correlation rounded to just above 1, which would not fit the byte.
                    entry->weight = static_cast<std::uint8_t>(std::min(255.0f, best * 255.0f));
                }
            }
        }
        // Checked once per camera, so a camera already begun is finished first.
        if (mAborted.load()) {
            VeskCore::logLine("Confidence Calculator aborted!");
            return;
        }
    }
}

} // namespace VeskBramor
