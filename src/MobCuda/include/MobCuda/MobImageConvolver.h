#pragma once
// Two-dimensional convolution with a kernel image (a correlation: kernel
// element (j, i) weighs the sample j - kw/2 columns and i - kh/2 rows away),
// border pixels repeated, optionally skipping undefined values.
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T, class K>
class MobImageConvolverWorker : public VeskCore::WorkerThread {
public:
    MobImageConvolverWorker(const MobImage<T>& source, const MobImage<K>& kernel, const MobImage<T>& destination,
                            int skipUndefined, unsigned int row)
        : mSource(source), mKernel(kernel), mDestination(destination), mSkipUndefined(skipUndefined), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<T> mSource;
    MobImage<K> mKernel;
    MobImage<T> mDestination;
    int mSkipUndefined;
    unsigned int mRow;
};

class MobImageConvolver {
public:
    // destination is replaced by a new image (undefined value -1) when its
    // dimensions differ from the source's; then it takes the source's
    // undefined value everywhere and receives the convolution.
    static void convolve(MobImage<float> source, MobImage<float> kernel, MobImage<float>& destination,
                         bool skipUndefined);
    // Into a new image of the source's sizes.
    static MobImage<float> convolve(MobImage<float> source, MobImage<float> kernel, bool skipUndefined)
    {
        MobImage<float> destination;
        convolve(source, kernel, destination, skipUndefined);
        return destination;
    }
};
