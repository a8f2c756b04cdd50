#pragma once
// Gaussian blur with a square kernel whose window shrinks at the border and
// is renormalised by the weights inside the image.
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageBlurrerWorker : public VeskCore::WorkerThread {
public:
    MobImageBlurrerWorker(const MobImage<T>& source, const MobImage<T>& destination, const MobImage<T>& kernel,
                          unsigned int row)
        : mSource(source), mDestination(destination), mKernel(kernel), mRow(row)
    {
        setAutoDelete(true);
    }
    void run() override;

private:
    MobImage<T> mSource;
    MobImage<T> mDestination;
    MobImage<T> mKernel;
    unsigned int mRow;
};

template <class T>
class MobImageBlurrerWorkerNoUndet : public VeskCore::WorkerThread {
public:
    MobImageBlurrerWorkerNoUndet(const MobImage<T>& source, const MobImage<T>& destination,
                                 const MobImage<T>& kernel, unsigned int row)
        : mSource(source), mDestination(destination), mKernel(kernel), mRow(row)
    {
        setAutoDelete(true);
    }
    void run() override;

private:
    MobImage<T> mSource;
    MobImage<T> mDestination;
    MobImage<T> mKernel;
    unsigned int mRow;
};

class MobImageBlurrer {
public:
    // n x n normalised Gaussian, undefined value -1.
    static MobImage<float> gaussianKernel(unsigned int n, float sigma);
    static float gauss(float x, float y, float variance);
    static MobImage<float> blur(MobImage<float> source, MobImage<float> kernel);
    static MobImage<float> blurNoUndet(MobImage<float> source, MobImage<float> kernel);
};
