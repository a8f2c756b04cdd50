#pragma once
// Intrinsic calibration of one camera body, lens and image size: K with its
// inverse kept beside it, five distortion coefficients (k1, k2, p1, p2, k3),
// descriptive texts, sizes, the statistics of the run that produced it and
// the flags that tell bundle adjustment what it may refine. Cameras share a
// calibration through counted pointers.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class CameraCalibration;
}
namespace VeskCore {
// The factory builds calibrations with the loading constructor.
template <>
Object* makeAndLoad<DozuViD::CameraCalibration>(InStream& stream);
} // namespace VeskCore

namespace DozuViD {

class Camera;

class CameraCalibration : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(CameraCalibration)
public:
    struct LoadingTag {};

    CameraCalibration();
    // Used by the factory only; load fills the members.
    explicit CameraCalibration(LoadingTag);
    CameraCalibration(const CameraCalibration&) = default;
    CameraCalibration& operator=(const CameraCalibration&) = default;
    ~CameraCalibration() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    const Eigen::MatrixXd& getK() const { return mK; }
    const Eigen::MatrixXd& getKInverse() const { return mKInverse; }
    const Eigen::VectorXd& getDistortion() const { return mDistortion; }
    // Ignored, with a warning, unless 3 x 3.
    void setK(const Eigen::MatrixXd& K);

    Eigen::Vector2d getFocals() const;
    void setFocals(double fx, double fy);
    void setFocals(const Eigen::Vector2d& f) { setFocals(f(0), f(1)); }
    Eigen::Vector2d getPrincipalPoint() const;
    void setPrincipalPoint(double cx, double cy);
    void setPrincipalPoint(const Eigen::Vector2d& c) { setPrincipalPoint(c(0), c(1)); }
    double getSkew() const { return mK(0, 1); }
    void setSkew(double skew);
    void setDistortion(double k1, double k2, double p1, double p2, double k3);

    const std::string& getCameraMaker() const { return mCameraMaker; }
    void setCameraMaker(const std::string& text) { mCameraMaker = text; }
    const std::string& getCameraModel() const { return mCameraModel; }
    void setCameraModel(const std::string& text) { mCameraModel = text; }
    const std::string& getLens() const { return mLens; }
    void setLens(const std::string& text) { mLens = text; }

    std::int32_t getWidth() const { return mWidth; }
    void setWidth(std::int32_t width) { mWidth = width; }
    std::int32_t getHeight() const { return mHeight; }
    void setHeight(std::int32_t height) { mHeight = height; }
    std::int32_t getExifWidth() const { return mExifWidth; }
    void setExifWidth(std::int32_t width) { mExifWidth = width; }
    std::int32_t getExifHeight() const { return mExifHeight; }
    void setExifHeight(std::int32_t height) { mExifHeight = height; }
    double getCcdWidth() const { return mCcdWidth; }
    void setCcdWidth(double width) { mCcdWidth = width; }

    void setStatistics(double mse, std::int32_t numberOfCameras, std::int32_t numberOfPoints);
    double getMse() const { return mMse; }
    std::int32_t getNumberOfCameras() const { return mNumberOfCameras; }
    std::int32_t getNumberOfPoints() const { return mNumberOfPoints; }

    bool getAdjustInternalParameters() const { return mAdjustInternalParameters; }
    void setAdjustInternalParameters(bool on) { mAdjustInternalParameters = on; }
    bool getAdjustRadialDistortion() const { return mAdjustRadialDistortion; }
    void setAdjustRadialDistortion(bool on) { mAdjustRadialDistortion = on; }
    bool getAdjustTangentialDistortion() const { return mAdjustTangentialDistortion; }
    void setAdjustTangentialDistortion(bool on) { mAdjustTangentialDistortion = on; }
    bool getUsePrecalibration() const { return mUsePrecalibration; }
    void setUsePrecalibration(bool on) { mUsePrecalibration = on; }
    bool isAutocalibrated() const { return mAutocalibrated; }
    void setAutocalibrated(bool on) { mAutocalibrated = on; }

    // The cameras that currently hold this calibration (kept by Camera).
    void attachCamera(Camera* camera);
    void detachCamera(Camera* camera);
    std::vector<Camera*> getAttachedCameras() const;

private:
    void updateInverse();

    // Not copied with the calibration: users belong to one object.
    struct Users {
        Users() = default;
        Users(const Users&) {}
        Users& operator=(const Users&) { return *this; }
        std::set<Camera*> cameras;
    };

    Eigen::MatrixXd mK;
    Eigen::MatrixXd mKInverse;
    Eigen::VectorXd mDistortion;
    std::string mCameraMaker;
    std::string mCameraModel;
    std::string mLens;
    std::int32_t mWidth;
    std::int32_t mHeight;
    std::int32_t mExifWidth;
    std::int32_t mExifHeight;
    double mCcdWidth;
    double mMse;
    std::int32_t mNumberOfCameras;
    std::int32_t mNumberOfPoints;
    bool mAdjustInternalParameters;
    bool mAdjustRadialDistortion;
    bool mAdjustTangentialDistortion;
    bool mUsePrecalibration;
    bool mAutocalibrated;
    Users mUsers;
};

// Writes one calibration as a one-entry calibration list.
bool writeToXml(const VeskCore::Pointer0<CameraCalibration>& calibration, const std::string& path);

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::CameraCalibration, DozuViD_CameraCalibration)
