#include "MobCuda/MobImageDistanceTransformBuilder.h"

#include "MobCuda/MobImageSquareRooter.h"
#include "MobCuda/MobImageThresholder.h"

#include <new>

namespace {
constexpr float kFar = 1e9f;
}

void MobImageDistanceTransformBuilder::freeGrid()
{
    delete[] mCells;
    delete[] mRows;
    delete[] mPlanes;
    mCells = nullptr;
    mRows = nullptr;
    mPlanes = nullptr;
    mWidth = mHeight = mDepth = 0;
}

bool MobImageDistanceTransformBuilder::allocate(int width, int height, int depth)
{
    freeGrid();
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    const std::size_t cells = static_cast<std::size_t>(width) * height * depth;
    mPlanes = new (std::nothrow) Cell**[static_cast<std::size_t>(depth)];
    mRows = new (std::nothrow) Cell*[static_cast<std::size_t>(depth) * height];
    mCells = new (std::nothrow) Cell[cells];
    if (!mPlanes || !mRows || !mCells) {
        freeGrid();
        return false;
    }
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    for (int z = 0; z < depth; ++z) {
        mPlanes[z] = mRows + static_cast<std::size_t>(z) * height;
        for (int y = 0; y < height; ++y)
            mPlanes[z][y] = mCells + (static_cast<std::size_t>(z) * height + y) * width;
    }
    return true;
}

void MobImageDistanceTransformBuilder::initialize(const float* buffer, float threshold)
{
    const std::size_t n = static_cast<std::size_t>(mWidth) * mHeight * mDepth;
    for (std::size_t i = 0; i < n; ++i) {
        // A NaN compares false and so counts as a feature.
        if (buffer[i] < threshold)
            mCells[i] = Cell{kFar, kFar, kFar, kFar};
        else
            mCells[i] = Cell{0.0f, 0.0f, 0.0f, 0.0f};
    }
}

inline void MobImageDistanceTransformBuilder::update(Cell& c, int x, int y, int z, int ox, int oy, int oz) const
{
    const int nx = x + ox, ny = y + oy, nz = z + oz;
    if (nx < 0 || ny < 0 || nz < 0 || nx >= mWidth || ny >= mHeight || nz >= mDepth)
        return;
    const Cell& n = mPlanes[nz][ny][nx];
    const float ax = n.ax + static_cast<float>(ox < 0 ? -ox : ox);
    const float ay = n.ay + static_cast<float>(oy < 0 ? -oy : oy);
    if (mDepth == 1) {
        const float d2 = ax * ax + ay * ay;
        if (c.d2 > d2) {
            c.ax = ax;
            c.ay = ay;
            c.d2 = d2;
        }
        return;
    }
    const float az = n.az + static_cast<float>(oz < 0 ? -oz : oz);
    const float d2 = ax * ax + ay * ay + az * az;
    if (c.d2 > d2) {
        c.ax = ax;
        c.ay = ay;
        c.az = az;
        c.d2 = d2;
    }
}

void MobImageDistanceTransformBuilder::propagate()
{
    const int W = mWidth, H = mHeight, D = mDepth;
    if (D == 1) {
        // Plane: the same updates, with the borders tested once per row.
        auto take = [](Cell& c, const Cell& n, float ox, float oy) {
            const float ax = n.ax + ox, ay = n.ay + oy;
            const float d2 = ax * ax + ay * ay;
            if (c.d2 > d2) {
                c.ax = ax;
                c.ay = ay;
                c.d2 = d2;
            }
        };
        Cell** g = mPlanes[0];
        for (int y = 0; y < H; ++y) {
            Cell* row = g[y];
            const Cell* up = y > 0 ? g[y - 1] : nullptr;
            for (int x = 0; x < W; ++x) {
                Cell& c = row[x];
                if (up) {
                    if (x > 0)
                        take(c, up[x - 1], 1.0f, 1.0f);
                    take(c, up[x], 0.0f, 1.0f);
                    if (x + 1 < W)
                        take(c, up[x + 1], 1.0f, 1.0f);
                }
                if (x > 0)
                    take(c, row[x - 1], 1.0f, 0.0f);
            }
            for (int x = W - 2; x >= 0; --x)
                take(row[x], row[x + 1], 1.0f, 0.0f);
        }
        for (int y = H - 1; y >= 0; --y) {
            Cell* row = g[y];
            const Cell* down = y + 1 < H ? g[y + 1] : nullptr;
            for (int x = W - 1; x >= 0; --x) {
                Cell& c = row[x];
                if (down) {
                    if (x > 0)
                        take(c, down[x - 1], 1.0f, 1.0f);
                    take(c, down[x], 0.0f, 1.0f);
                    if (x + 1 < W)
                        take(c, down[x + 1], 1.0f, 1.0f);
                }
                if (x + 1 < W)
                    take(c, row[x + 1], 1.0f, 0.0f);
            }
            for (int x = 1; x < W; ++x)
                take(row[x], row[x - 1], 1.0f, 0.0f);
        }
        return;
    }
    auto cell = [&](int x, int y, int z) -> Cell& { return mPlanes[z][y][x]; };
    // Forward pass over the planes of constant x.
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            for (int z = 0; z < D; ++z) {
                Cell& c = cell(x, y, z);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz)
                        update(c, x, y, z, -1, dy, dz);
                update(c, x, y, z, 0, -1, -1);
                update(c, x, y, z, 0, -1, 0);
                update(c, x, y, z, 0, -1, 1);
                update(c, x, y, z, 0, 0, -1);
            }
            for (int z = D - 1; z >= 0; --z)
                update(cell(x, y, z), x, y, z, 0, 0, 1);
        }
        for (int y = H - 1; y >= 0; --y) {
            for (int z = D - 1; z >= 0; --z) {
                Cell& c = cell(x, y, z);
                update(c, x, y, z, 0, 1, -1);
                update(c, x, y, z, 0, 1, 0);
                update(c, x, y, z, 0, 1, 1);
                update(c, x, y, z, 0, 0, 1);
            }
            for (int z = 0; z < D; ++z)
                update(cell(x, y, z), x, y, z, 0, 0, -1);
        }
    }
    // Backward pass.
    for (int x = W - 1; x >= 0; --x) {
        for (int y = H - 1; y >= 0; --y) {
            for (int z = D - 1; z >= 0; --z) {
                Cell& c = cell(x, y, z);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz)
                        update(c, x, y, z, 1, dy, dz);
                update(c, x, y, z, 0, 1, -1);
                update(c, x, y, z, 0, 1, 0);
                update(c, x, y, z, 0, 1, 1);
                update(c, x, y, z, 0, 0, 1);
            }
            for (int z = 0; z < D; ++z)
                update(cell(x, y, z), x, y, z, 0, 0, -1);
        }
        for (int y = 0; y < H; ++y) {
            for (int z = 0; z < D; ++z) {
                Cell& c = cell(x, y, z);
                update(c, x, y, z, 0, -1, -1);
                update(c, x, y, z, 0, -1, 0);
                update(c, x, y, z, 0, -1, 1);
                update(c, x, y, z, 0, 0, -1);
            }
            for (int z = D - 1; z >= 0; --z)
                update(cell(x, y, z), x, y, z, 0, 0, 1);
        }
    }
}

void MobImageDistanceTransformBuilder::compute(float* buffer, int width, int height, int depth, float threshold)
{
    if (!buffer || width <= 0 || height <= 0 || depth <= 0)
        return;
    if (!allocate(width, height, depth))
        return;
    initialize(buffer, threshold);
    propagate();
    const std::size_t n = static_cast<std::size_t>(width) * height * depth;
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = mCells[i].d2;
    freeGrid();
}

void MobImageDistanceTransformBuilder::build(float* buffer, int width, int height, int depth, float threshold)
{
    MobImageDistanceTransformBuilder builder;
    builder.compute(buffer, width, height, depth, threshold);
}

void MobImageDistanceTransformBuilder::build(MobImage<float>& destination, MobImage<float> source, float threshold)
{
    VeskCore::Assert(source.mChannels == 1, __FILE__, __LINE__, "invalid image");
    destination = MobImageThresholder::threshold(source, threshold, 0.0f, 255.0f);
    // With several channels the buffer is treated as one channel.
    MobImageDistanceTransformBuilder builder;
    builder.compute(destination.mData, static_cast<int>(destination.mWidth), static_cast<int>(destination.mHeight),
                    static_cast<int>(destination.mDepth), threshold);
    MobImageSquareRooter::squareRoot(destination);
}

MobImage<float> MobImageDistanceTransformBuilder::build(MobImage<float> source, float threshold)
{
    MobImage<float> destination;
    build(destination, source, threshold);
    return destination;
}
