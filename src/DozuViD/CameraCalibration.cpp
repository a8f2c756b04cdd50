/*
 * Holds the maths, persistence and camera bookkeeping of a calibration. The setters for the camera
 * matrix recompute its inverse at once, so the two stay in step, and load does the same because
 * the record stores the matrix alone. Saving and loading walk the fields in one fixed order and
 * then compare the bytes moved with the computed streaming size, so a change to the record has to
 * be made in save, load and the size together. The set of attached cameras lives outside the
 * record and is guarded by one mutex.
 */
#include "DozuViD/CameraCalibration.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/internal/StreamHelpers.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Threads/Mutex.h"

#include "VeskCore/Math/DenseDecompositions.h"

namespace VeskCore {
// The caller receives the new object as a raw pointer even when load met an error; such a failure
// shows only in the state of the stream.
template <>
Object* makeAndLoad<DozuViD::CameraCalibration>(InStream& stream)
{
    auto* calibration = new DozuViD::CameraCalibration(DozuViD::CameraCalibration::LoadingTag{});
    static_cast<Object*>(calibration)->load(stream);
    return calibration;
}
} // namespace VeskCore

namespace DozuViD {

using namespace StreamHelpers;

VESK_DEFINE_CLASS_ID(CameraCalibration, "DozuViD.CameraCalibration");

CameraCalibration::CameraCalibration()
    : mK(Eigen::MatrixXd::Identity(3, 3)), mKInverse(Eigen::MatrixXd::Identity(3, 3)),
      mDistortion(Eigen::VectorXd::Zero(5)), mWidth(0), mHeight(0), mExifWidth(0), mExifHeight(0), mCcdWidth(0),
      mMse(0), mNumberOfCameras(0), mNumberOfPoints(0), mAdjustInternalParameters(false),
      mAdjustRadialDistortion(false), mAdjustTangentialDistortion(false), mUsePrecalibration(false),
      mAutocalibrated(false)
{
}

// Members that an older record lacks keep the values of a new calibration.
CameraCalibration::CameraCalibration(LoadingTag) : CameraCalibration() {}

CameraCalibration::~CameraCalibration() = default;

// Needs an invertible mK, since nothing is tested here. With fx = 1000, cx = 500 and no skew, the
// inverse holds 0.001 at (0, 0) and -0.5 at (0, 2).
void CameraCalibration::updateInverse() { mKInverse = mK.inverse(); }

void CameraCalibration::setK(const Eigen::MatrixXd& K)
{
    VESK_CHECK(K.rows() == 3 && K.cols() == 3, , "Invalid matrix size.");
    mK = K;
    updateInverse();
}

Eigen::Vector2d CameraCalibration::getFocals() const { return Eigen::Vector2d(mK(0, 0), mK(1, 1)); }

void CameraCalibration::setFocals(double fx, double fy)
{
    mK(0, 0) = fx;
    mK(1, 1) = fy;
    updateInverse();
}

Eigen::Vector2d CameraCalibration::getPrincipalPoint() const { return Eigen::Vector2d(mK(0, 2), mK(1, 2)); }

void CameraCalibration::setPrincipalPoint(double cx, double cy)
{
    mK(0, 2) = cx;
    mK(1, 2) = cy;
    updateInverse();
}

void CameraCalibration::setSkew(double skew)
{
    mK(0, 1) = skew;
    updateInverse();
}

// The order puts k3 last, after the tangential pair. The vector keeps five entries, which load
// relies on when it fills them by index.
void CameraCalibration::setDistortion(double k1, double k2, double p1, double p2, double k3)
{
    mDistortion.resize(5);
    mDistortion << k1, k2, p1, p2, k3;
}

void CameraCalibration::setStatistics(double mse, std::int32_t numberOfCameras, std::int32_t numberOfPoints)
{
    mMse = mse;
    mNumberOfCameras = numberOfCameras;
    mNumberOfPoints = numberOfPoints;
}

// A 3 x 3 matrix and five coefficients give 8 * 9 + 8 * 5 = 112 bytes, to which the base class,
// the texts and the fixed fields are added.
std::int64_t CameraCalibration::getStreamingSize(const std::string& version) const
{
    std::int64_t size = Object::getStreamingSize(version) + 8 * static_cast<std::int64_t>(mK.size()) +
                        8 * static_cast<std::int64_t>(mDistortion.size()) +
                        VeskCore::Stream::getStreamingSize(mCameraMaker) + VeskCore::Stream::getStreamingSize(mLens) +
                        36;
    // Besides the model text, the newer record holds four 32-bit sizes and one double: 4 * 4 + 8 =
    // 24 bytes.
    if (since(version, "Pelvar_0420"))
        size += VeskCore::Stream::getStreamingSize(mCameraModel) + 24;
    return size;
}

// The adjustment flags, the precalibration flag, the autocalibrated flag and the attached cameras
// are not written, so a reloaded calibration has the flags false and no users.
void CameraCalibration::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    writeMatrix(stream, mK);
    stream.write(static_cast<std::int32_t>(mDistortion.size()));
    stream.write(std::int32_t(1));
    for (Eigen::Index i = 0; i < mDistortion.size(); ++i)
        stream.write(mDistortion(i));
    stream.write(mMse);
    stream.writeBool(true);
    stream.writeString(mCameraMaker);
    stream.write(mNumberOfCameras);
    stream.write(mNumberOfPoints);
    stream.writeString(mLens);
    stream.write(mWidth);
    stream.write(mHeight);
    stream.write(mExifWidth);
    stream.write(mExifHeight);
    stream.write(mCcdWidth);
    stream.writeString(mCameraModel);
    // The qualified call counts this class's part only; a virtual call would let a derived class
    // add bytes that have not been written yet.
    stream.checkSavedSize(start, CameraCalibration::getStreamingSize(stream.getVersion()));
}

void CameraCalibration::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    // The inverse is not in the stream, so it is rebuilt here, and only when a matrix was really
    // read.
    if (readMatrix(stream, mK, 3, 3))
        updateInverse();
    std::int32_t n = 0, columns = 0;
    stream.read(n);
    stream.read(columns);
    // The loop below writes five entries by index, so any other shape puts the stream in error
    // before a coefficient is read.
    if (!stream.hasError() && (n != 5 || columns != 1)) {
        VESK_ASSERT(false, "Invalid distortion size in stream: %d x %d.", n, columns);
        stream.setError();
    }
    if (!stream.hasError())
        for (Eigen::Index i = 0; i < 5; ++i)
            stream.read(mDistortion(i));
    stream.read(mMse);
    bool reserved = false;
    // Read and dropped, but the read must stay, or every later field would be taken from the wrong
    // position.
    stream.readBool(reserved);
    stream.readString(mCameraMaker);
    stream.read(mNumberOfCameras);
    stream.read(mNumberOfPoints);
    stream.readString(mLens);
    if (since(version, "Pelvar_0420")) {
        stream.read(mWidth);
        stream.read(mHeight);
        stream.read(mExifWidth);
        stream.read(mExifHeight);
        stream.read(mCcdWidth);
        stream.readString(mCameraModel);
    }
    // The expected size depends on the texts just loaded, so it can be computed only after the
    // last field.
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), CameraCalibration::getStreamingSize(version));
}

void CameraCalibration::link(VeskCore::InStream& stream) { Object::link(stream); }

void CameraCalibration::postLink() { Object::postLink(); }

bool CameraCalibration::registerObjects(VeskCore::OutStream& stream) { return Object::registerObjects(stream); }

namespace {
// One mutex for all calibrations, created on first use. It is not a member, so copying a
// calibration involves no lock.
VeskCore::Mutex& usersMutex()
{
    static VeskCore::Mutex mutex;
    return mutex;
}
} // namespace

void CameraCalibration::attachCamera(Camera* camera)
{
    VeskCore::MutexLocker lock(usersMutex());
    // Being a set, it holds a camera once however often it is attached, and a single detach
    // removes it.
    mUsers.cameras.insert(camera);
}

void CameraCalibration::detachCamera(Camera* camera)
{
    VeskCore::MutexLocker lock(usersMutex());
    mUsers.cameras.erase(camera);
}

// Returns a snapshot ordered by address. The lock ends with the call, so cameras may attach or
// detach while the caller walks the copy.
std::vector<Camera*> CameraCalibration::getAttachedCameras() const
{
    VeskCore::MutexLocker lock(usersMutex());
    return std::vector<Camera*>(mUsers.cameras.begin(), mUsers.cameras.end());
}

bool writeToXml(const VeskCore::Pointer0<CameraCalibration>& calibration, const std::string& path)
{
    std::vector<VeskCore::Pointer0<CameraCalibration>> list;
    list.push_back(calibration);
    return writeToXml(list, path);
}

} // namespace DozuViD
