/*
 * Builds reproducible multi-view scenes for tests: cameras, 3-D points and the pixels that join
 * them, all drawn from one seeded stream per call. SynthesizeDataset places the cameras first,
 * then draws points and projects them into those cameras, and applies the optional world motion
 * last. SynthesizeNoise then disturbs a finished dataset in place with a generator of its own.
 * Because the draws come from one stream, adding, removing or reordering a draw changes what
 * follows it for the same seed.
 */
#include "support/SyntheticDataset.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskTest {

namespace {
constexpr double kPi = 3.141592653589793;
}

// --- draws -----------------------------------------------------------------

double SyntheticRandom::uniform()
{
    // Two statements fix which output is the high half; inside one expression the order of the two
    // calls would be unspecified.
    const double high = mRandom.next();
    const double low = mRandom.next();
    // The added 0.5 keeps the result off both ends: two zero outputs give 0.5 / 2^30, about
    // 4.7e-10, and two outputs of 32767 stay just below 1. gaussian() relies on this when it takes
    // the logarithm.
    return (high * 32768.0 + low + 0.5) / 1073741824.0;
}

// A fresh pair uses two uniform values and the next call uses none, even if uniform() was called
// in between. Since uniform() is at least 2^-31, r stays below about 6.56, which bounds the draws.
double SyntheticRandom::gaussian()
{
    if (mHaveSpare) {
        mHaveSpare = false;
        return mSpare;
    }
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double angle = 2.0 * kPi * uniform();
    mSpare = r * std::sin(angle);
    mHaveSpare = true;
    return r * std::cos(angle);
}

Eigen::Vector2d SyntheticRandom::gaussian2(double sigma)
{
    // Drawn into a local first, because the evaluation order of constructor arguments is
    // unspecified and x and y could otherwise swap between compilers.
    const double x = gaussian(sigma);
    return Eigen::Vector2d(x, gaussian(sigma));
}

Eigen::Vector3d SyntheticRandom::gaussian3(double sigma)
{
    const double x = gaussian(sigma);
    const double y = gaussian(sigma);
    return Eigen::Vector3d(x, y, gaussian(sigma));
}

Eigen::MatrixXd SyntheticRandom::gaussianMatrix(Eigen::Index rows, Eigen::Index cols, double sigma)
{
    Eigen::MatrixXd m(rows, cols);
    // Filled column by column, so from the same generator state a matrix with more columns starts
    // with the same values as a narrower one with equal rows.
    for (Eigen::Index j = 0; j < cols; ++j)
        for (Eigen::Index i = 0; i < rows; ++i)
            m(i, j) = gaussian(sigma);
    return m;
}

Eigen::Matrix3d SyntheticRandom::rotation(double maxAngle)
{
    // Independent Gaussian components favour no direction, so the normalised vector is uniform on
    // the sphere. A nearly zero vector has no reliable direction and is drawn again.
    Eigen::Vector3d axis = gaussian3(1.0);
    while (axis.norm() < 1e-9)
        axis = gaussian3(1.0);
    return Eigen::AngleAxisd(uniform(-maxAngle, maxAngle), axis.normalized()).toRotationMatrix();
}

Eigen::Matrix3d SyntheticRandom::smallRotation(double sigma)
{
    const Eigen::Vector3d w = gaussian3(sigma);
    // With sigma 0 the vector is zero and has no axis to normalise; the three draws are still used
    // up.
    if (w.norm() == 0.0)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix();
}

// --- geometry --------------------------------------------------------------

Eigen::Matrix3d rotationFromAngles(double ax, double ay, double az)
{
    return (Eigen::AngleAxisd(az, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(ay, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(ax, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

Eigen::Matrix3d intrinsicMatrix(double focal, double cx, double cy)
{
    Eigen::Matrix3d K;
    K << focal, 0.0, cx, 0.0, focal, cy, 0.0, 0.0, 1.0;
    return K;
}

Eigen::Matrix3d lookAtRotation(const Eigen::Vector3d& eye, const Eigen::Vector3d& target, const Eigen::Vector3d& up)
{
    // The target must differ from eye, and up must not be parallel to the viewing direction, or
    // the cross product vanishes. Example: eye (0, 0, -10), target the origin and up (0, 1, 0)
    // give z = (0, 0, 1), x = (-1, 0, 0), y = (0, -1, 0), so image y points down. y needs no
    // normalising, as z and x are perpendicular unit vectors.
    const Eigen::Vector3d z = (target - eye).normalized();
    const Eigen::Vector3d x = (-up).cross(z).normalized();
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    return R;
}

double rotationErrorDegrees(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    // Rounding can bring the trace slightly above 3 for equal rotations; without the clamp acos
    // would then return NaN instead of 0.
    const double c = std::max(-1.0, std::min(1.0, ((a.transpose() * b).trace() - 1.0) / 2.0));
    return std::acos(c) * 180.0 / kPi;
}

Eigen::Vector2d projectPoint(const Eigen::MatrixXd& P, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d x = P.leftCols<3>() * X + P.col(3);
    return x.head<2>() / x(2);
}

Eigen::MatrixXd projectPoints(const Eigen::MatrixXd& P, const Eigen::MatrixXd& X)
{
    Eigen::MatrixXd uv(2, X.cols());
    for (Eigen::Index i = 0; i < X.cols(); ++i)
        uv.col(i) = projectPoint(P, X.col(i));
    return uv;
}

Eigen::Matrix<double, 3, 4> SyntheticCamera::projection() const
{
    Eigen::Matrix<double, 3, 4> Rt;
    Rt << R, t;
    return K * Rt;
}

Eigen::Vector2d SyntheticCamera::project(const Eigen::Vector3d& X) const
{
    // The division does not look at the sign of the depth, so a point behind the camera also gets
    // a pixel; SynthesizeDataset tests the depth beforehand.
    const Eigen::Vector3d x = K * toCamera(X);
    return x.head<2>() / x(2);
}

bool SyntheticCamera::inImage(const Eigen::Vector2d& uv) const
{
    return uv.x() >= 0.0 && uv.y() >= 0.0 && uv.x() <= width && uv.y() <= height;
}

Eigen::Matrix3d fundamentalMatrix(const SyntheticCamera& a, const SyntheticCamera& b)
{
    // Relative pose x_b = R x_a + t, from eliminating X between the two camera equations. The
    // camera centres must differ: otherwise t and with it F are zero, and there is no norm to
    // divide by.
    const Eigen::Matrix3d R = b.R * a.R.transpose();
    const Eigen::Vector3d t = b.t - R * a.t;
    Eigen::Matrix3d tx;
    tx << 0.0, -t(2), t(1), t(2), 0.0, -t(0), -t(1), t(0), 0.0;
    Eigen::Matrix3d F = b.K.inverse().transpose() * tx * R * a.K.inverse();
    return F / F.norm();
}

// --- datasets --------------------------------------------------------------

void SyntheticDataset::move(const Eigen::Matrix3d& R, const Eigen::Vector3d& t)
{
    for (Eigen::Vector3d& X : points)
        X = R * X + t;
    for (Eigen::Vector3d& n : normals)
        n = R * n;
    for (SyntheticCamera& camera : cameras) {
        // R must be updated before t: from R_c X + t_c with X = R^T (X' - t), the new translation
        // is t_c - R_c R^T t, which uses the new rotation. The stored pixels therefore stay valid
        // untouched.
        camera.R = camera.R * R.transpose();
        camera.t -= camera.R * t;
    }
}

Eigen::MatrixXd SyntheticDataset::pointMatrix() const
{
    Eigen::MatrixXd X(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        X.col(static_cast<Eigen::Index>(i)) = points[i];
    return X;
}

std::vector<Eigen::MatrixXd> SyntheticDataset::projectionMatrices() const
{
    std::vector<Eigen::MatrixXd> out;
    for (const SyntheticCamera& c : cameras)
        out.emplace_back(c.projection());
    return out;
}

Eigen::MatrixXd SyntheticDataset::observationMatrix(int camera) const
{
    // NaN marks the points this camera has no observation of, so callers must test for it before
    // using a column.
    Eigen::MatrixXd uv =
        Eigen::MatrixXd::Constant(2, static_cast<Eigen::Index>(points.size()), std::numeric_limits<double>::quiet_NaN());
    for (const SyntheticObservation& o : observations)
        if (o.camera == camera)
            uv.col(o.point) = o.uv;
    return uv;
}

std::vector<Eigen::MatrixXd> SyntheticDataset::observationMatrices() const
{
    std::vector<Eigen::MatrixXd> out;
    for (std::size_t c = 0; c < cameras.size(); ++c)
        out.push_back(observationMatrix(static_cast<int>(c)));
    return out;
}

namespace {

void drawPoint(const SyntheticDatasetOptions& o, SyntheticRandom& draw, Eigen::Vector3d& X, Eigen::Vector3d& normal)
{
    if (o.pointShape == SyntheticPointShape::Cylinder) {
        const double a = 2.0 * kPi * draw.uniform();
        const double h = draw.uniform(-o.cylinderHalfHeight, o.cylinderHalfHeight);
        const double r = o.cylinderRadius + o.cylinderThickness * draw.uniform();
        // Same angle convention as the camera ring: angle 0 gives (0, 0, -1), facing the ring
        // camera at angle 0.
        normal = Eigen::Vector3d(std::sin(a), 0.0, -std::cos(a));
        X = o.pointCenter + r * normal + Eigen::Vector3d(0.0, h, 0.0);
        return;
    }
    for (int i = 0; i < 3; ++i)
        X(i) = o.pointCenter(i) + draw.uniform(-o.pointExtent(i), o.pointExtent(i));
    normal.setZero();
}

} // namespace

SyntheticDataset SynthesizeDataset(const SyntheticDatasetOptions& o)
{
    SyntheticRandom draw(o.seed);
    SyntheticDataset d;

    // The world motion is drawn first, so that the layout's draws do not
    // depend on it, and applied last.
    Eigen::Matrix3d worldR = Eigen::Matrix3d::Identity();
    Eigen::Vector3d worldT = Eigen::Vector3d::Zero();
    // If either limit is set both parts are drawn; the one whose limit is 0 comes out as the
    // identity or zero.
    const bool moved = o.worldRotation > 0.0 || o.worldTranslation > 0.0;
    if (moved) {
        worldR = draw.rotation(o.worldRotation);
        for (int i = 0; i < 3; ++i)
            worldT(i) = draw.uniform(-o.worldTranslation, o.worldTranslation);
    }

    const Eigen::Vector3d up(0.0, 1.0, 0.0);
    // At least one column avoids a division by zero, and the row count is rounded up: 6 cameras in
    // 5 columns give (6 + 4) / 5 = 2 rows.
    const int columns = std::max(o.gridColumns, 1);
    const int rows = (o.numCameras + columns - 1) / columns;
    for (int c = 0; c < o.numCameras && o.cameraLayout == SyntheticCameraLayout::Grid; ++c) {
        // With 6 cameras, 5 columns and spacing 1, camera 5 is in column 0 of row 1 and stands at
        // x = -2, z = 0.5.
        double x = o.gridSpacing * ((c % columns) - 0.5 * (columns - 1));
        double z = o.gridSpacing * ((c / columns) - 0.5 * (rows - 1));
        // In the grid this jitter is a distance in world units, whereas the ring adds it to an
        // angle in radians.
        if (o.cameraAngleJitter > 0.0) {
            x += draw.uniform(-o.cameraAngleJitter, o.cameraAngleJitter);
            z += draw.uniform(-o.cameraAngleJitter, o.cameraAngleJitter);
        }
        double h = o.gridHeight;
        if (o.cameraHeightJitter > 0.0)
            h += draw.uniform(-o.cameraHeightJitter, o.cameraHeightJitter);
        const Eigen::Vector3d eye(x, h, z);
        Eigen::Vector3d target(x, 0.0, z);
        if (o.targetJitter > 0.0)
            for (int i = 0; i < 3; ++i)
                target(i) += draw.uniform(-o.targetJitter, o.targetJitter);
        SyntheticCamera camera;
        const double f =
            o.focalLengths.empty() ? o.focalLength : o.focalLengths[static_cast<std::size_t>(c) % o.focalLengths.size()];
        camera.K = intrinsicMatrix(f, 0.5 * o.width, 0.5 * o.height);
        camera.width = o.width;
        camera.height = o.height;
        // The view runs along -y, so the world's y axis cannot serve as up here; +z takes its
        // place.
        camera.R = lookAtRotation(eye, target, Eigen::Vector3d(0.0, 0.0, 1.0));
        camera.t = -camera.R * eye;
        d.cameras.push_back(camera);
    }
    for (int c = 0; c < o.numCameras && o.cameraLayout == SyntheticCameraLayout::Ring; ++c) {
        // With a step of 0.2 and 4 cameras the angles are -0.3, -0.1, 0.1 and 0.3.
        double a = o.cameraAngleStep == 0.0 ? 2.0 * kPi * c / o.numCameras
                                            : o.cameraAngleStep * (c - 0.5 * (o.numCameras - 1));
        if (o.cameraAngleJitter > 0.0)
            a += draw.uniform(-o.cameraAngleJitter, o.cameraAngleJitter);
        double h = o.cameraHeightWave * std::sin(3.0 * a);
        if (o.cameraHeightJitter > 0.0)
            h += draw.uniform(-o.cameraHeightJitter, o.cameraHeightJitter);
        const Eigen::Vector3d eye(o.cameraDistance * std::sin(a), h, -o.cameraDistance * std::cos(a));
        Eigen::Vector3d target = Eigen::Vector3d::Zero();
        if (o.targetJitter > 0.0)
            for (int i = 0; i < 3; ++i)
                target(i) = draw.uniform(-o.targetJitter, o.targetJitter);

        SyntheticCamera camera;
        const double f =
            o.focalLengths.empty() ? o.focalLength : o.focalLengths[static_cast<std::size_t>(c) % o.focalLengths.size()];
        camera.K = intrinsicMatrix(f, 0.5 * o.width, 0.5 * o.height);
        camera.width = o.width;
        camera.height = o.height;
        camera.R = lookAtRotation(eye, target, up);
        camera.t = -camera.R * eye;
        d.cameras.push_back(camera);
    }

    const double cosMaxView = std::cos(o.maxViewAngle);
    std::vector<SyntheticObservation> seen;
    for (int p = 0; p < o.numPoints; ++p) {
        // A point that fails all 100 attempts is left out, so the dataset can hold fewer than
        // numPoints points.
        for (int attempt = 0; attempt < 100; ++attempt) {
            Eigen::Vector3d X, normal;
            drawPoint(o, draw, X, normal);
            // The index the point gets if accepted. Rejected attempts add nothing to the dataset,
            // so indices stay without gaps.
            const int index = static_cast<int>(d.points.size());
            seen.clear();
            for (int c = 0; c < o.numCameras; ++c) {
                const SyntheticCamera& camera = d.cameras[static_cast<std::size_t>(c)];
                if (camera.toCamera(X).z() <= 0.0)
                    continue;
                // This limit needs the normals of a Cylinder. Box normals are zero, so the product
                // is 0 and no camera passes for a limit below 90 degrees.
                if (o.maxViewAngle > 0.0 && normal.dot((camera.center() - X).normalized()) < cosMaxView)
                    continue;
                SyntheticObservation obs;
                obs.camera = c;
                obs.point = index;
                // A custom projection is given the camera and point as they are before the world
                // motion.
                obs.uv = o.project ? o.project(camera, c, X) : camera.project(X);
                if (o.onlyInImage && !camera.inImage(obs.uv))
                    continue;
                seen.push_back(obs);
            }
            if (static_cast<int>(seen.size()) < o.minViews)
                continue;
            d.points.push_back(X);
            d.normals.push_back(normal);
            d.observations.insert(d.observations.end(), seen.begin(), seen.end());
            break;
        }
    }
    if (moved)
        d.move(worldR, worldT);
    return d;
}

void SynthesizeNoise(const SyntheticNoiseOptions& o, SyntheticDataset* d)
{
    SyntheticRandom draw(o.seed);
    // A negative count must be raised to 0 before the cast, or it would become a huge index and
    // skip all cameras.
    for (std::size_t c = static_cast<std::size_t>(std::max(0, o.fixedCameras)); c < d->cameras.size(); ++c) {
        SyntheticCamera& camera = d->cameras[c];
        // The turn is applied in the camera's frame and t is kept, so the centre moves too, at an
        // unchanged distance from the world origin.
        if (o.cameraRotationSigma > 0.0)
            camera.R = draw.smallRotation(o.cameraRotationSigma) * camera.R;
        if (o.cameraTranslationSigma > 0.0)
            camera.t += draw.gaussian3(o.cameraTranslationSigma);
    }
    // The pixels are not projected again: they remain those of the undisturbed scene, plus the
    // noise added below.
    if (o.pointSigma > 0.0)
        for (Eigen::Vector3d& X : d->points)
            X += draw.gaussian3(o.pointSigma);
    for (std::size_t i = 0; i < d->observations.size(); ++i) {
        Eigen::Vector2d& uv = d->observations[i].uv;
        if (o.pixelSigma > 0.0)
            uv += draw.gaussian2(o.pixelSigma);
        // The outlier shift comes on top of the Gaussian noise, and with a fraction of 0 no value
        // is drawn.
        if (o.outlierFraction > 0.0 && draw.uniform() < o.outlierFraction) {
            const double length = draw.uniform(o.outlierMin, o.outlierMax);
            const double angle = 2.0 * kPi * draw.uniform();
            uv += length * Eigen::Vector2d(std::cos(angle), std::sin(angle));
            // Appended without clearing, so the list is in increasing order if it was empty before
            // the call.
            d->outliers.push_back(static_cast<int>(i));
        }
    }
}

} // namespace VeskTest
