/*
 * Keeps the vertices in order and does its geometry in place on them; the line is open, with no
 * segment from the last point back to the first. Saving writes the base object, a 32-bit count and
 * three doubles per point. Load and getStreamingSize have to follow that same layout, since both
 * stream directions check the byte count against it.
 */
#include "Workspace/Polyline.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

#include <cmath>

namespace Drawing {

VESK_DEFINE_CLASS_ID(Polyline, "Drawing.Polyline");

Polyline::Polyline() = default;
Polyline::Polyline(const Points& points) : mPoints(points) {}
Polyline::Polyline(const PointT& point) : mPoints(1, point) {}
Polyline::~Polyline() = default;

int Polyline::addPoint(const PointT& point)
{
    mPoints.push_back(point);
    return static_cast<int>(mPoints.size()) - 1;
}

void Polyline::removePoint(int i)
{
    if (i < 0 || i >= size())
        return;
    mPoints.erase(mPoints.begin() + i);
}

double Polyline::length() const
{
    double total = 0.0;
    for (std::size_t i = 1; i < mPoints.size(); ++i)
        total += (mPoints[i] - mPoints[i - 1]).norm();
    return total;
}

// The mean of the vertices, not weighted by segment length: points at x = 0, 0 and 3 give x = 1.
Polyline::PointT Polyline::centroid() const
{
    PointT sum = PointT::Zero();
    if (mPoints.empty())
        return sum;
    for (const PointT& p : mPoints)
        sum += p;
    return sum / static_cast<double>(mPoints.size());
}

void Polyline::translate(const Eigen::Vector3d& v)
{
    for (PointT& p : mPoints)
        p += v;
}

void Polyline::scale(double s)
{
    for (PointT& p : mPoints)
        p *= s;
}

void Polyline::rotate(const Eigen::Vector3d& a, double angle)
{
    // Rodrigues' formula, which gives a rotation only for an axis of length 1. About (0, 0, 1) by
    // pi/2, the point (1, 0, 0) goes to (0, 1, 0).
    Eigen::Matrix3d cross;
    cross << 0, -a.z(), a.y(), a.z(), 0, -a.x(), -a.y(), a.x(), 0;
    const double c = std::cos(angle), s = std::sin(angle);
    const Eigen::Matrix3d R = c * Eigen::Matrix3d::Identity() + (1 - c) * a * a.transpose() + s * cross;
    for (PointT& p : mPoints)
        p = R * p;
}

void Polyline::transform(const Eigen::Matrix4d& M)
{
    for (PointT& p : mPoints) {
        const Eigen::Vector4d h = M * Eigen::Vector4d(p.x(), p.y(), p.z(), 1.0);
        // The division brings the result back from homogeneous form: h = (2, 4, 6, 2) gives (1, 2,
        // 3), so M must not make h(3) zero.
        p = h.head<3>() / h(3);
    }
}

std::int64_t Polyline::getStreamingSize(const std::string& version) const
{
    return Object::getStreamingSize(version) + 4 + 24 * static_cast<std::int64_t>(mPoints.size());
}

void Polyline::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.write(static_cast<std::int32_t>(mPoints.size()));
    for (const PointT& p : mPoints) {
        stream.write(p.x());
        stream.write(p.y());
        stream.write(p.z());
    }
    // The qualified call leaves out a derived class's override, whose extra bytes would not be
    // written yet at this point.
    stream.checkSavedSize(start, Polyline::getStreamingSize(stream.getVersion()));
}

void Polyline::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    Object::load(stream);
    // Emptied before the count is read, so a refused count leaves an empty polyline.
    mPoints.clear();
    std::int32_t n = 0;
    if (!stream.read(n) || !WorkspaceStream::checkCount(stream, n, 24))
        return;
    mPoints.resize(static_cast<std::size_t>(n));
    for (PointT& p : mPoints)
        if (!stream.read(p.x()) || !stream.read(p.y()) || !stream.read(p.z()))
            return;
    stream.checkLoadedSize(start, getClassId(), Polyline::getStreamingSize(stream.getVersion()));
}

} // namespace Drawing
