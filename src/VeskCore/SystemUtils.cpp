/*
 * Gathers thin wrappers over the platform layer, glibc heap tuning and a box transform built on
 * Eigen. The platform calls mostly forward directly; the stack trace also formats the captured
 * frames into the log. The heap functions act only under glibc and do nothing elsewhere.
 * BoxTransform stores scale, translation and axis-angle rotation as plain arrays and builds its
 * matrices anew on each request, so the setters may be called in any order.
 */
#include "VeskCore/SystemUtils.h"

#include "Platform/SystemInfo.h"
#include "VeskCore/Logger.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <limits>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace VeskCore {

std::uint64_t getAvailablePhysicalMemory() { return Platform::availablePhysicalMemory(); }

std::string getFileVersion(const std::string& path) { return Platform::fileVersion(path); }

bool printStackTrace(void*, const void*)
{
    Logger& log = Logger::instance();
    log.setShowLineNumbers(false);
    log.setShowTime(false);
    std::vector<Platform::StackFrame> frames;
    if (!Platform::captureStackTrace(frames, 1)) {
        logLine("StackWalk failed: no frames could be captured.");
        return false;
    }
    for (const Platform::StackFrame& f : frames) {
        // Address zero is tested first because such a frame has no code location to report; frames
        // without a symbol name fall back to offset and module.
        if (f.address == 0) {
            logLine("(No Symbols: PC == 0)");
        } else if (f.symbol.empty()) {
            logLine("Unknown symbol at: ", static_cast<unsigned long long>(f.offset), " (", f.module, ")");
        } else {
            log.beginLine();
            log << f.symbol << " ";
            log.endLine(false);
            logLine(f.module);
        }
    }
    return true;
}

void setThreadName(const char* name) { Platform::setCurrentThreadName(name); }

bool hasSse42() { return Platform::hasSse42(); }
bool hasAvx2() { return Platform::hasAvx2(); }

void releaseFreeMemory()
{
#ifdef __GLIBC__
    // Asks glibc to hand unused heap pages back to the system, with no extra padding kept at the
    // top of the heap.
    malloc_trim(0);
#endif
}

void keepFreeMemory(std::size_t bytes)
{
#ifdef __GLIBC__
    // glibc's default top pad is 128 KiB (DEFAULT_TOP_PAD).
    const std::size_t pad = bytes ? bytes : std::size_t(128) << 10;
    // The pad is the extra amount glibc requests when the heap grows and keeps when it trims.
    // mallopt takes an int, so a request of 3 GiB is clamped to 2147483647; zero bytes selects the
    // default pad.
    mallopt(M_TOP_PAD, int(std::min<std::size_t>(pad, std::size_t(std::numeric_limits<int>::max()))));
#else
    (void)bytes;
#endif
}

// The x axis with angle 0 is the identity rotation, so a new object yields identity matrices.
BoxTransform::BoxTransform()
    : mScale{1.0, 1.0, 1.0}, mTranslation{0.0, 0.0, 0.0}, mRotation{1.0, 0.0, 0.0, 0.0}
{
}

void BoxTransform::setScale(double x, double y, double z)
{
    mScale[0] = x;
    mScale[1] = y;
    mScale[2] = z;
}

void BoxTransform::setTranslation(double x, double y, double z)
{
    mTranslation[0] = x;
    mTranslation[1] = y;
    mTranslation[2] = z;
}

// The angle is in radians. The axis may have any length, since it is stored as given and
// normalized only when a matrix is built.
void BoxTransform::setRotation(double axisX, double axisY, double axisZ, double angle)
{
    mRotation[0] = axisX;
    mRotation[1] = axisY;
    mRotation[2] = axisZ;
    mRotation[3] = angle;
}

Eigen::VectorXd BoxTransform::getScale() const { return Eigen::Map<const Eigen::Vector3d>(mScale); }

Eigen::VectorXd BoxTransform::getTranslation() const { return Eigen::Map<const Eigen::Vector3d>(mTranslation); }

Eigen::VectorXd BoxTransform::getRotation() const { return Eigen::Map<const Eigen::Vector4d>(mRotation); }

void BoxTransform::getRotation(Eigen::Matrix<double, 4, 1>& rotation) const
{
    rotation = Eigen::Map<const Eigen::Vector4d>(mRotation);
}

namespace {
Eigen::Matrix3d rotationOf(const double* r)
{
    Eigen::Vector3d axis(r[0], r[1], r[2]);
    // A zero axis has no direction to normalize, so the angle is ignored and no rotation results.
    if (axis.norm() == 0.0)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(r[3], axis.normalized()).toRotationMatrix();
}
} // namespace

Eigen::Matrix4d BoxTransform::getMatrix() const
{
    Eigen::Matrix4d R = Eigen::Matrix4d::Identity();
    R.topLeftCorner<3, 3>() = rotationOf(mRotation);
    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    T.topRightCorner<3, 1>() = Eigen::Map<const Eigen::Vector3d>(mTranslation);
    // Applied to column vectors this translates first and then rotates: p becomes R (p + t). With
    // t = (1, 0, 0) and a quarter turn about z, the origin goes to (0, 1, 0). The scale is not
    // part of the matrix; callers get it from getScale().
    return R * T;
}

Eigen::Matrix4d BoxTransform::getInverseMatrix() const
{
    Eigen::Matrix4d Rt = Eigen::Matrix4d::Identity();
    // The transpose of a rotation matrix is its inverse, so no general matrix inversion is needed.
    Rt.topLeftCorner<3, 3>() = rotationOf(mRotation).transpose();
    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    T.topRightCorner<3, 1>() = -Eigen::Map<const Eigen::Vector3d>(mTranslation);
    // Undoes getMatrix() in reverse order, rotating back before subtracting the translation: (0,
    // 1, 0) from the example there turns to (1, 0, 0) and then returns to the origin. Both methods
    // must change together.
    return T * Rt;
}

} // namespace VeskCore
