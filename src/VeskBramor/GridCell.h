#pragma once
// One occupied cell of the fusion grid: a value, the ascending indices of
// the cameras that voted with each camera's score, and the mean position of
// the votes inside the cell (16-bit fractions, 65535 = a whole cell). The
// scores and the cameras share one block that grows by doubling.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace VeskBramor {

class GridCell {
public:
    GridCell() = default;
    GridCell(const GridCell& other) { copyFrom(other); }
    GridCell(GridCell&& other) noexcept { takeFrom(other); }
    GridCell& operator=(const GridCell& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    GridCell& operator=(GridCell&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~GridCell() { release(); }

    float value = 0.0f;
    std::uint16_t offset[3] = {0, 0, 0};

    std::uint16_t cameraCount() const { return mCount; }
    const std::uint16_t* cameras() const { return camerasOf(mScores, mCapacity); }
    const float* scores() const { return mScores; }
    float* scores() { return mScores; }

    // Keeps the larger score when the camera is there already, otherwise
    // inserts it in ascending order.
    void addCamera(std::uint16_t camera, float score)
    {
        std::uint16_t* cameras = camerasOf(mScores, mCapacity);
        const std::uint16_t* at = std::lower_bound(cameras, cameras + mCount, camera);
        const std::size_t pos = static_cast<std::size_t>(at - cameras);
        if (pos < mCount && cameras[pos] == camera) {
            mScores[pos] = std::max(mScores[pos], score);
            return;
        }
        if (mCount == mCapacity) {
            const std::uint16_t capacity =
                static_cast<std::uint16_t>(std::min(65535, std::max(1, 2 * static_cast<int>(mCapacity))));
            float* scores = allocate(capacity);
            std::uint16_t* grown = camerasOf(scores, capacity);
            std::copy(mScores, mScores + pos, scores);
            std::copy(mScores + pos, mScores + mCount, scores + pos + 1);
            std::copy(cameras, cameras + pos, grown);
            std::copy(cameras + pos, cameras + mCount, grown + pos + 1);
            ::operator delete(mScores);
            mScores = scores;
            mCapacity = capacity;
            cameras = grown;
        } else {
            std::copy_backward(mScores + pos, mScores + mCount, mScores + mCount + 1);
            std::copy_backward(cameras + pos, cameras + mCount, cameras + mCount + 1);
        }
        cameras[pos] = camera;
        mScores[pos] = score;
        ++mCount;
    }

    // Replaces the camera lists (indices ascending, no repeats).
    void setCameras(std::uint16_t count, const std::uint16_t* cameras, const float* scores)
    {
        release();
        assign(count, cameras, scores);
    }

    bool operator==(const GridCell& o) const
    {
        return value == o.value && offset[0] == o.offset[0] && offset[1] == o.offset[1] &&
               offset[2] == o.offset[2] && mCount == o.mCount &&
               std::equal(cameras(), cameras() + mCount, o.cameras()) &&
               std::equal(mScores, mScores + mCount, o.mScores);
    }

private:
    static float* allocate(std::uint16_t capacity)
    {
        return static_cast<float*>(::operator new(static_cast<std::size_t>(capacity) * (sizeof(float) + 2)));
    }
    static std::uint16_t* camerasOf(float* scores, std::uint16_t capacity)
    {
        return reinterpret_cast<std::uint16_t*>(scores + capacity);
    }
    static const std::uint16_t* camerasOf(const float* scores, std::uint16_t capacity)
    {
        return reinterpret_cast<const std::uint16_t*>(scores + capacity);
    }
    void assign(std::uint16_t count, const std::uint16_t* cameras, const float* scores)
    {
        mCount = count;
        mCapacity = count;
        if (count > 0) {
            mScores = allocate(count);
            std::copy(scores, scores + count, mScores);
            std::copy(cameras, cameras + count, camerasOf(mScores, count));
        }
    }
    void copyFrom(const GridCell& o)
    {
        value = o.value;
        std::copy(o.offset, o.offset + 3, offset);
        assign(o.mCount, o.cameras(), o.mScores);
    }
    void takeFrom(GridCell& o)
    {
        value = o.value;
        std::copy(o.offset, o.offset + 3, offset);
        mCount = o.mCount;
        mCapacity = o.mCapacity;
        mScores = o.mScores;
        o.mCount = 0;
        o.mCapacity = 0;
        o.mScores = nullptr;
    }
    void release()
    {
        ::operator delete(mScores);
        mScores = nullptr;
        mCount = 0;
        mCapacity = 0;
    }

    std::uint16_t mCount = 0;
    std::uint16_t mCapacity = 0;
    float* mScores = nullptr; // then mCapacity cameras
};

} // namespace VeskBramor
