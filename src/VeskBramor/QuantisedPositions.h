#pragma once
// Positions held as float offsets in a double frame: a point is
// origin + scale * offset. Half the memory of doubles, and the precision
// of the project file's dense block, which stores the same offsets in the
// frame of the main points (frameOf). Offsets of points far from the
// origin lose precision in proportion to their distance, so a frame is
// chosen near the points it holds.
#include <Eigen/Core>

namespace VeskBramor {

class QuantisedPositions {
public:
    using Matrix3Xd = Eigen::Matrix<double, 3, Eigen::Dynamic>;
    using Matrix3Xf = Eigen::Matrix<float, 3, Eigen::Dynamic>;

    struct Frame {
        Eigen::Vector3d origin = Eigen::Vector3d::Zero();
        double scale = 1.0;
        bool operator==(const Frame& o) const { return origin == o.origin && scale == o.scale; }
        bool operator!=(const Frame& o) const { return !(*this == o); }
    };
    // The dense block's frame of these points: their running mean and the
    // largest coordinate distance from it (at least 2^-23).
    static Frame frameOf(const Matrix3Xd& points);

    QuantisedPositions() = default;
    // In the points' own frame.
    explicit QuantisedPositions(const Matrix3Xd& points);
    QuantisedPositions(const Matrix3Xd& points, const Frame& frame);
    // In the points' own frame.
    template <class Derived>
    QuantisedPositions& operator=(const Eigen::MatrixBase<Derived>& points)
    {
        return *this = QuantisedPositions(Matrix3Xd(points));
    }
    // The same frame and offsets.
    bool operator==(const QuantisedPositions& o) const { return mFrame == o.mFrame && mOffsets == o.mOffsets; }

    Eigen::Index cols() const { return mOffsets.cols(); }
    static constexpr Eigen::Index rows() { return 3; }
    // Const, so that an assignment to it does not compile (setCol writes).
    const Eigen::Vector3d col(Eigen::Index j) const
    {
        return mFrame.origin + mFrame.scale * mOffsets.col(j).cast<double>();
    }
    double operator()(Eigen::Index r, Eigen::Index j) const
    {
        return mFrame.origin(r) + mFrame.scale * static_cast<double>(mOffsets(r, j));
    }
    void setCol(Eigen::Index j, const Eigen::Vector3d& p)
    {
        mOffsets.col(j) = ((p - mFrame.origin) / mFrame.scale).cast<float>();
    }

    // Sizes keep the frame; new columns are unset. rows must be 3.
    void resize(Eigen::Index rows, Eigen::Index cols);
    void conservativeResize(Eigen::Index rows, Eigen::Index cols);
    // Columns first .. first + points.cols() - 1 from doubles.
    void setCols(Eigen::Index first, const Matrix3Xd& points);
    void append(const Matrix3Xd& points);
    void append(const QuantisedPositions& points);
    void swap(QuantisedPositions& other);

    Matrix3Xd toMatrix() const;
    // The lowest and the highest coordinates, as two columns (none when
    // empty): the box of the points.
    Matrix3Xd extremes() const;
    const Frame& frame() const { return mFrame; }
    // The same points in another frame.
    void setFrame(const Frame& frame);
    const Matrix3Xf& offsets() const { return mOffsets; }
    Matrix3Xf& offsets() { return mOffsets; }
    // Replaces the points, their frame and offsets together.
    void assign(const Frame& frame, Matrix3Xf offsets);

    // p -> A p + t for every point: the frame's origin moves, the offsets
    // take the linear part (a translation or a uniform scaling leaves them
    // as they are).
    void transform(const Eigen::Matrix3d& A, const Eigen::Vector3d& t);

private:
    Frame mFrame;
    Matrix3Xf mOffsets;
};

} // namespace VeskBramor
