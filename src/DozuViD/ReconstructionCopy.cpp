/*
 * Copies a reconstruction in an order that matters: cameras, links between cameras, points with
 * their keypoints, the cameras' observations and keypoints, and last the links between keypoints.
 * The early steps fill maps from original to copy, and the later ones look up their targets there,
 * dropping what isn't found. Keypoints are reached from points and from cameras, and their map
 * makes both sides share one copy.
 */
#include "DozuViD/ReconstructionCopy.h"

#include <cstring>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"

namespace DozuViD {

// With a null cloud no point is mapped, so the cameras get no observations and their keypoints no
// point. The list must not repeat a camera: the later copy would replace the earlier one in the
// map and collect the links twice.
ReconstructionCopy::ReconstructionCopy(const std::vector<Camera*>& cameras, const PointCloud* cloud)
{
    for (Camera* original : cameras) {
        if (!original) {
            // Null entries keep their place, so an index into cameras() means the same as in the
            // list given.
            mCameras.emplace_back(nullptr);
            continue;
        }
        const Camera& from = *original;
        Camera* to = new Camera(Camera::LoadingTag{});
        mCameras.emplace_back(to);
        mCameraCopies[original] = to;
        // Only the base class part is assigned as a whole. The camera's own members are copied one
        // by one below, so a member added to Camera needs a line here too.
        static_cast<VeskCore::Object&>(*to) = from;
        if (from.mCalibration) {
            // The reference is to the map entry, which is null the first time a calibration is
            // seen. The first camera fills it, and later cameras with the same calibration find
            // that copy.
            VeskCore::Pointer0<CameraCalibration>& calibration = mCalibrationCopies[from.mCalibration.get()];
            if (!calibration)
                calibration = new CameraCalibration(*from.mCalibration);
            to->mCalibration = calibration;
        }
        if (to->mCalibration)
            to->mCalibration->attachCamera(to);
        to->mImagePath = from.mImagePath;
        to->mImageValid = from.mImageValid;
        to->mUndistortionPending = from.mUndistortionPending.load();
        to->mWidth = from.mWidth;
        to->mHeight = from.mHeight;
        if (from.hasOpenImageFile())
            to->openImageFile();
        to->mImageRotation = from.mImageRotation;
        to->mR = from.mR;
        to->mT = from.mT;
        to->mP = from.mP;
        to->mCenter = from.mCenter;
        to->mInverseKR = from.mInverseKR;
        to->mMask = from.mMask;
        to->mUndistortedMask = from.mUndistortedMask;
        to->mIndex = from.mIndex;
        to->mId = from.mId;
        to->mLoadedCalibrationId = from.mLoadedCalibrationId;
        to->mLoadedNeighbors = from.mLoadedNeighbors;
        to->mLoadedPositions = from.mLoadedPositions;
    }
    // A separate loop, because a camera can refer to one that comes later in the list and had no
    // copy yet in the first loop.
    for (Camera* original : cameras) {
        if (!original)
            continue;
        Camera* to = mCameraCopies.at(original);
        for (Camera* camera : original->mConnectedCameras)
            if (Camera* copy = mapped(camera))
                to->mConnectedCameras.insert(copy);
        // A null neighbour is kept as null; a neighbour outside the copy is dropped.
        for (Camera* camera : original->mNeighbors)
            if (!camera || mapped(camera))
                to->mNeighbors.push_back(mapped(camera));
        for (Camera* camera : original->mBubbleViewSiblings)
            if (Camera* copy = mapped(camera))
                to->mBubbleViewSiblings.push_back(copy);
    }

    if (cloud) {
        PointCloud* to = new PointCloud(PointCloud::LoadingTag{});
        mCloud = to;
        static_cast<VeskCore::Object&>(*to) = *cloud;
        to->getBoundingBox() = cloud->getBoundingBox();
        to->mReprojectionError = cloud->mReprojectionError;
        to->mMeanPointRadius = cloud->mMeanPointRadius;
        std::vector<Point*> points;
        points.reserve(cloud->size());
        for (Point* original : cloud->getPoints()) {
            if (!original) {
                // Null points keep their place too, so point indices stay the same in the copy.
                points.push_back(nullptr);
                continue;
            }
            // Copies all but the keypoints; the cameras follow.
            Point* copy = new Point(*original);
            mPointCopies[original] = copy;
            points.push_back(copy);
            // The copied point still lists the original cameras, so this list and the observations
            // are emptied and rebuilt with the copied cameras.
            copy->getCameras().clear();
            for (Camera* camera : original->getCameras())
                if (Camera* c = mapped(camera))
                    copy->addCamera(c);
            copy->clearObservations();
            for (const auto& observation : original->getObservations())
                if (Camera* c = mapped(observation.first))
                    copy->getObservations().emplace(c, observation.second);
            // A keypoint is left out of the point when its camera is null or not copied.
            for (FeaturePointFrame* keypoint : original->getFeaturePoints())
                if (keypoint && mapped(keypoint->getCamera()))
                    copy->getFeaturePoints().push_back(copyKeypoint(*keypoint, mapped(keypoint->getCamera()), copy));
        }
        to->setPoints(points);
    }

    // Has to follow the points, since observations and keypoints are resolved through
    // mPointCopies.
    for (Camera* original : cameras) {
        if (!original)
            continue;
        Camera* to = mCameraCopies.at(original);
        for (const Camera::Observation& observation : original->mPoints) {
            const auto point = mPointCopies.find(observation.first);
            if (point != mPointCopies.end())
                to->mPoints.emplace_back(point->second, observation.second);
        }
        // Unlike the points' lists above, this one keeps every entry, null ones included, so
        // keypoint indices within a camera hold.
        for (FeaturePointFrame* keypoint : original->mFeaturePoints) {
            if (!keypoint) {
                to->mFeaturePoints.push_back(nullptr);
                continue;
            }
            const auto point = mPointCopies.find(keypoint->getPoint());
            to->mFeaturePoints.push_back(
                copyKeypoint(*keypoint, mapped(keypoint->getCamera()), point == mPointCopies.end() ? nullptr : point->second));
        }
    }
    linkConjugates();
}

Camera* ReconstructionCopy::copyOf(const Camera* original) const
{
    const auto found = mCameraCopies.find(original);
    return found == mCameraCopies.end() ? nullptr : found->second;
}

Camera* ReconstructionCopy::mapped(Camera* original) const { return copyOf(original); }

// The first call for a keypoint makes the copy and fixes its camera and point; later calls return
// that copy and ignore the other arguments. This is how a keypoint listed by a point and by a
// camera stays one object.
FeaturePointFrame* ReconstructionCopy::copyKeypoint(const FeaturePointFrame& from, Camera* camera, Point* point)
{
    const auto copied = mKeypointCopies.find(&from);
    if (copied != mKeypointCopies.end())
        return copied->second;
    auto* to = new FeaturePointFrame(nullptr, from.mX, from.mY, from.mScale, from.mOrientation, from.mDescriptor,
                                     from.mResponse, from.mValid, from.mLabel);
    to->mCamera = camera;
    to->mPoint = point;
    to->mProcessed = from.mProcessed;
    to->mVisited = from.mVisited;
    to->mCameraId = from.mCameraId;
    to->mSerial = from.mSerial;
    // An original without a descriptor gives a copy without buffers; otherwise the 16 signature
    // bytes are copied if there are any.
    if (!from.mDescriptor)
        to->releaseBuffers();
    else if (from.mSignature)
        std::memcpy(to->mSignature, from.mSignature, 16);
    mKeypointCopies[&from] = to;
    return to;
}

// Runs last, when every keypoint copy exists. Each copy gets its links from its own original's
// list, so a link held on one side only stays that way.
void ReconstructionCopy::linkConjugates()
{
    for (const auto& pair : mKeypointCopies)
        for (FeaturePointFrame* conjugate : pair.first->mConjugates) {
            const auto found = mKeypointCopies.find(conjugate);
            if (found != mKeypointCopies.end())
                pair.second->mConjugates.push_back(found->second);
        }
}

} // namespace DozuViD
