#pragma once
// One photograph as the engines see it: image file and size, the shared
// calibration, the pose (R, t) with P = K [R | t], its centre and the inverse
// of K R, the observations of sparse points, a photo-geometry and an
// undistorted-geometry mask, the keypoints (owned), neighbours for dense
// matching and two integer identities.
#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/CameraCalibration.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
}
namespace VeskCore {
class Settings;
}
namespace VeskCore {
template <>
Object* makeAndLoad<DozuViD::Camera>(InStream& stream);
} // namespace VeskCore

namespace DozuViD {

class FeaturePointFrame;
class Point;
class UndistortImage;

class Camera : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(Camera)
public:
    struct LoadingTag {};
    using Observation = std::pair<Point*, Eigen::Vector2d>;
    using PointList = std::list<Observation>;

    // A new camera takes the next id of the camera counter.
    Camera();
    // Used by the factory only: id -1, load fills the rest.
    explicit Camera(LoadingTag);
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    ~Camera() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // Identity.
    std::int32_t getId() const { return mId; }
    void setId(std::int32_t id) { mId = id; }
    void assignNewId();
    std::int32_t getIndex() const { return mIndex; }
    void setIndex(std::int32_t index) { mIndex = index; }

    // Calibration.
    VeskCore::Pointer0<CameraCalibration> getCalibration() const { return mCalibration; }
    void setCalibration(const VeskCore::Pointer0<CameraCalibration>& calibration);
    // Zero matrix, with a warning, without a calibration.
    Eigen::MatrixXd getK() const;

    // Image. The photo is decoded in-process (JPEG, PNG, BMP, PNM); while the
    // image is valid the camera keeps a read handle on the file. A photo
    // that does not decode logs the decoder's reason, or puts it into
    // problem when given one (for callers with a line of their own).
    bool loadImage(const std::string& path, std::string* problem = nullptr);
    bool loadImage(const std::wstring& path);
    bool setImagePath(const std::string& path, std::uint32_t width, std::uint32_t height);
    bool setImagePath(const std::wstring& path, std::uint32_t width, std::uint32_t height);
    bool loadImageAndCreateThumbnail(const std::string& path, const std::string& thumbnailPath, int thumbnailWidth,
                                     int thumbnailHeight);
    bool loadImageAndCreateThumbnail(const std::wstring& path, const std::string& thumbnailPath, int thumbnailWidth,
                                     int thumbnailHeight);
    bool createThumbnail(const std::string& thumbnailPath, int thumbnailWidth, int thumbnailHeight);
    bool isImageValid() const { return mImageValid; }
    std::string getImagePath() const { return mImagePath; }
    std::uint32_t getWidth() const { return mWidth; }
    std::uint32_t getHeight() const { return mHeight; }
    float getImageRotation() const { return mImageRotation; }
    void setImageRotation(float radians) { mImageRotation = radians; }
    bool isUndistortionPending() const { return mUndistortionPending; }
    void setUndistortionPending(bool pending) { mUndistortionPending = pending; }
    // Whether the camera holds an open read handle on its photo.
    bool hasOpenImageFile() const { return mImageFile >= 0; }

    // Undistorted working images (include DozuViD/MultiMatch/UndistortImage.h);
    // null unless the photo is valid and the camera has a calibration. The
    // settings form uses the folder of Workspace/TempPath.
    VeskCore::Pointer0<UndistortImage> createUndistortedImage(const std::string& folder, unsigned int width,
                                                              unsigned int height, int mode, bool fillMasked,
                                                              int interpolation);
    VeskCore::Pointer0<UndistortImage> createUndistortedImage(const std::string& folder, unsigned int maxResolution,
                                                              int mode, bool fillMasked, int interpolation);
    VeskCore::Pointer0<UndistortImage> createUndistortedImage(const VeskCore::Settings* settings,
                                                              unsigned int maxResolution, int mode, bool fillMasked,
                                                              int interpolation);

    // Colours (0 to 255, -1 where none) of 3 x N points from the undistorted
    // colour image of the photo; points behind the camera get none.
    Eigen::MatrixXf sampleColors(const Eigen::MatrixXd& points, const VeskCore::Settings* settings, bool bilinear,
                                 double scale, int radius);
    Eigen::MatrixXf sampleColors(const Eigen::MatrixXf& points, const VeskCore::Settings* settings, bool bilinear,
                                 double scale, int radius);
    // The colour of a 5-tap Gaussian blur of the image and the detail, the
    // unblurred colour minus it.
    void sampleColorsAndDetail(const Eigen::MatrixXd& points, const VeskCore::Settings* settings,
                               Eigen::MatrixXf& detail, Eigen::MatrixXf& colors, bool bilinear, double scale,
                               float sigma, bool skipUndefined);

    // Observations.
    PointList& getPoints() { return mPoints; }
    const PointList& getPoints() const { return mPoints; }
    bool isOriented() const { return !mPoints.empty(); }
    void addPoint(Point* point);
    void addPoint(Point* point, const Eigen::Vector2d& position);
    void removePoint(Point* point);
    void clearPoints() { mPoints.clear(); }

    // Masks.
    const VeskCore::BitArray2d& getMask() const { return mMask; }
    void setMask(const VeskCore::BitArray2d& mask) { mMask = mask; }
    bool hasMask() const;
    const VeskCore::BitArray2d& getUndistortedMask() const { return mUndistortedMask; }
    void setUndistortedMask(const VeskCore::BitArray2d& mask) { mUndistortedMask = mask; }
    bool hasUndistortedMask() const;

    // Keypoints (owned), neighbours, cameras sharing points.
    std::vector<FeaturePointFrame*>& getFeaturePoints() { return mFeaturePoints; }
    const std::vector<FeaturePointFrame*>& getFeaturePoints() const { return mFeaturePoints; }
    std::vector<Camera*>& getNeighbors() { return mNeighbors; }
    const std::vector<Camera*>& getNeighbors() const { return mNeighbors; }
    void addNeighbor(Camera* camera) { mNeighbors.push_back(camera); }
    bool hasNeighbors() const { return !mNeighbors.empty(); }
    void addConnectedCamera(Camera* camera) { mConnectedCameras.insert(camera); }
    void addCovisibleCamera(Camera* camera) { addConnectedCamera(camera); }
    void clearConnectedCameras() { mConnectedCameras.clear(); }
    bool isConnectedTo(Camera* camera) const { return mConnectedCameras.count(camera) != 0; }
    bool sharesPointsWith(Camera* camera) const { return isConnectedTo(camera); }
    bool sharesTracksWith(Camera* camera) const { return isConnectedTo(camera); }
    std::vector<Camera*>& getBubbleViewSiblings() { return mBubbleViewSiblings; }
    bool hasBubbleViewSiblings() const { return !mBubbleViewSiblings.empty(); }

    // Geometry.
    const Eigen::MatrixXd& getRotation() const { return mR; }
    const Eigen::VectorXd& getTranslation() const { return mT; }
    const Eigen::MatrixXd& getProjectionMatrix() const { return mP; }
    const Eigen::VectorXd& getCenter() const { return mCenter; }
    const Eigen::MatrixXd& getInverseKR() const { return mInverseKR; }
    void setRotation(const Eigen::MatrixXd& R);
    void setTranslation(const Eigen::VectorXd& t);
    // Derives K, R and t; with a calibration the shared K changes and every
    // camera of that calibration gets its P and inverse K R recomputed.
    void setProjectionMatrix(const Eigen::MatrixXd& P);
    // [R | t] = K^-1 P with the calibration's K.
    void setCalibratedProjectionMatrix(const Eigen::MatrixXd& P);
    void setPose(const Eigen::MatrixXd& P) { setCalibratedProjectionMatrix(P); }
    // Recomputes P and the inverse of K R from R, t and the current K.
    void refreshProjection();
    void translate(double dx, double dy, double dz);
    void scale(double sx, double sy, double sz);
    void rotate(double ax, double ay, double az, double angle);
    void rotateAboutPoint(double cx, double cy, double cz, double ax, double ay, double az, double angle);
    void rotateAroundPoint(double cx, double cy, double cz, double ax, double ay, double az, double angle)
    {
        rotateAboutPoint(cx, cy, cz, ax, ay, az, angle);
    }
    void applyTransform(const Eigen::MatrixXd& T);
    void transform(const Eigen::MatrixXd& T) { applyTransform(T); }
    // Projects X; true when in front, inside the frame less one pixel and
    // inside the masks (photo geometry too when distort).
    bool projectPoint(const Eigen::Vector3d& X, Eigen::Vector2d& out, bool distort) const;
    bool projectPoint(const Eigen::MatrixXd& X, Eigen::MatrixXd& out, bool distort) const;

private:
    friend class ReconstructionCopy;
    void updateDerived(bool withProjection);
    void openImageFile();
    void closeImageFile();
    void readExifOrientation();
    std::int64_t streamingSize(const std::string& version, std::int64_t pathBytes) const;

    VeskCore::Pointer0<CameraCalibration> mCalibration;
    PointList mPoints;
    std::string mImagePath;
    bool mImageValid;
    // Cleared by the views' depth-map workers side by side.
    std::atomic<bool> mUndistortionPending;
    std::uint32_t mWidth;
    std::uint32_t mHeight;
    int mImageFile;
    float mImageRotation;
    Eigen::MatrixXd mR;
    Eigen::VectorXd mT;
    Eigen::MatrixXd mP;
    Eigen::VectorXd mCenter;
    Eigen::MatrixXd mInverseKR;
    VeskCore::BitArray2d mMask;
    VeskCore::BitArray2d mUndistortedMask;
    std::vector<FeaturePointFrame*> mFeaturePoints;
    std::int32_t mIndex;
    std::int32_t mId;
    std::set<Camera*> mConnectedCameras;
    std::vector<Camera*> mNeighbors;
    std::vector<Camera*> mBubbleViewSiblings;

    // Link-time state of a load.
    std::uint32_t mLoadedCalibrationId = 0;
    bool mLoadedNeighbors = false;
    bool mLoadedPositions = true;
};

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::Camera, DozuViD_Camera)
