#include "Commands/WorldTransformationCommand.h"
#include "Workspace/UpAxis.h"

#include "Commands/CommandSupport.h"

#include <cmath>

#include <Eigen/Geometry>

#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/SceneLevelling.h"

namespace {

Eigen::Matrix3d eulerMatrix(const std::vector<double>& degrees)
{
    const double k = M_PI / 180.0;
    return (Eigen::AngleAxisd(degrees[0] * k, Eigen::Vector3d::UnitX()) *
            Eigen::AngleAxisd(degrees[1] * k, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(degrees[2] * k, Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

Eigen::Quaterniond quaternion(const std::vector<double>& xyzw)
{
    if (xyzw.size() < 4)
        return Eigen::Quaterniond::Identity();
    return Eigen::Quaterniond(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
}

std::vector<double> components(const Eigen::Quaterniond& q) { return {q.x(), q.y(), q.z(), q.w()}; }

} // namespace

WorldTransformationCommand::WorldTransformationCommand(const QString& text, const std::vector<double>& translation,
                                                       const std::vector<double>& eulerAngles, double scale,
                                                       int referenceMode, bool withVisibilityOnly)
    : mWithVisibilityOnly(withVisibilityOnly), mTranslationScaled(true), mReferenceMode(referenceMode)
{
    setText(text);
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    M.topLeftCorner<3, 3>() = eulerMatrix(eulerAngles) / (1.0 / scale);
    M.block<3, 1>(0, 3) = Eigen::Vector3d(translation[0], translation[1], translation[2]);
    setTransformation(M, 1.0 / scale);
}

WorldTransformationCommand::WorldTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix,
                                                       double factor, int referenceMode, bool withVisibilityOnly)
    : mWithVisibilityOnly(withVisibilityOnly), mTranslationScaled(false), mReferenceMode(referenceMode)
{
    setText(text);
    setTransformation(matrix, factor);
}

WorldTransformationCommand::~WorldTransformationCommand() = default;

void WorldTransformationCommand::decompose(const Eigen::Matrix4d& M, double x, Eigen::Matrix3d& rotation,
                                           std::vector<double>& translation, std::vector<double>& eulerAngles,
                                           double& scale)
{
    rotation = x * M.topLeftCorner<3, 3>();
    translation = {M(0, 3), M(1, 3), M(2, 3)};
    const Eigen::Matrix3d& m = rotation;
    const double beta = std::asin(std::max(-1.0, std::min(1.0, m(0, 2))));
    double alpha, gamma;
    if (beta < M_PI / 2 && beta > -M_PI / 2) {
        alpha = std::atan2(-m(1, 2), m(2, 2));
        gamma = std::atan2(-m(0, 1), m(0, 0));
    } else if (beta >= M_PI / 2) {
        gamma = 0.0;
        alpha = std::atan2(m(1, 0), m(1, 1));
    } else {
        gamma = 0.0;
        alpha = -std::atan2(m(1, 0), m(1, 1));
    }
    const double k = 180.0 / M_PI;
    eulerAngles = {alpha * k, beta * k, gamma * k};
    scale = 1.0 / x;
}

void WorldTransformationCommand::moveBoxAndKeyPoints(WorkspaceDocument& document,
                                                     const std::vector<double>& translation,
                                                     const std::vector<double>& eulerAngles, double scale,
                                                     bool inverse)
{
    const Eigen::Vector3d t = translation.size() == 3 ? Eigen::Vector3d(translation[0], translation[1], translation[2])
                                                      : Eigen::Vector3d::Zero();
    const Eigen::Vector3d r = eulerAngles.size() == 3 ? Eigen::Vector3d(eulerAngles[0], eulerAngles[1], eulerAngles[2])
                                                      : Eigen::Vector3d::Zero();
    const Eigen::Vector3d s = Eigen::Vector3d::Constant(scale);
    const WorkspaceBox box = document.workspaceBox();
    document.setWorkspaceBox(inverse ? box.inverseTransformed(t, r, s) : box.transformed(t, r, s));
    const QVector<CameraKeyPoint> points = document.cameraKeyPoints();
    document.setCameraKeyPoints(inverse ? inverseTransformedKeyPoints(points, t, r, s)
                                        : transformedKeyPoints(points, t, r, s));
}

void WorldTransformationCommand::setTransformation(const Eigen::Matrix4d& M, double x)
{
    decompose(M, x, mRotationMatrix, mTranslation, mEulerAngles, mScale);
}

std::vector<double> WorldTransformationCommand::appliedTranslation() const
{
    const double f = mTranslationScaled ? mScale : 1.0;
    return {f * mTranslation[0], f * mTranslation[1], f * mTranslation[2]};
}

void WorldTransformationCommand::redo()
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    {
        const Eigen::Vector3d t = d->renderingReferenceTranslation();
        mSavedReferenceTranslation = {t(0), t(1), t(2)};
    }
    mSavedReferenceScale = d->renderingReferenceScale();
    {
        const Eigen::Vector4d q = d->renderingReferenceRotation();
        mSavedReferenceRotation = {q(0), q(1), q(2), q(3)};
    }
    const std::vector<double> applied = appliedTranslation();
    const Eigen::Vector3d T(applied[0], applied[1], applied[2]);
    const Eigen::Vector3d tau(d->renderingReferenceTranslation());
    const double ds = mSavedReferenceScale;
    const Eigen::Quaterniond Q = quaternion(mSavedReferenceRotation);
    const Eigen::Matrix3d R = mRotationMatrix;

    if (mReferenceMode == Compensate) {
        // A point drawn at ds Q p + tau is drawn there again once it moved to
        // s R p + T.
        const Eigen::Quaterniond q(Eigen::Matrix3d(Q.toRotationMatrix() * R.transpose()));
        const Eigen::Vector3d t2 = tau - (ds / mScale) * (q * T);
        d->setRenderingReferenceSystem({t2(0), t2(1), t2(2)}, ds / mScale, components(q));
    } else if (mReferenceMode == ReferenceOnly) {
        const Eigen::Quaterniond q = Eigen::Quaterniond(Eigen::Matrix3d(Q.toRotationMatrix() * R)).normalized();
        const Eigen::Vector3d t2 = tau + ds * (Q * T);
        d->setRenderingReferenceSystem({t2(0), t2(1), t2(2)}, mScale * ds, components(q));
    }
    if (mReferenceMode != ReferenceOnly) {
        d->transformWorld(applied, mEulerAngles, mScale, mWithVisibilityOnly);
        moveBoxAndKeyPoints(*d, applied, mEulerAngles, mScale, false);
    }
    if (mReferenceMode == FitUpAxis) {
        alignToUpVector(*d, upAxis(d->context().settings()), Eigen::Vector3d::UnitY(), true);
    }
}

void WorldTransformationCommand::undo()
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    if (mReferenceMode != Keep)
        d->setRenderingReferenceSystem(mSavedReferenceTranslation, mSavedReferenceScale, mSavedReferenceRotation);
    if (mReferenceMode == ReferenceOnly)
        return;
    const std::vector<double> applied = appliedTranslation();
    d->transformWorld(applied, mEulerAngles, mScale, mWithVisibilityOnly, true);
    moveBoxAndKeyPoints(*d, applied, mEulerAngles, mScale, true);
}
