/*
 * Finds where a point marked in some photos lies in a target photo, by stepping along the epipolar
 * line of one marked photo and correlating grey windows. matchPoint sorts the marks and takes the
 * single-view or the multi-view path; both settle on a reference photo and estimated positions and
 * then share search, which ranks the candidates that scoreCandidate rates. The search runs in
 * undistorted pixels: marks are undistorted on the way in and the result is distorted at the end.
 * kNoMatch stands for failure throughout, so test the score before using the position.
 */
#include "Workflow/ControlPointsMatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <Eigen/Geometry>
#include <Eigen/LU>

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

// Lies far below any rank a candidate can get. A correlation is at least -1 and the cost at most
// 0.05 x 1000 = 50, so ranks stay above about -51.
const double ControlPointsMatcher::kNoMatch = -static_cast<double>(std::numeric_limits<float>::max());

namespace {
// What one pixel between a candidate's point and another photo's mark costs
// it, in correlation: the marks settle near-equal peaks, a clearly better
// window still wins.
const double kMarkDisagreementCost = 0.05;
} // namespace

// A photo's pinhole geometry in undistorted pixels.
struct PinholeView {
    // The order of these members matters: Minverse is computed from P, and centre from both. With
    // P = [M | p], the centre is -Minverse * p, the point that P maps to zero; M has to be
    // invertible.
    Eigen::Matrix<double, 3, 4> P;
    Eigen::Matrix3d Minverse;
    Eigen::Vector3d centre;

    explicit PinholeView(const DozuViD::Camera& camera)
        : P(camera.getProjectionMatrix().topLeftCorner(3, 4)), Minverse(P.leftCols<3>().inverse()),
          centre(-Minverse * P.col(3))
    {
    }
    Eigen::Vector3d ray(const Eigen::Vector2d& pixel) const
    {
        // The unit direction in world space of the points that project to this pixel. Unit length
        // is what lets closestOnRay leave out the squared norms.
        return (Minverse * Eigen::Vector3d(pixel(0), pixel(1), 1.0)).normalized();
    }
    bool project(const Eigen::Vector3d& X, Eigen::Vector2d& pixel) const
    {
        const Eigen::Vector3d x = P * X.homogeneous();
        // Written as a negated comparison so that a NaN depth is refused along with a zero one.
        if (!(std::abs(x(2)) > 0.0))
            return false;
        pixel = x.head<2>() / x(2);
        return pixel.allFinite();
    }
};

namespace {

DozuViD::Camera* engineCamera(const WorkspaceCameraPtr& camera)
{
    // The pointer is borrowed: the workspace camera has to outlive its use.
    return camera ? camera->getCamera().get() : nullptr;
}

bool hasCalibration(const DozuViD::Camera* camera)
{
    return camera && camera->getCalibration();
}

Eigen::Vector2d undistorted(const DozuViD::Camera& camera, const Eigen::VectorXd& mark)
{
    // Dereferences the calibration, so callers check hasCalibration first.
    const DozuViD::CameraCalibration& c = *camera.getCalibration();
    double u = mark(0), v = mark(1);
    VeskCore::CvUtils::undistortPoint(u, v, c.getK(), c.getKInverse(), c.getDistortion());
    return Eigen::Vector2d(u, v);
}

bool isMark(const Eigen::VectorXd& mark)
{
    // The size is tested first because an unset mark may be an empty vector, whose elements must
    // not be read.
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

// The point of the ray from a's centre through pa nearest to the ray from
// b's centre through pb.
bool closestOnRay(const PinholeView& a, const Eigen::Vector2d& pa, const PinholeView& b, const Eigen::Vector2d& pb,
                  Eigen::Vector3d& X)
{
    // Minimises the distance between a.centre + s * u and the other ray over both parameters. With
    // a at the origin looking along z, and b at (1, 0, 0) looking along (-1, 0, 1) / sqrt 2, uv is
    // 0.707, the denominator 0.5 and s = 0.5 / 0.5 = 1, which puts X at (0, 0, 1).
    const Eigen::Vector3d u = a.ray(pa), v = b.ray(pb), w = a.centre - b.centre;
    const double uv = u.dot(v), denominator = 1.0 - uv * uv;
    // The denominator is the squared sine of the angle between the rays. Below about a millionth
    // of a radian they count as parallel and have no usable nearest point.
    if (!(denominator > 1e-12))
        return false;
    const double s = (uv * v.dot(w) - u.dot(w)) / denominator;
    X = a.centre + s * u;
    return X.allFinite();
}

// The map from pixels of `from` to pixels of `to` through the plane with the
// normal n through X.
Eigen::Matrix3d planeHomography(const PinholeView& from, const PinholeView& to, const Eigen::Vector3d& n,
                                const Eigen::Vector3d& X)
{
    // A pixel x of `from` looks along Minverse * x and meets the plane at the length k / (n .
    // Minverse * x). Projecting that point into `to` and scaling by the inverse of the length
    // gives the sum returned below. k is the plane's signed distance from the centre of `from` and
    // must not be zero.
    const double k = n.dot(X - from.centre);
    const Eigen::Vector3d epipole = to.P * from.centre.homogeneous();
    return to.P.leftCols<3>() * from.Minverse + epipole * (n.transpose() * from.Minverse) / k;
}

// Plane normals facing the viewer at `eye` from X: the one towards it and
// rings tilted 20, 40, 55 and 70 degrees away, 8 directions each.
std::vector<Eigen::Vector3d> planeNormals(const Eigen::Vector3d& eye, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d z = (eye - X).normalized();
    Eigen::Vector3d x = z.cross(Eigen::Vector3d::UnitZ());
    // When the view direction is nearly parallel to the z axis their cross product almost vanishes
    // and has no direction worth normalising, so the x axis takes its place.
    if (x.norm() < 1e-6)
        x = z.cross(Eigen::Vector3d::UnitX());
    x.normalize();
    const Eigen::Vector3d y = z.cross(x);
    // Gives 1 + 4 x 8 = 33 normals. The first tilted ones are 0.940 z + 0.342 x at k = 0 and 0.940
    // z + 0.342 y at k = 2. With the tilt ending at 70 degrees, the normals keep a positive part
    // of at least 0.34 towards the eye.
    std::vector<Eigen::Vector3d> normals{z};
    for (const double degrees : {20.0, 40.0, 55.0, 70.0})
        for (int k = 0; k < 8; ++k) {
            const double tilt = degrees * M_PI / 180.0, turn = k * M_PI / 4.0;
            normals.push_back(std::cos(tilt) * z + std::sin(tilt) * (std::cos(turn) * x + std::sin(turn) * y));
        }
    return normals;
}

// The mean distance, in undistorted pixels, between the marks of other
// photos and the image there of the candidate's point on the reference ray;
// a point they cannot see is far from every mark.
double markDisagreement(const PinholeView& referenceView, const Eigen::Vector2d& mark, const PinholeView& targetView,
                        const Eigen::Vector2d& candidate, const std::vector<PinholeView>& views,
                        const std::vector<Eigen::Vector2d>& marks)
{
    // Also the cap on a single distance, so one wild projection weighs no more than a photo that
    // does not see the point.
    const double far = 1e3;
    Eigen::Vector3d X;
    if (!closestOnRay(referenceView, mark, targetView, candidate, X))
        return far;
    double sum = 0.0;
    for (std::size_t k = 0; k < views.size(); ++k) {
        Eigen::Vector2d seen;
        sum += views[k].project(X, seen) ? std::min(far, (seen - marks[k]).norm()) : far;
    }
    // Views must not be empty, and marks[k] has to belong to views[k]. Distances of 2 and 4 pixels
    // give 3, which costs a candidate 0.15 of correlation.
    return sum / static_cast<double>(views.size());
}

bool isFlat(const MobImage<float>& window)
{
    const float* p = window.data();
    const std::size_t n = window.width() * window.height();
    // A window without pixels counts as flat, so nothing more is loaded for it.
    return !p || std::all_of(p, p + n, [p](float v) { return v == p[0]; });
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
    // The target's own mark is left out here, since it cannot serve as a reference for itself. It
    // becomes the estimate to search around instead.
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
    // Points at targetMark and not at position, because search overwrites position while it runs.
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
    // Compared as signed numbers, since a negative neighbour count converted to unsigned would
    // exceed any list size. The test applies even when the target is already marked.
    if (static_cast<long>(observations.size()) < static_cast<long>(mNeighbourCount))
        return kNoMatch;
    const Eigen::Vector2d m = undistorted(*camera, mark);
    std::vector<Eigen::Vector2d> estimates;
    if (targetMark) {
        estimates.emplace_back((*targetMark)(0), (*targetMark)(1));
    } else if (mNeighbourCount > 0) {
        // Without a mark in the target, the sparse points seen nearest to the reference mark stand
        // in for the unknown one. Where they project in the target tells which stretch of the
        // epipolar line to search. Column k of positions and points[k] belong to the same
        // observation, which is how the tree's indices lead back to points.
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
        // Points without a usable position or projection are passed over, so fewer estimates than
        // neighbours may come out, or none; search then finds no candidate.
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
    return search(reference, m, target, estimates, {}, {}, position);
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
        // Several marks fix the point in space, so its projection is a single estimate and no
        // neighbours are needed.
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
    // Starting at -1 lets a calibrated photo that shares no points still become the reference.
    long best = -1;
    for (const auto& entry : marks) {
        const DozuViD::Camera* camera = engineCamera(entry.first);
        if (!hasCalibration(camera))
            continue;
        // A set, so that a point observed twice in the same photo counts once.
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
    // These two run in parallel: otherMarks[k] is the undistorted mark of others[k]. Uncalibrated
    // photos are left out, as their marks cannot be undistorted.
    std::vector<WorkspaceCameraPtr> others;
    std::vector<Eigen::Vector2d> otherMarks;
    for (const auto& entry : marks) {
        const DozuViD::Camera* camera = engineCamera(entry.first);
        if (entry.first != reference && hasCalibration(camera)) {
            others.push_back(entry.first);
            otherMarks.push_back(undistorted(*camera, entry.second));
        }
    }
    return search(reference, m, target, {e}, others, otherMarks, position);
}

double ControlPointsMatcher::search(const WorkspaceCameraPtr& reference, const Eigen::Vector2d& undistortedMark,
                                    const WorkspaceCameraPtr& target, const std::vector<Eigen::Vector2d>& estimates,
                                    const std::vector<WorkspaceCameraPtr>& others,
                                    const std::vector<Eigen::Vector2d>& otherMarks, Eigen::VectorXd& position) const
{
    DozuViD::Camera& referenceCamera = *engineCamera(reference);
    DozuViD::Camera& targetCamera = *engineCamera(target);
    // The images below are views into pixels these holders own, so the holders have to stay until
    // the last candidate is scored.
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
    // The estimates are dropped perpendicularly onto the line. With s = (10, 20, 1), d = (1, 0, 0)
    // and estimates at (50, 25) and (60, 18), t is 40 and 50, and a search range of 5 gives 35 to
    // 55, clipped to the segment. With no estimates the bounds stay crossed, the loop below makes
    // no step and kNoMatch is returned.
    double tMin = std::numeric_limits<double>::max(), tMax = -std::numeric_limits<double>::max();
    for (const Eigen::Vector2d& estimate : estimates) {
        const Eigen::Vector3d e(estimate(0), estimate(1), 1.0);
        const double t = -((s - e).dot(d)) / d.dot(d);
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    const double first = std::max(segment.getStartExtent(), tMin - mSearchRange);
    const double last = std::min(segment.getEndExtent(), tMax + mSearchRange);

    // The other marked photos check a candidate from their side too; a flat
    // reference window scores -1 whatever they show.
    std::vector<VeskCore::Pointer0<DozuViD::UndistortImage>> otherHolders(others.size());
    // Index k means the same photo in these three. Photos whose image cannot be had are skipped,
    // so k does not index others.
    std::vector<MobImage<float>> otherImages;
    std::vector<PinholeView> otherViews;
    std::vector<Eigen::Vector2d> otherViewMarks;
    if (!isFlat(referenceWindow))
        for (std::size_t k = 0; k < others.size(); ++k) {
            DozuViD::Camera* camera = engineCamera(others[k]);
            MobImage<float> image = hasCalibration(camera) ? greyImage(*camera, mSettings, otherHolders[k])
                                                           : MobImage<float>();
            if (!image.data())
                continue;
            otherImages.push_back(image);
            otherViews.emplace_back(*camera);
            otherViewMarks.push_back(otherMarks[k]);
        }
    const PinholeView referenceView(referenceCamera), targetView(targetCamera);

    // Position arrives empty or holding the target's undistorted mark. The element writes below
    // need two entries, and a mark stays in place if no candidate is tried.
    if (position.size() != 2)
        position = Eigen::VectorXd::Zero(2);
    // With other marked photos a candidate is ranked by its correlation less
    // the cost of its point's distance from their marks; the correlation of
    // the chosen candidate is returned.
    double best = kNoMatch, bestRank = kNoMatch;
    // One unit of the direction vector per step, both ends included.
    for (double t = first; t <= last; t += 1.0) {
        const Eigen::Vector3d c = s + t * d;
        const Eigen::Vector2d candidate(c(0) / c(2), c(1) / c(2));
        // Ranks that round to the same float tie, and the strict comparison below then keeps the
        // candidate met first.
        const double score = static_cast<float>(scoreCandidate(referenceImage, referenceWindow, referenceView,
                                                               undistortedMark, targetImage, targetView, candidate,
                                                               otherImages, otherViews));
        double rank = score;
        // A correlation of 0.90 whose point lies 4 pixels from the marks ranks 0.70 and loses to
        // one of 0.80 at 1 pixel, which ranks 0.75; the score returned is then 0.80.
        if (!otherViews.empty())
            rank = static_cast<float>(
                score - kMarkDisagreementCost * markDisagreement(referenceView, undistortedMark, targetView,
                                                                 candidate, otherViews, otherViewMarks));
        if (rank > bestRank) {
            bestRank = rank;
            best = score;
            position(0) = candidate(0);
            position(1) = candidate(1);
        }
    }
    // Candidates were found in undistorted pixels, while callers work in those of the photograph,
    // so the position is distorted in place. This also turns back a mark that was kept.
    const DozuViD::CameraCalibration& calibration = *targetCamera.getCalibration();
    VeskCore::CvUtils::distortPoint(position(0), position(1), calibration.getK(), calibration.getKInverse(),
                                    calibration.getDistortion());
    return best;
}

double ControlPointsMatcher::scoreCandidate(const MobImage<float>& referenceImage,
                                            const MobImage<float>& referenceWindow, const PinholeView& referenceView,
                                            const Eigen::Vector2d& mark, const MobImage<float>& targetImage,
                                            const PinholeView& targetView, const Eigen::Vector2d& candidate,
                                            const std::vector<MobImage<float>>& otherImages,
                                            const std::vector<PinholeView>& otherViews) const
{
    const int n = mWindowSize * mWindowSize;
    // The mean correlation over the unordered pairs of windows: two windows make 1 pair, four make
    // 6. With fewer than two there is nothing to compare, and the lowest correlation is returned.
    const auto pairScore = [n](const std::vector<MobImage<float>>& windows) {
        double sum = 0.0;
        int pairs = 0;
        for (std::size_t a = 0; a < windows.size(); ++a)
            for (std::size_t b = a + 1; b < windows.size(); ++b, ++pairs)
                sum += static_cast<float>(correlate(windows[a].data(), windows[b].data(), n));
        return pairs ? sum / pairs : -1.0;
    };
    // Side by side as the pixels lie: the window around the mark against the
    // one around the candidate (and around the point's image in the others).
    Eigen::Vector3d X = Eigen::Vector3d::Zero();
    const bool onRay = closestOnRay(referenceView, mark, targetView, candidate, X);
    std::vector<Eigen::Vector2d> otherCentres(otherViews.size());
    // The other photos take part together or not at all. If the point fails to project into one of
    // them, the score rests on the reference and the target alone.
    bool othersSeeIt = onRay && !otherViews.empty();
    for (std::size_t k = 0; othersSeeIt && k < otherViews.size(); ++k)
        othersSeeIt = otherViews[k].project(X, otherCentres[k]);
    // The order is shared with images, views and centres below: 0 is the reference, 1 the target,
    // 2 onwards the other photos. The slanted pass relies on it when it looks up windows[g].
    std::vector<MobImage<float>> windows{referenceWindow, extractWindow(targetImage, candidate(0), candidate(1))};
    for (std::size_t k = 0; othersSeeIt && k < otherViews.size(); ++k)
        windows.push_back(extractWindow(otherImages[k], otherCentres[k](0), otherCentres[k](1)));
    double best = pairScore(windows);
    // Without a point in space there is no plane to carry the windows through, so the side-by-side
    // score stands.
    if (!onRay)
        return best;

    // Through planes of several slants at the candidate's point: each marked
    // photo's window is carried onto every other photo, so that foreshortening
    // between the views does not hide the match.
    std::vector<const MobImage<float>*> images{&referenceImage, &targetImage};
    std::vector<const PinholeView*> views{&referenceView, &targetView};
    std::vector<Eigen::Vector2d> centres{mark, candidate};
    for (std::size_t k = 0; othersSeeIt && k < otherViews.size(); ++k) {
        images.push_back(&otherImages[k]);
        views.push_back(&otherViews[k]);
        centres.push_back(otherCentres[k]);
    }
    // The grids: the reference and the other marked photos, not the target.
    std::vector<std::size_t> grids{0};
    // Starts at 2 to step over the target, which sits at index 1.
    for (std::size_t g = 2; g < views.size(); ++g)
        grids.push_back(g);
    // The costly part: for one normal, each grid photo needs a window from every other photo. The
    // reference and target alone take 33 windows per candidate; with two more photos it is 33 x 3
    // x 3 = 297.
    for (const Eigen::Vector3d& normal : planeNormals(referenceView.centre, X)) {
        double sum = 0.0;
        for (const std::size_t g : grids) {
            std::vector<MobImage<float>> carried(views.size());
            // The grid photo keeps its own upright window, already extracted above; the other
            // photos are resampled so that their pixels line up with it if the surface has this
            // slant.
            carried[g] = g == 0 ? referenceWindow : windows[g];
            for (std::size_t v = 0; v < views.size(); ++v)
                if (v != g)
                    carried[v] = extractWindow(*images[v], planeHomography(*views[g], *views[v], normal, X),
                                               centres[g]);
            sum += pairScore(carried);
        }
        // Averaged over the grids so that no single marked photo decides. Slants can only raise
        // the score, so a surface facing the cameras keeps its side-by-side value.
        best = std::max(best, sum / static_cast<double>(grids.size()));
    }
    return best;
}

MobImage<float> ControlPointsMatcher::extractWindow(const MobImage<float>& image, const Eigen::Matrix3d& toImage,
                                                    const Eigen::Vector2d& centre) const
{
    // Integer division gives the whole pixels on either side of the middle one: 3 for a side of 7.
    // The matrix then shifts window pixel (3, 3) onto the centre, and with the centre at (100.5,
    // 40) window pixel (0, 0) falls on (97.5, 37).
    const double h = mWindowSize / 2;
    Eigen::Matrix3d fromWindow = Eigen::Matrix3d::Identity();
    fromWindow(0, 2) = centre(0) - h;
    fromWindow(1, 2) = centre(1) - h;
    const auto side = static_cast<unsigned int>(mWindowSize);
    // Starts out at -1, the same value greyImage gives as background.
    MobImage<float> window(side, side, 1, 1, -1.0f);
    // Hundreds of these per candidate: a pool run per 7-pixel row costs far
    // more than the row, so the rows are sampled on this thread.
    for (unsigned int row = 0; row < side; ++row) {
        // Read from right to left, the product takes a window pixel to the photo the grid lies in
        // and from there to the photo being sampled.
        MobImageWarperWorker<float> job(image, window, toImage * fromWindow, row, true, true);
        job.run();
    }
    return window;
}

MobImage<float> ControlPointsMatcher::extractWindow(const MobImage<float>& image, double x, double y) const
{
    // The identity keeps the window in the image's own pixels, so this is a plain upright cut-out
    // around (x, y).
    return extractWindow(image, Eigen::Matrix3d::Identity(), Eigen::Vector2d(x, y));
}

double ControlPointsMatcher::correlate(const float* a, const float* b, int n)
{
    if (!a || !b || n <= 0)
        return -1.0;
    // The means are taken off first, so a change of brightness or contrast between photos does not
    // matter. For 1, 2, 3 against 10, 20, 30 the means are 2 and 20, cov is 20, va 2 and vb 200,
    // and 20 / sqrt(400) = 1.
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
    // A flat window has no covariance with anything and would lead to 0 / 0 below. It gets the
    // lowest correlation instead of a neutral 0, so that featureless areas do not win.
    if (std::abs(cov) < 2.220446049250313e-16)
        return -1.0;
    return cov / std::sqrt(va * vb);
}
