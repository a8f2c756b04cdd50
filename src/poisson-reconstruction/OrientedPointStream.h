#pragma once
// Sources of oriented points (position and normal, single precision).
#include <cstdint>

namespace Poisson {

struct OrientedPoint {
    float position[3];
    float normal[3];
};

template <class Real>
class OrientedPointStream {
public:
    virtual ~OrientedPointStream() = default;
    virtual void rewind() = 0;
    virtual bool readNext(OrientedPoint& out) = 0;
    // With an 8-bit colour; the default reports white.
    virtual bool readNext(OrientedPoint& out, std::uint8_t rgb[3])
    {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return readNext(out);
    }
};

// Walks a caller-owned array of points; never frees it.
template <class Real>
class MemoryOrientedPointStream : public OrientedPointStream<Real> {
public:
    MemoryOrientedPointStream(std::uint64_t count, const OrientedPoint* points) : points(points), count(count) {}
    void rewind() override { cursor = 0; }
    bool readNext(OrientedPoint& out) override
    {
        if (cursor >= count)
            return false;
        out = points[cursor++];
        return true;
    }
    using OrientedPointStream<Real>::readNext;

    const OrientedPoint* points;
    std::uint64_t count;
    std::uint64_t cursor = 0;
};

} // namespace Poisson
