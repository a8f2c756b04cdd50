#include "Workflow/ControlPointsMatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "DozuViD/Point.h"
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageWarper.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/EpipolarSegment.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "Workspace/PointTriangulation.h"

const double ControlPointsMatcher::kNoMatch = -static_cast<double>(std::numeric_limits<float>::max());

namespace {

DozuViD::Camera* engineCamera(const WorkspaceCameraPtr& camera)
{
    return camera ? camera->getCamera().get() : nullptr;
}

bool hasCalibration(const DozuViD::Camera* camera)
{
    return camera && camera->getCalibration();
}

Eigen::Vector2d undistorted(const DozuViD::Camera& camera, const Eigen::VectorXd& mark)
{
    const DozuViD::CameraCalibration& c = *camera.getCalibration();
    double u = mark(0), v = mark(1);
    VeskCore::CvUtils::undistortPoint(u, v, c.getK(), c.getKInverse(), c.getDistortion());
    return Eigen::Vector2d(u, v);
}

bool isMark(const Eigen::VectorXd& mark)
{
    return mark.size() >= 2 && std::isfinite(mark(0)) && std::isfinite(mark(1));
}

// The undistorted grey photograph as a float image with background -1; the
// holder keeps its pixels alive.
MobImage<float> greyImage(DozuViD::Camera& camera, const VeskCore::Settings* settings,
                          VeskCore::Pointer0<DozuViD::UndistortImage>& holder)
{
    if (!camera.isImageValid() || !camera.getCalibration())
        return MobImage<float>();
    holder = camera.createUndistortedImage(settings, 0, 4, true, 2);
    if (!holder || !holder->getGrayData() || holder->getWidth() == 0 || holder->getHeight() == 0)
        return MobImage<float>();
    return MobImage<float>(holder->getGrayData(), holder->getWidth(), holder->getHeight(), 1, 1, false, -1.0f);
}

} // namespace

ControlPointsMatcher::ControlPointsMatcher(int windowSize, int neighbourCount, double searchRange)
    : mWindowSize(windowSize % 2 == 0 ? windowSize + 1 : windowSize), mNeighbourCount(neighbourCount),
      mSearchRange(searchRange)
{
}

double ControlPointsMatcher::matchPoint(const Marks& marks, const WorkspaceCameraPtr& target,
                                        Eigen::VectorXd& position) const
{
    position = Eigen::VectorXd();
    DozuViD::Camera* targetCamera = engineCamera(target);
    VESK_CHECK(hasCalibration(targetCamera), kNoMatch, "no calibrated target camera");
    Marks rest;
    for (const auto& entry : marks)
        if (entry.first && isMark(entry.second) && entry.first != target)
            rest.insert(entry);
    Eigen::VectorXd targetMark;
    const auto marked = marks.find(target);
    if (marked != marks.end() && isMark(marked->second)) {
        targetMark = undistorted(*targetCamera, marked->second);
        position = targetMark;
    }
    VESK_CHECK(!rest.empty(), kNoMatch, "no points selected");
    const Eigen::VectorXd* known = targetMark.size() == 2 ? &targetMark : nullptr;
    if (rest.size() == 1)
        return matchSingleView(rest.begin()->first, rest.begin()->second, target, known, position);
    return matchMultiView(rest, target, known, position);
}

double ControlPointsMatcher::matchSingleView(const WorkspaceCameraPtr& reference, const Eigen::VectorXd& mark,
                                             const WorkspaceCameraPtr& target, const Eigen::VectorXd* targetMark,
                                             Eigen::VectorXd& position) const
{
    DozuViD::Camera* camera = engineCamera(reference);
    if (!hasCalibration(camera))
        return kNoMatch;
    const DozuViD::Camera::PointList& observations = camera->getPoints();
    if (static_cast<long>(observations.size()) < static_cast<long>(mNeighbourCount))
        return kNoMatch;
    const Eigen::Vector2d m = undistorted(*camera, mark);
    std::vector<Eigen::Vector2d> estimates;
    if (targetMark) {
        estimates.emplace_back((*targetMark)(0), (*targetMark)(1));
    } else if (mNeighbourCount > 0) {
        std::vector<const DozuViD::Point*> points;
        Eigen::MatrixXd positions(2, static_cast<Eigen::Index>(observations.size()));
        Eigen::Index column = 0;
        for (const DozuViD::Camera::Observation& o : observations) {
            positions.col(column++) = o.second;
            points.push_back(o.first);
        }
        const VeskCore::NFKdTree<double, 2> tree(positions, 10);
        std::vector<double> distances(static_cast<std::size_t>(mNeighbourCount));
        std::vector<std::size_t> indices(static_cast<std::size_t>(mNeighbourCount));
        const double query[2] = {m(0), m(1)};
        const std::size_t found = VeskCore::computeKNN(tree, query, distances, indices, mNeighbourCount, 0.0f, true);
        const DozuViD::Camera& targetCamera = *engineCamera(target);
        for (std::size_t k = 0; k < found; ++k) {
            const DozuViD::Point* point = points[indices[k]];
            if (!point || point->getPosition().size() < 3)
                continue;
            const Eigen::Vector3d X = point->getPosition().col(0).head<3>();
            Eigen::Vector2d projected;
            if (targetCamera.projectPoint(X, projected, false))
                estimates.push_back(projected);
        }
    }
    return search(reference, m, target, estimates, position);
}

double ControlPointsMatcher::matchMultiView(const Marks& marks, const WorkspaceCameraPtr& target,
                                            const Eigen::VectorXd* targetMark, Eigen::VectorXd& position) const
{
    const DozuViD::Camera& targetCamera = *engineCamera(target);
    Eigen::Vector2d e;
    if (targetMark) {
        e = Eigen::Vector2d((*targetMark)(0), (*targetMark)(1));
    } else {
        WorkspaceCameraObservations observations;
        for (const auto& entry : marks)
            observations[entry.first] = Eigen::Vector2d(entry.second(0), entry.second(1));
        const Eigen::Vector3d X = triangulateControlPoint(observations, true);
        if (!X.allFinite() || !targetCamera.projectPoint(X, e, false))
            return kNoMatch;
    }
    // The reference shares the most sparse points with the target; the later
    // one of equal counts wins.
    std::set<const DozuViD::Point*> targetPoints;
    for (const DozuViD::Camera::Observation& o : targetCamera.getPoints())
        targetPoints.insert(o.first);
    WorkspaceCameraPtr reference;
    long best = -1;
    for (const auto& entry : marks) {
        const DozuViD::Camera* camera = engineCamera(entry.first);
        if (!hasCalibration(camera))
            continue;
        std::set<const DozuViD::Point*> shared;
        for (const DozuViD::Camera::Observation& o : camera->getPoints())
            if (targetPoints.count(o.first))
                shared.insert(o.first);
        const long count = static_cast<long>(shared.size());
        if (count >= best) {
            best = count;
            reference = entry.first;
        }
    }
    if (!reference)
        return kNoMatch;
    const Eigen::Vector2d m = undistorted(*engineCamera(reference), marks.at(reference));
    return search(reference, m, target, {e}, position);
}

double ControlPointsMatcher::search(const WorkspaceCameraPtr& reference, const Eigen::Vector2d& undistortedMark,
                                    const WorkspaceCameraPtr& target, const std::vector<Eigen::Vector2d>& estimates,
                                    Eigen::VectorXd& position) const
{
    DozuViD::Camera& referenceCamera = *engineCamera(reference);
    DozuViD::Camera& targetCamera = *engineCamera(target);
    VeskCore::Pointer0<DozuViD::UndistortImage> referenceHolder, targetHolder;
    const MobImage<float> referenceImage = greyImage(referenceCamera, mSettings, referenceHolder);
    const MobImage<float> targetImage = greyImage(targetCamera, mSettings, targetHolder);
    if (!referenceImage.data() || !targetImage.data())
        return kNoMatch;
    const MobImage<float> referenceWindow = extractWindow(referenceImage, undistortedMark(0), undistortedMark(1));

    VeskCore::EpipolarSegment segment(referenceCamera.getProjectionMatrix(), targetCamera.getProjectionMatrix());
    segment.setImageSize(static_cast<int>(targetImage.width()), static_cast<int>(targetImage.height()),
                         mWindowSize / 2);
    if (!segment.compute(undistortedMark(0), undistortedMark(1)))
        return kNoMatch;
    const Eigen::Vector3d s = segment.getStart().head<3>();
    const Eigen::Vector3d d = segment.getDirection().head<3>();
    double tMin = std::numeric_limits<double>::max(), tMax = -std::numeric_limits<double>::max();
    for (const Eigen::Vector2d& estimate : estimates) {
        const Eigen::Vector3d e(estimate(0), estimate(1), 1.0);
        const double t = -((s - e).dot(d)) / d.dot(d);
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    const double first = std::max(segment.getStartExtent(), tMin - mSearchRange);
    const double last = std::min(segment.getEndExtent(), tMax + mSearchRange);

    if (position.size() != 2)
        position = Eigen::VectorXd::Zero(2);
    double best = kNoMatch;
    const int n = mWindowSize * mWindowSize;
    for (double t = first; t <= last; t += 1.0) {
        const Eigen::Vector3d c = s + t * d;
        const double x = c(0) / c(2), y = c(1) / c(2);
        const MobImage<float> window = extractWindow(targetImage, x, y);
        const double score = static_cast<float>(correlate(referenceWindow.data(), window.data(), n));
        if (score > best) {
            best = score;
            position(0) = x;
            position(1) = y;
        }
    }
    const DozuViD::CameraCalibration& calibration = *targetCamera.getCalibration();
    VeskCore::CvUtils::distortPoint(position(0), position(1), calibration.getK(), calibration.getKInverse(),
                                    calibration.getDistortion());
    return best;
}

MobImage<float> ControlPointsMatcher::extractWindow(const MobImage<float>& image, double x, double y) const
{
    const double h = mWindowSize / 2;
    Eigen::MatrixXd toWindow = Eigen::MatrixXd::Identity(3, 3);
    toWindow(0, 2) = h - x;
    toWindow(1, 2) = h - y;
    return MobImageWarper::warpWithHomography(image, toWindow, static_cast<unsigned int>(mWindowSize),
                                              static_cast<unsigned int>(mWindowSize), true, true);
}

double ControlPointsMatcher::correlate(const float* a, const float* b, int n)
{
    if (!a || !b || n <= 0)
        return -1.0;
    double sumA = 0.0, sumB = 0.0;
    for (int i = 0; i < n; ++i) {
        sumA += a[i];
        sumB += b[i];
    }
    const double meanA = sumA / n, meanB = sumB / n;
    double cov = 0.0, va = 0.0, vb = 0.0;
    for (int i = 0; i < n; ++i) {
        const double da = a[i] - meanA, db = b[i] - meanB;
        cov += da * db;
        va += da * da;
        vb += db * db;
    }
    if (std::abs(cov) < 2.220446049250313e-16)
        return -1.0;
    return cov / std::sqrt(va * vb);
}
