#pragma once
// One occupied cell of the fusion grid: a value, the ascending indices of
// the cameras that voted with each camera's score, and the mean position of
// the votes inside the cell (16-bit fractions, 65535 = a whole cell).
#include <algorithm>
#include <cstdint>
#include <cstring>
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
    const std::uint16_t* cameras() const { return mCameras; }
    const float* scores() const { return mScores; }
    float* scores() { return mScores; }

    // Keeps the larger score when the camera is there already, otherwise
    // inserts it in ascending order.
    void addCamera(std::uint16_t camera, float score)
    {
        const std::uint16_t* begin = mCameras;
        const std::uint16_t* end = mCameras + mCount;
        const std::uint16_t* at = std::lower_bound(begin, end, camera);
        const std::size_t pos = static_cast<std::size_t>(at - mCameras);
        if (at != end && *at == camera) {
            mScores[pos] = std::max(mScores[pos], score);
            return;
        }
        std::uint16_t* cameras = new std::uint16_t[mCount + 1u];
        float* scores = new float[mCount + 1u];
        std::copy(mCameras, mCameras + pos, cameras);
        std::copy(mScores, mScores + pos, scores);
        cameras[pos] = camera;
        scores[pos] = score;
        std::copy(mCameras + pos, mCameras + mCount, cameras + pos + 1);
        std::copy(mScores + pos, mScores + mCount, scores + pos + 1);
        delete[] mCameras;
        delete[] mScores;
        mCameras = cameras;
        mScores = scores;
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
               std::equal(mCameras, mCameras + mCount, o.mCameras) && std::equal(mScores, mScores + mCount, o.mScores);
    }

private:
    void assign(std::uint16_t count, const std::uint16_t* cameras, const float* scores)
    {
        mCount = count;
        if (count > 0) {
            mCameras = new std::uint16_t[count];
            mScores = new float[count];
            std::copy(cameras, cameras + count, mCameras);
            std::copy(scores, scores + count, mScores);
        }
    }
    void copyFrom(const GridCell& o)
    {
        value = o.value;
        std::copy(o.offset, o.offset + 3, offset);
        assign(o.mCount, o.mCameras, o.mScores);
    }
    void takeFrom(GridCell& o)
    {
        value = o.value;
        std::copy(o.offset, o.offset + 3, offset);
        mCount = o.mCount;
        mCameras = o.mCameras;
        mScores = o.mScores;
        o.mCount = 0;
        o.mCameras = nullptr;
        o.mScores = nullptr;
    }
    void release()
    {
        delete[] mCameras;
        delete[] mScores;
        mCameras = nullptr;
        mScores = nullptr;
        mCount = 0;
    }

    std::uint16_t mCount = 0;
    std::uint16_t* mCameras = nullptr;
    float* mScores = nullptr;
};

} // namespace VeskBramor
