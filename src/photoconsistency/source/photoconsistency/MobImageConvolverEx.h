#pragma once
// Plain 2-D correlation with a coefficient image, border pixels repeated,
// undefined values summed like any other (image derivatives).
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"
#include "photoconsistency/PixelRegion.h"

template <class T>
class MobDeviceImage;

template <class T>
class MobImageConvolverWorkerEx : public VeskCore::WorkerThread {
public:
    MobImageConvolverWorkerEx(const MobImage<T>& input, const MobImage<T>& output, const MobImage<T>& kernel,
                              unsigned int row, unsigned int x0 = 0, unsigned int x1 = ~0u)
        : mInput(input), mOutput(output), mKernel(kernel), mRow(row), mX0(x0), mX1(x1)
    {
    }
    void run() override;

private:
    MobImage<T> mInput, mOutput, mKernel;
    unsigned int mRow, mX0, mX1; // columns x0 to x1 of the row
};

class MobImageConvolverEx {
public:
    static MobImage<float> convolve(MobImage<float> image, MobImage<float> kernel);
    // The same within the region only (the borders still those of the image).
    static MobImage<float> convolve(MobImage<float> image, MobImage<float> kernel, const PixelRegion& region);
    static MobDeviceImage<float> convolve(MobDeviceImage<float> image, MobDeviceImage<float> kernel);
};
