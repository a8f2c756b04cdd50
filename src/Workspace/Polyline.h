#pragma once
// The drawing polyline: an ordered list of 3-D points in model coordinates,
// a persistent object of its own ("Drawing.Polyline").
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/ObjectSystems/Object.h"

namespace Drawing {

class Polyline : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(Polyline)
public:
    using PointT = Eigen::Vector3d;
    using Points = std::vector<PointT, Eigen::aligned_allocator<PointT>>;

    Polyline();
    explicit Polyline(const Points& points);
    explicit Polyline(const PointT& point);
    ~Polyline() override;

    void load(VeskCore::InStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    int addPoint(const PointT& point);
    PointT& point(int i) { return mPoints[static_cast<std::size_t>(i)]; }
    const PointT& point(int i) const { return mPoints[static_cast<std::size_t>(i)]; }
    int size() const { return static_cast<int>(mPoints.size()); }
    Points::iterator begin() { return mPoints.begin(); }
    Points::iterator end() { return mPoints.end(); }
    Points::const_iterator begin() const { return mPoints.begin(); }
    Points::const_iterator end() const { return mPoints.end(); }
    const Points& points() const { return mPoints; }
    bool isValid() const { return mPoints.size() > 1; }
    // An index outside the polyline changes nothing.
    void removePoint(int i);

    double length() const;
    // (0, 0, 0) for an empty polyline.
    PointT centroid() const;

    void translate(const Eigen::Vector3d& v);
    void scale(double s);
    // About the line through the origin along the axis (taken as given),
    // by the angle in radians, right-handed.
    void rotate(const Eigen::Vector3d& axis, double angle);
    // (x, y, z) becomes the first three components of M (x, y, z, 1)
    // divided by the fourth.
    void transform(const Eigen::Matrix4d& M);

private:
    Points mPoints;
};

} // namespace Drawing

VESK_REGISTER_PERSISTENT(Drawing::Polyline, Drawing_Polyline)
