/*
 * Holds the scene that the dense stages work on and moves it into the frame of a reconstruction
 * box and back. BoxFrame saves the sparse bounding box and calls transformScene, which records
 * point positions and camera poses before changing them in place; its destructor runs restoreScene
 * and then puts the box back. The engine keeps one set of saved values, so transforms do not nest:
 * a second transformScene overwrites what is needed to undo the first. toBoxFrame applies the same
 * mapping to a single point, and cloudToWorld applies its inverse to a dense cloud.
 */
#include "VeskBramor/BramorEngine.h"

#include "DozuViD/Point.h"

#include <Eigen/Geometry>

BramorEngine::BramorEngine(VeskCore::Settings* settings, const CameraList& cameras,
                           const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud)
    : mSettings(settings), mCameras(cameras), mPointCloud(sparseCloud)
{
}

// The ready flag is set without looking at denseCloud, so runMeshing tests the pointer itself.
BramorEngine::BramorEngine(VeskCore::Settings* settings, const CameraList& cameras,
                           const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                           const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& denseCloud, bool fromSilhouette)
    : mSettings(settings), mCameras(cameras), mStereoPointCloud(denseCloud), mPointCloud(sparseCloud),
      mStereoPointCloudReady(true), mFromSilhouette(fromSilhouette)
{
}

BramorEngine::~BramorEngine()
{
    mSavedCameraProjections.clear();
    mSavedPointPositions.clear();
    mPointCloud = nullptr;
    mStereoPointCloud = nullptr;
    mCameras.clear();
}

void BramorEngine::transformScene(const Eigen::Vector3d& t, const Eigen::Vector4d& rotation)
{
    mSavedPointPositions.clear();
    if (mPointCloud) {
        for (const DozuViD::Point* p : mPointCloud->getPoints()) {
            // A null point still gets an entry, as null cameras do below, so index i of a saved
            // list keeps matching index i of the live one in restoreScene.
            const Eigen::MatrixXd& x = p ? p->getPosition() : Eigen::MatrixXd();
            mSavedPointPositions.push_back(x.size() >= 3 ? Eigen::Vector3d(x(0), x(1), x(2)) : Eigen::Vector3d::Zero());
        }
    }
    mSavedCameraProjections.clear();
    mSavedCameraRotations.clear();
    mSavedCameraTranslations.clear();
    for (const auto& camera : mCameras) {
        mSavedCameraProjections.push_back(camera ? camera->getProjectionMatrix() : Eigen::MatrixXd());
        mSavedCameraRotations.push_back(camera ? camera->getRotation() : Eigen::MatrixXd());
        mSavedCameraTranslations.push_back(camera ? camera->getTranslation() : Eigen::VectorXd());
    }
    if (mPointCloud) {
        // Translation comes first, for points and cameras alike, giving R (p + t). BoxFrame passes
        // t = -center and the negated angle, which matches toBoxFrame; swapping the steps would
        // give R p + t, a different frame.
        mPointCloud->translate(t.x(), t.y(), t.z(), true);
        mPointCloud->rotate(rotation(0), rotation(1), rotation(2), rotation(3), true);
    }
    for (const auto& camera : mCameras) {
        if (!camera)
            continue;
        camera->translate(t.x(), t.y(), t.z());
        camera->rotate(rotation(0), rotation(1), rotation(2), rotation(3));
    }
}

void BramorEngine::restoreScene()
{
    if (mPointCloud) {
        auto& points = mPointCloud->getPoints();
        for (std::size_t i = 0; i < points.size() && i < mSavedPointPositions.size(); ++i)
            if (points[i])
                points[i]->setPosition(mSavedPointPositions[i].x(), mSavedPointPositions[i].y(),
                                       mSavedPointPositions[i].z());
    }
    // The pose is restored from its rotation and translation, which gives
    // the projection matrix K [R | t] without deriving K again.
    for (std::size_t j = 0; j < mCameras.size() && j < mSavedCameraRotations.size(); ++j) {
        DozuViD::Camera* camera = mCameras[j].get();
        if (!camera || mSavedCameraRotations[j].size() != 9 || mSavedCameraTranslations[j].size() != 3)
            continue;
        camera->setRotation(mSavedCameraRotations[j]);
        camera->setTranslation(mSavedCameraTranslations[j]);
        // The comparison is exact: if rounding makes the recomposed matrix differ at all, the
        // saved matrix itself is set.
        if (camera->getProjectionMatrix() != mSavedCameraProjections[j])
            camera->setPose(mSavedCameraProjections[j]);
    }
}

Eigen::Vector3d BramorEngine::toBoxFrame(const VeskCore::OrientedBox& box, const Eigen::Vector3d& p)
{
    const Eigen::Vector3d axis = box.rotation.head<3>();
    const Eigen::Matrix3d R = Eigen::AngleAxisd(-box.rotation(3), axis.normalized()).toRotationMatrix();
    return R * (p - box.center);
}

void BramorEngine::cloudToWorld(VeskBramor::StereoPointCloud& cloud, const VeskCore::OrientedBox& box)
{
    // Undoes transformScene in reverse order. With center (1, 0, 0) and 90 degrees about z, box
    // point (1, 0, 0) turns to (0, 1, 0) and lands at (1, 1, 0).
    cloud.rotate(box.rotation(0), box.rotation(1), box.rotation(2), box.rotation(3));
    cloud.translate(box.center.x(), box.center.y(), box.center.z());
}

BramorEngine::BoxFrame::BoxFrame(BramorEngine& engine, const VeskCore::OrientedBox& box)
    : mEngine(engine), mHasCloud(engine.mPointCloud)
{
    if (mHasCloud)
        mSavedBox = engine.mPointCloud->getBoundingBox();
    const Eigen::Vector4d inverse(box.rotation(0), box.rotation(1), box.rotation(2), -box.rotation(3));
    engine.transformScene(-box.center, inverse);
    // box.size acts as a half extent: size (2, 1, 1) gives corners (-2, -1, -1) and (2, 1, 1).
    if (mHasCloud)
        engine.mPointCloud->getBoundingBox().setCorners(Eigen::Vector3d(-box.size), Eigen::Vector3d(box.size));
}

BramorEngine::BoxFrame::~BoxFrame()
{
    mEngine.restoreScene();
    if (mHasCloud && mEngine.mPointCloud)
        mEngine.mPointCloud->getBoundingBox() = mSavedBox;
}
