#pragma once
// Plain 2-D correlation with a coefficient image, border pixels repeated,
// undefined values summed like any other (image derivatives).
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobDeviceImage;

template <class T>
class MobImageConvolverWorkerEx : public VeskCore::WorkerThread {
public:
    MobImageConvolverWorkerEx(const MobImage<T>& input, const MobImage<T>& output, const MobImage<T>& kernel,
                              unsigned int row)
        : mInput(input), mOutput(output), mKernel(kernel), mRow(row)
    {
    }
    void run() override;

private:
    MobImage<T> mInput, mOutput, mKernel;
    unsigned int mRow;
};

class MobImageConvolverEx {
public:
    static MobImage<float> convolve(MobImage<float> image, MobImage<float> kernel);
    static MobDeviceImage<float> convolve(MobDeviceImage<float> image, MobDeviceImage<float> kernel);
};
