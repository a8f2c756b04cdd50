#pragma once
// Operating-system services: available memory, version texts, stack traces,
// thread names, the SSE4.2 and AVX2 tests, returning or keeping freed heap pages,
// and the oriented box of a reconstruction.
#include <cstddef>
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace VeskCore {

std::uint64_t getAvailablePhysicalMemory();
std::string getFileVersion(const std::string& path);
// Writes the calling thread's stack to the log, one frame per line. The
// thread and context arguments of crash handlers are accepted and ignored:
// the trace is taken where it is called. True when a trace was written.
bool printStackTrace(void* thread = nullptr, const void* context = nullptr);
void setThreadName(const char* name);
bool hasSse42();
bool hasAvx2();
// Hands the free pages of the heap back to the system (a no-op where the C
// library cannot): large freed blocks pinned by later allocations otherwise
// stay resident.
void releaseFreeMemory();
// Keeps up to bytes of freed memory at the top of the heap instead of
// handing it back at every free (0: the C library's default pad): work that
// frees and allocates the same large amount over and over, as the GL does
// at every frame, then reuses its pages instead of faulting them in anew.
// A no-op where the C library cannot. The C library no longer adapts its
// thresholds to the sizes freed after the first call.
void keepFreeMemory(std::size_t bytes);

class BoxTransform {
public:
    BoxTransform();

    void setScale(double x, double y, double z);
    void setTranslation(double x, double y, double z);
    void setRotation(double axisX, double axisY, double axisZ, double angle);

    Eigen::VectorXd getScale() const;
    Eigen::VectorXd getTranslation() const;
    Eigen::VectorXd getRotation() const;
    void getRotation(Eigen::Matrix<double, 4, 1>& rotation) const;

    // R * T(t): translation by the translation member, then the rotation.
    Eigen::Matrix4d getMatrix() const;
    // T(-t) * R^T.
    Eigen::Matrix4d getInverseMatrix() const;

private:
    double mScale[3];
    double mTranslation[3];
    double mRotation[4];
};

} // namespace VeskCore
