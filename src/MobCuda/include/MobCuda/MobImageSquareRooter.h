/*
 * Turns values such as squared distances into their roots, one row per worker, overwriting the
 * input.
 */
#pragma once
// Square roots of the defined elements, in place.
#include <cmath>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageSquareRooterWorker : public VeskCore::WorkerThread {
public:
    MobImageSquareRooterWorker(const MobImage<T>& image, unsigned int row) : mImage(image), mRow(row) {}
    void run() override
    {
        const std::size_t n = static_cast<std::size_t>(mImage.mWidth) * mImage.mChannels;
        T* p = mImage.mData + mImage.index(0, mRow, 0, 0);
        const T u = mImage.mUndefinedValue;
        // The test comes before the root because a marker such as -1 would turn into NaN and be
        // lost; 9 becomes 3.
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != u)
                p[i] = std::sqrt(p[i]);
    }

private:
    MobImage<T> mImage;
    unsigned int mRow;
};

class MobImageSquareRooter {
public:
    static void squareRoot(MobImage<float> image);
};
