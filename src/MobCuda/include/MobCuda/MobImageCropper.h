#pragma once
// Cuts margins off an image into a new image.
#include <cstring>
#include <vector>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageCropperWorker : public VeskCore::WorkerThread {
public:
    MobImageCropperWorker(const MobImage<T>& source, const MobImage<T>& destination, unsigned int row,
                          unsigned int left, unsigned int top)
        : mSource(source), mDestination(destination), mRow(row), mLeft(left), mTop(top)
    {
    }
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mDestination.mWidth) * mDestination.mChannels;
        if (n == 0)
            return;
        std::memcpy(mDestination.mData + mDestination.index(0, mRow, 0, 0),
                    mSource.mData + mSource.index(mLeft, mTop + mRow, 0, 0), n * sizeof(T));
    }

private:
    MobImage<T> mSource;
    MobImage<T> mDestination;
    unsigned int mRow;
    unsigned int mLeft;
    unsigned int mTop;
};

class MobImageCropper {
public:
    // A new image without the margins. Margins that do not fit the source
    // are reported ("invalid parameters") and give an empty image.
    template <class T>
    static MobImage<T> crop(MobImage<T> source, unsigned int left, unsigned int top, unsigned int right,
                            unsigned int bottom)
    {
        const bool rowsOk = top < source.mHeight && bottom < source.mHeight;
        VESK_ASSERT(rowsOk, "invalid parameters");
        const bool colsOk = left < source.mWidth && right < source.mWidth;
        VESK_ASSERT(colsOk, "invalid parameters");
        const bool fits = static_cast<std::uint64_t>(top) + bottom <= source.mHeight &&
                          static_cast<std::uint64_t>(left) + right <= source.mWidth;
        if (rowsOk && colsOk && !fits)
            VESK_ASSERT(false, "invalid parameters");
        if (!rowsOk || !colsOk || !fits || !source.mData)
            return MobImage<T>();
        const unsigned int w = source.mWidth - left - right;
        const unsigned int h = source.mHeight - top - bottom;
        MobImage<T> destination(w, h, source.mDepth, source.mChannels, source.mUndefinedValue);
        std::vector<VeskCore::WorkerThread*> jobs;
        for (unsigned int z = 0; z < source.mDepth; ++z) {
            MobImage<T> s = source.slice(z);
            MobImage<T> d = destination.slice(z);
            for (unsigned int y = 0; y < h; ++y)
                jobs.push_back(new MobImageCropperWorker<T>(s, d, y, left, top));
        }
        MobImageJobs::run(jobs);
        return destination;
    }

    template <class T>
    static MobImage<T> cropRect(MobImage<T> source, unsigned int left, unsigned int top, unsigned int width,
                                unsigned int height)
    {
        return crop(source, left, top, source.mWidth - left - width, source.mHeight - top - height);
    }
};
